#pragma once
// The outdoor temperatures of the deviations run, read from the process
// archive (platform/archive) named by the profile's Settings/server and
// Settings/project.

#include <QDate>

#include <stdexcept>
#include <string>
#include <vector>

namespace pelta::archive {
class ArchiveSource;
}
namespace pelta::profile {
class Profile;
}

namespace pelta::app {

// The archive settings of the profile's section "Settings", as command 14083
// edits them: the machine (a folder) and project (a file) of the archive,
// the outdoor temperature tag, the deviation database and the analysis
// workbook. The provider entry is kept for other archives.
struct ArchiveSettings {
    std::string server;
    std::string project;
    std::string tagTn;
    std::string pathBaza;
    std::string pathExcel;
};
ArchiveSettings readArchiveSettings(const profile::Profile& profile);
void writeArchiveSettings(profile::Profile& profile, const ArchiveSettings& settings);

// Opens `archive` for the profile's machine and project, naming the
// profile's provider; false with archive.openError() when it does not open.
bool openSettingsArchive(archive::ArchiveSource& archive, const profile::Profile& profile);

// The archive cannot be read; the text says why, for the user.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 24 outdoor temperatures of the deviations dialog: the tag `tag` from
// 20:00 (local time) of `day`, hour by hour, each converted as atof converts
// (0 for an empty or bad value).
std::vector<double> fetchHourlyTemperatures(archive::ArchiveSource& archive, const QDate& day,
                                            const std::string& tag);

// The same from the archive of the profile's settings; throws ArchiveError
// when the archive does not open.
std::vector<double> fetchHourlyTemperatures(const profile::Profile& profile, const QDate& day);

} // namespace pelta::app

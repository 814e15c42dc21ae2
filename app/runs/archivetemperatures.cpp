/*
 * Stores the archive entries of the profile and fetches the outdoor temperatures of a deviations
 * run. The fetch by profile opens the archive, turns a refusal into an ArchiveError carrying the
 * archive's own text, and hands the opened archive to the fetch that reads the tag. That second
 * fetch does not open anything itself, so its caller must have done so.
 */
#include "app/runs/archivetemperatures.h"

#include <QDateTime>

#include "platform/archive/processarchive.h"
#include "platform/profile/profile.h"
#include "platform/text/numtext.h"

namespace pelta::app {

ArchiveSettings readArchiveSettings(const profile::Profile& profile) {
    return {profile.getString("Settings", "server"), profile.getString("Settings", "project"),
            profile.getString("Settings", "tag_tn"), profile.getString("Settings", "path_baza"),
            profile.getString("Settings", "path_excel")};
}

void writeArchiveSettings(profile::Profile& profile, const ArchiveSettings& s) {
    profile.writeString("Settings", "server", s.server);
    profile.writeString("Settings", "project", s.project);
    profile.writeString("Settings", "tag_tn", s.tagTn);
    profile.writeString("Settings", "path_baza", s.pathBaza);
    profile.writeString("Settings", "path_excel", s.pathExcel);
}

bool openSettingsArchive(archive::ArchiveSource& archive, const profile::Profile& profile) {
    archive.provider = profile.getString("Settings", "WinCCOLEDBProvider", "WinCCOLEDBProvider");
    return archive.Open(profile.getString("Settings", "server"), profile.getString("Settings", "project"));
}

// Steps by 3600 elapsed seconds, not by clock hour, as deviationSeriesHours does, so value i
// belongs to hour i of that series. Value 0 is 20:00, and without a clock change value 4 is 0:00
// of the next date.
std::vector<double> fetchHourlyTemperatures(archive::ArchiveSource& archive, const QDate& day,
                                            const std::string& tag) {
    std::vector<double> temperatures;
    QDateTime time(day, QTime(20, 0, 0));
    for (int hour = 0; hour < 24; ++hour) {
        temperatures.push_back(text::atofC(archive.ReadTagValues(time.toSecsSinceEpoch(), tag)));
        time = time.addSecs(3600);
    }
    return temperatures;
}

std::vector<double> fetchHourlyTemperatures(const profile::Profile& profile, const QDate& day) {
    archive::ProcessArchive archive;
    if (!openSettingsArchive(archive, profile))
        throw ArchiveError(archive.openError());
    return fetchHourlyTemperatures(archive, day,
                                   profile.getString("Settings", "tag_tn", "parametri\\temp_vozdyha2"));
}

} // namespace pelta::app

/*
 * Moves the settings of the scheme view between the profile and plain structures, and decides what
 * a user may edit. One group of values lies in the common settings section; the other lies in a
 * section derived from the database path, so each scheme keeps its own scale, origin and
 * additional schemes. Reading mostly uses the value already in the structure as the default, so
 * the structures must hold sensible values beforehand. The menu mode read here is what canEdit and
 * canEditInRegistry later test together with the read-only state.
 */
#include "app/shell/schemeviewsettings.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "app/shell/shellsettings.h"
#include "app/shell/userrights.h"
#include "dbaccess/fileutils.h"
#include "platform/profile/profile.h"
#include "platform/text/numtext.h"

namespace pelta::app {

namespace {

const std::string kSettings = kSettingsSection;

int readInt(const profile::Profile& profile, const char* key, int def) {
    return profile.getInt(kSettings, key, def);
}

// The present value serves as the default text, and scanLg leaves it alone when the stored text is
// no number.
void readLg(const profile::Profile& profile, const std::string& section, const char* key, double& value) {
    scanLg(profile.getString(section, key, formatLg(value)), value);
}

} // namespace

bool SchemeViewSwitches::noInfoSwitch() const {
    return std::all_of(isInfo.begin(), isInfo.end(), [](int on) { return on == 0; });
}

int defaultMenuMode(bool adminOrModeGroup) {
    return adminOrModeGroup ? kMenuModeFull : kMenuModeMinimum;
}

// This format keeps six significant digits: 1234567 becomes "1.23457e+06".
std::string formatLg(double value) {
    return text::formatC("%lg", value);
}

// The value changes only on success, which readLg and readDatabaseValues depend on. Text after a
// leading number is not checked.
bool scanLg(const std::string& text, double& value) {
    std::size_t consumed = 0;
    const double parsed = text::parseDouble(text, &consumed);
    if (consumed == 0)
        return false;
    value = parsed;
    return true;
}

void readSchemeViewSettings(const profile::Profile& profile, bool adminOrModeGroup, SchemeViewShared& shared,
                            SchemeViewSwitches& s) {
    for (std::size_t i = 0; i < s.isInfo.size(); ++i)
        s.isInfo[i] = readInt(profile, ("IsInfo" + std::to_string(i)).c_str(), s.isInfo[i]);
    s.backgroundColour = readInt(profile, "m_bk_color", s.backgroundColour);
    s.rasterFolder = profile.getString(kSettings, "BMP", "BMP");
    // A full mode written by a session with the right does not carry over.
    const int mode = readInt(profile, "idMenu", defaultMenuMode(adminOrModeGroup));
    // Only the full mode is lowered; any other stored mode is taken as it is, whatever the user's
    // rights.
    shared.menuMode = mode == kMenuModeFull && !adminOrModeGroup ? kMenuModeMinimum : mode;
    s.isPeltaInf = readInt(profile, "IsPeltaInf", s.isPeltaInf);
    s.isVelmo = readInt(profile, "IsVelmo", s.isVelmo);
    s.isGeoGeodez = readInt(profile, "IsGeoGeodez", s.isGeoGeodez);
    s.isPodp = readInt(profile, "IsPodp", s.isPodp);
    s.isRezhim = readInt(profile, "IsRezhim", s.isPodp);
    s.isPodpPO = readInt(profile, "IsPodpPO", s.isPodpPO);
    s.isPodpRes = readInt(profile, "IsPodpRes", s.isPodpRes);
    s.isPribor = readInt(profile, "IsPribor", s.isPribor);
    shared.isMas = readInt(profile, "IsMas", shared.isMas);
    s.isNaprDav = readInt(profile, "IsNaprDav", s.isNaprDav);
    s.ring = text::atofC(profile.getString(kSettings, "ring", "1"));
    s.ringColour = readInt(profile, "color_uzel", 0xFFFFFF);
    readLg(profile, kSettings, "MasPic", shared.masPic);
    readLg(profile, kSettings, "MasPodp", shared.masPodp);
    s.isGeobaza = readInt(profile, "IsGeobaza", s.isGeobaza);
    s.isPicture = readInt(profile, "IsPicture", s.isPicture);
    // A period of 0 would refresh without pause.
    // The refresh timer counts milliseconds in an int.
    s.timeoutSeconds = std::clamp(readInt(profile, "timeout", 1), 1, std::numeric_limits<int>::max() / 1000);
}

std::string mapCacheFolder(const profile::Profile& profile, const std::string& dataFolder) {
    return profile.getString(kSettings, "path_map", dataFolder);
}

void writeSchemeViewSettings(profile::Profile& profile, const SchemeViewShared& shared,
                             const SchemeViewSwitches& s) {
    // These are the whole numbers saved under fixed keys. The colours, the ring, the raster folder
    // and the timeout are read above but not written here, so their stored values stay.
    const std::pair<const char*, int> ints[] = {
        {"idMenu", shared.menuMode}, {"IsPodp", s.isPodp},           {"IsRezhim", s.isRezhim},
        {"IsPodpPO", s.isPodpPO},    {"IsPodpRes", s.isPodpRes},     {"IsPribor", s.isPribor},
        {"IsPicture", s.isPicture},  {"IsGeobaza", s.isGeobaza},     {"IsPeltaInf", s.isPeltaInf},
        {"IsVelmo", s.isVelmo},      {"IsGeoGeodez", s.isGeoGeodez}, {"IsMas", shared.isMas},
        {"IsNaprDav", s.isNaprDav},
    };
    for (const auto& [key, value] : ints)
        profile.writeInt(kSettings, key, value);
    profile.writeString(kSettings, "MasPic", formatLg(shared.masPic));
    profile.writeString(kSettings, "MasPodp", formatLg(shared.masPodp));
    for (std::size_t i = 0; i < s.isInfo.size(); ++i)
        profile.writeInt(kSettings, "IsInfo" + std::to_string(i), s.isInfo[i]);
}

std::string databaseSection(const std::string& databasePath) {
    return dbaccess::profileSectionOfPath(databasePath);
}

// The scale and origin fall back to the current values, but the picture and the hidden layer and
// record start empty, so those of a scheme shown before do not carry over.
SchemeDatabaseValues readDatabaseValues(const profile::Profile& profile, const std::string& databasePath,
                                        const SchemeDatabaseValues& current) {
    const std::string section = databaseSection(databasePath);
    SchemeDatabaseValues values = current;
    // The scale must be above 0. The stored text "0", a negative number, NaN or text without a
    // number gives 500 instead.
    if (!scanLg(profile.getString(section, "mas", formatLg(current.mas)), values.mas) || !(values.mas > 0.0))
        values.mas = 500.0;
    readLg(profile, section, "m_bx", values.originX);
    readLg(profile, section, "m_by", values.originY);
    values.picture = profile.getString(section, "picture", "");
    values.hiddenLayer = profile.getString(section, "hide_tn", "");
    values.hiddenRecord = profile.getInt(section, "hide_num", 0);
    return values;
}

// The hidden layer and record are read by readDatabaseValues but not written here.
void writeDatabaseValues(profile::Profile& profile, const std::string& databasePath,
                         const SchemeDatabaseValues& values) {
    const std::string section = databaseSection(databasePath);
    profile.writeString(section, "picture", values.picture);
    profile.writeString(section, "mas", formatLg(values.mas));
    profile.writeString(section, "m_bx", formatLg(values.originX));
    profile.writeString(section, "m_by", formatLg(values.originY));
}

std::vector<std::string> readAdditionalSchemes(const profile::Profile& profile,
                                               const std::string& databasePath) {
    const std::string section = databaseSection(databasePath);
    const int count = profile.getInt(section, "NDop", 0);
    std::vector<std::string> paths;
    // With NDop = 3 and only "Dop 0" and "Dop 1" present, two paths are returned. A negative count
    // gives an empty list.
    for (int i = 0; i < count; ++i) {
        const std::string key = "Dop " + std::to_string(i);
        if (!profile.contains(section, key))
            break; // NDop names more entries than the profile holds
        paths.push_back(profile.getString(section, key, ""));
    }
    return paths;
}

void writeAdditionalSchemes(profile::Profile& profile, const std::string& databasePath,
                            const std::vector<std::string>& paths) {
    const std::string section = databaseSection(databasePath);
    for (std::size_t i = 0; i < paths.size(); ++i)
        profile.writeString(section, "Dop " + std::to_string(i), paths[i]);
    // The count decides how many entries are valid. When a list shrinks from three paths to one,
    // "Dop 1" and "Dop 2" stay in the profile, but readAdditionalSchemes stops after "Dop 0".
    profile.writeInt(section, "NDop", static_cast<int>(paths.size()));
}

// Compares device and inode instead of the text, so a relative path, an absolute path or a link to
// one file all match. A path that cannot be examined equals nothing, not even itself.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (a.empty() || b.empty() || ::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

MenuModeStep menuModeStep(int mode, bool readOnly, int fileRight, bool administrator, bool modeGroup) {
    // Only a change to the full mode on a read-only scheme needs a decision; all other changes go
    // through.
    if (mode != kMenuModeFull || !readOnly)
        return MenuModeStep::Switch;
    if (!administrator && !modeGroup)
        return MenuModeStep::Refuse;
    // An administrator outside the mode group is asked when fileRight is 0 and switches directly
    // otherwise. For a member of the mode group who is no administrator it is the reverse. A user
    // who is both is asked at any value.
    if ((modeGroup && fileRight != 0) || (administrator && fileRight == 0))
        return MenuModeStep::AskCopy;
    return MenuModeStep::Switch;
}

bool canEdit(bool readOnly, int menuMode) {
    return !readOnly && menuMode == kMenuModeFull;
}

// The registry can be edited in two modes beyond the full one, but read-only rules out all three.
bool canEditInRegistry(bool readOnly, int menuMode) {
    return !readOnly && (menuMode == kMenuModeFull || menuMode == kMenuModeNetworkRegistry ||
                         menuMode == kMenuModeRegistry);
}

bool hasTableRight(const std::string& table, const UserSession& session) {
    // The comparison is exact and case matters, so both spellings are listed. Every other table
    // falls under the geobase right.
    if (table == "Акт" || table == "АКТ" || table == "Акты_раздела")
        return session.hasSectionActsRight();
    return session.hasGeobaseRight();
}

} // namespace pelta::app

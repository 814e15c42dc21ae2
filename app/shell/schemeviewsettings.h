#pragma once
// What a scheme view keeps in the profile and the rules it edits by: the
// values every scheme view of the process shares (menu mode, proportional
// scaling, nominal and label scales), each view's display switches, the
// values kept per database (scale, origin, background picture), the list of
// additional schemes of a database, and the edit permissions.

#include <array>
#include <string>
#include <vector>

namespace pelta::profile {
class Profile;
}

namespace pelta::app {

class UserSession;

// Menu modes: full editing, viewing only, the network-registry work place
// "АРМ ПТС" and the work place "АРМ ПС" (whose drawing and menus serve the
// registry of the PS database).
inline constexpr int kMenuModeFull = 1;
inline constexpr int kMenuModeMinimum = 2;
inline constexpr int kMenuModeNetworkRegistry = 3;
inline constexpr int kMenuModeRegistry = 4;

// Shared by every scheme view of the process.
struct SchemeViewShared {
    int menuMode = kMenuModeFull;
    int isMas = 0;           // proportional scaling
    double masPic = 1500.0;  // 1:N at which symbols have their nominal size
    double masPodp = 5000.0; // 1:N beyond which labels are not drawn
    std::string mapCacheFolder;
};

// One view's display switches, colours and periods (section Settings).
struct SchemeViewSwitches {
    int isPodp = 1;
    int isRezhim = 1;
    int isPodpPO = 0;
    int isPodpRes = 0;
    int isPribor = 1;
    int isPicture = 0;
    int isGeobaza = 1;
    int isPeltaInf = 0;
    int isVelmo = 1;
    int isGeoGeodez = 1;
    int isNaprDav = 1;
    std::array<int, 20> isInfo{};
    int backgroundColour = 0xFFFFFF;
    std::string rasterFolder = "BMP";
    double ring = 1.0;
    int ringColour = 0xFFFFFF;
    int timeoutSeconds = 1;

    // The displayed-information command is checked when no switch is set.
    bool noInfoSwitch() const;
};

// The values kept in the section of one database.
struct SchemeDatabaseValues {
    double mas = 500.0; // the ratio 1:N
    double originX = 0.0;
    double originY = 0.0;
    std::string picture;
    std::string hiddenLayer; // hide_tn
    int hiddenRecord = 0;    // hide_num
};

// The menu mode before the profile is read: full only for the administrator
// or the mode group.
int defaultMenuMode(bool adminOrModeGroup);

// Settings, in the order the view reads them; `current` holds the defaults
// that depend on the view (MasPic and MasPodp). A stored full mode without
// the right becomes the minimum mode; IsRezhim defaults to IsPodp as read.
void readSchemeViewSettings(const profile::Profile& profile, bool adminOrModeGroup, SchemeViewShared& shared,
                            SchemeViewSwitches& switches);
// The map-cache folder: Settings/path_map, else `dataFolder`.
std::string mapCacheFolder(const profile::Profile& profile, const std::string& dataFolder);
void writeSchemeViewSettings(profile::Profile& profile, const SchemeViewShared& shared,
                             const SchemeViewSwitches& switches);

// The section of a database's values; "\\server\..." becomes "N\server\...".
std::string databaseSection(const std::string& databasePath);
// mas, m_bx, m_by, picture, hide_tn, hide_num of the database; `current`
// gives the defaults. A mas that is not a positive number gives 500.
SchemeDatabaseValues readDatabaseValues(const profile::Profile& profile, const std::string& databasePath,
                                        const SchemeDatabaseValues& current);
// picture, mas, m_bx and m_by (no password: it stays in the session).
void writeDatabaseValues(profile::Profile& profile, const std::string& databasePath,
                         const SchemeDatabaseValues& values);

// "%lg" in the C locale, and its reverse: false (value unchanged) for a text
// that does not start with a number.
std::string formatLg(double value);
bool scanLg(const std::string& text, double& value);

// The additional schemes listed for a database: "Dop 0" .. "Dop NDop-1"
// (entries missing from the profile are skipped; a negative count lists none).
std::vector<std::string> readAdditionalSchemes(const profile::Profile& profile,
                                               const std::string& databasePath);
// Writes the list as "Dop 0", ... and NDop; entries beyond it stay.
void writeAdditionalSchemes(profile::Profile& profile, const std::string& databasePath,
                            const std::vector<std::string>& paths);
// Both paths name one existing file (device and inode).
bool sameFile(const std::string& a, const std::string& b);

// What asking for a menu mode leads to.
enum class MenuModeStep {
    Switch, // the mode changes
    Refuse, // "Вы не имеете прав на редактирование этого файла."; the mode stays
    AskCopy, // "Файл только для чтения, сделать копию?": Yes works on a copy, No keeps the mode
};
inline constexpr const char* kNoFileRightText = "Вы не имеете прав на редактирование этого файла.";
inline constexpr const char* kReadOnlyCopyQuestion = "Файл только для чтения, сделать копию?";
// Mode 1 on a read-only scheme: a user without the administrator or the
// mode-group right is refused; the mode group on a file whose right is not 0,
// or the administrator on one whose right is 0, is offered a copy; anyone
// else switches. Any other mode, or a writable scheme, switches.
MenuModeStep menuModeStep(int mode, bool readOnly, int fileRight, bool administrator, bool modeGroup);

// Edit permissions of a scheme.
bool canEdit(bool readOnly, int menuMode);
bool canEditInRegistry(bool readOnly, int menuMode);
// The section-acts right for "Акт", "АКТ" and "Акты_раздела" (exactly), the
// geobase right for every other name.
bool hasTableRight(const std::string& table, const UserSession& session);

} // namespace pelta::app

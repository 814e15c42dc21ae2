#pragma once
// The switches of the three regime runs of trelk (planned, actual and the
// hourly deviations series): their profile values in section "Settings", and
// the engine's argument vectors built from them. The settings dialogs only
// show and edit these structures.

#include <QDateTime>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelta::profile {
class Profile;
}
namespace pelta::dao {
class Database;
}

namespace pelta::app {

// Heat-source name to fixed supply temperature (" -Tist name t"), in name order.
using SourceTemperatures = std::map<std::string, double>;

// What every engine line starts with: the scheme database, and the document
// path passed after -f ("Pelta1.mdb" for a document without one).
struct EngineTarget {
    QString databasePath;
    QString documentPath;
};

// "Установки расчета планового режима".
struct PlannedCalcSettings {
    int iterationLimit = 20;                // no control: 20 at every opening
    bool networkCounts = false;             // char_sety
    bool throttling = true;                 // dross: "-dross_yes"
    bool heatLosses = true;                 // teplopoter: off gives -no_teplopoter
    bool heatGains = true;                  // teplovyd: off gives -no_teplovyd
    double outdoorTemperature = -32.0;      // Tn
    bool bySpecificFlows = true;            // ur: off gives -tg and the switches above
    bool wind = false;                      // veter
    std::string enclosingDatabase;          // mag_fn: -mn
    bool saveToGeneralisedConsumer = false; // save_po
    bool writeMixingCoefficients = true;    // uf_new: -save_uf_new after a Yes
    bool summer = false;                    // leto (no visible control)
    int heatLossMethod = 0;      // tp_metod: "настройка", "нормы", "изоляция"
    int heatLossTemperature = 0; // trtp: "расчетная", "среднесезонная", "текущая"
    bool contractualLoad = false;          // not kept: off at every opening
    bool contractualLoadAllowed = false;   // Settings/IsDop nonzero
    SourceTemperatures sourceTemperatures; // not kept
};

// "Установки расчета фактического режима".
struct ActualCalcSettings {
    bool networkCounts = false;        // char_sety
    double outdoorTemperature = -32.0; // Tn
    int closedHotWaterLoad = 0;        // GWS: 0 at every opening
    int openHotWaterLoad = 0;          // GWS2: 0 at every opening
    bool wind = false;                 // veter
    std::string enclosingDatabase;     // mag_fn
    int consumerResistance = 1; // detaliz: 0 "Детализированное", 1 "Эквивалентное" (-a)
    bool saveToGeneralisedConsumer = false; // save_po
    bool summer = false;                    // leto2
    bool bySpecificFlows = true;            // Settings/ur as the other dialogs stored it (no control here)
    SourceTemperatures sourceTemperatures;
};

enum class DeviationRegime : int { Planned = 0, Actual = 1 }; // "Плановый режим", "Фактический режим"

// "Установки для расчета отклонений".
struct DeviationSettings {
    QDate day;           // the series starts at 20:00 of this day
    bool dayOff = false; // "Выходной": no run reads it
    std::vector<double> hourlyTemperatures = std::vector<double>(24, 0.0); // rows 1..24
    bool wind = false;
    double firstShiftWind = 0.0;                       // I смена (20:00 - 7:00)
    double secondShiftWind = 0.0;                      // II смена (8:00 - 19:00)
    bool showResult = false;                           // rezultat (written only by the archive fetch)
    DeviationRegime regime = DeviationRegime::Planned; // plan
    bool bySpecificFlows = true;                       // ur
    bool heatLosses = true;                            // teplopoter
    bool heatGains = true;                             // teplovyd
};

PlannedCalcSettings readPlannedSettings(const profile::Profile& profile);
void writePlannedSettings(profile::Profile& profile, const PlannedCalcSettings& settings);
ActualCalcSettings readActualSettings(const profile::Profile& profile);
void writeActualSettings(profile::Profile& profile, const ActualCalcSettings& settings);
DeviationSettings readDeviationSettings(const profile::Profile& profile);
// plan, teplopoter, teplovyd and ur (what OK and "Расчет на текущий момент" store).
void writeDeviationSettings(profile::Profile& profile, const DeviationSettings& settings);
// Settings/rezultat, stored by the archive fetch only.
void writeShowResult(profile::Profile& profile, bool showResult);

// Tn as the profile keeps it ("%lg") and reads it back (the leading number, 0 when none).
std::string outdoorTemperatureText(double value);
double outdoorTemperatureOf(const std::string& text);

// The planned run: database -f document [-dross_yes] -iter n -dross -Tn t
// -tp_metod m -trtp r [-mn path] [-char_sety] [-tg [-no_teplovyd]
// [-no_teplopoter] [-save_uf_new]] [-leto] [-veter] [-save_po] [-is_dop]
// [-Tist name t]... `mixingConfirmed` is the answer to "Сохранить
// коэффициенты смешения?".
QStringList plannedRunArguments(const EngineTarget& target, const PlannedCalcSettings& settings,
                                bool mixingConfirmed);
// The question is asked only when -save_uf_new could be passed.
bool plannedRunAsksMixing(const PlannedCalcSettings& settings);

// The question before a planned run that sizes throttling devices while the
// scheme has an automated heat substation (pr_avtomat "А").
inline constexpr const char* kAutomatedSubstationQuestion =
    "При наличии автоматизированных тепловых пунктов, расчет дроссельных устройств\n"
    "рекомендуется производить при температуре наружного воздуха, соответствующего\n"
    "точке излома эксплуатационного температурного графика качественного реулирования\n"
    "системы теплоснабжения.";
// True when the run sizes throttling devices and a consumer of the scheme
// carries the automation mark "А" (a scheme without the table has none).
bool plannedRunAsksAutomation(const PlannedCalcSettings& settings, dao::Database& scheme);

// The actual run: database -f document -iter 20 -Tn t -GWS g -GWS2 g2
// [-char_sety] [-veter] [-a] [-no_teplovyd -no_teplopoter -tg] [-mn path]
// [-save_po] [-leto] [-Tist name t]...
QStringList actualRunArguments(const EngineTarget& target, const ActualCalcSettings& settings);

// The label of deviations row r (1..24): "20:00" .. "24:00", "1:00" .. "19:00".
QString deviationHourLabel(int row);

// The hourly series of the deviations run: one argument vector per hour from
// 20:00 of the day, at most 24, stopping after the first hour later than
// `now` (the first is always there). `pathBaza` is Settings/path_baza.
std::vector<QStringList> deviationSeriesArguments(const EngineTarget& target,
                                                  const DeviationSettings& settings, const QString& pathBaza,
                                                  const QDateTime& now);
// The series above when a local hour repeats (the clocks go back): the
// second line with the same -time text is left out and `repeated` (when
// given) gets that text once per line left out.
std::vector<QStringList> deviationSeriesArguments(const EngineTarget& target,
                                                  const DeviationSettings& settings, const QString& pathBaza,
                                                  const QDateTime& now, QStringList* repeated);
// One hour of the series: its moment, the dialog's temperature of its row
// and its index from 20:00 (which shift's wind it takes).
struct DeviationHour {
    QDateTime time;
    double temperature = 0.0;
    int hourIndex = 0;
};
// The hours of the series: from 20:00 of the day, at most 24, stopping after
// the first later than `now`; an hour whose -time text repeats the one before
// (the clocks go back) is left out and its text put in `repeated`.
std::vector<DeviationHour> deviationSeriesHours(const DeviationSettings& settings, const QDateTime& now,
                                                QStringList* repeated = nullptr);
// The arguments of one deviations line (`series` adds -no_current).
QStringList deviationLineArguments(const EngineTarget& target, const DeviationSettings& settings,
                                   const QString& pathBaza, const DeviationHour& hour, bool series);
// One line for a chosen moment with its archived outdoor temperature.
QStringList deviationMomentArguments(const EngineTarget& target, const DeviationSettings& settings,
                                     const QString& pathBaza, const QDateTime& moment, double temperature);
// "%d-%02d-%02d %d:%02d:%02d", the -time text.
QString measureTimeText(const QDateTime& time);

// The command texts of the runs as the protocol names them: `programFolder`
// ends with its separator, numbers are "%g" in the C locale, every path is
// quoted, and the blanks are those of the line formats (an empty field
// between two blanks keeps both).
QString plannedRunText(const QString& programFolder, const EngineTarget& target,
                       const PlannedCalcSettings& settings, bool mixingConfirmed);
QString actualRunText(const QString& programFolder, const EngineTarget& target,
                      const ActualCalcSettings& settings);
// One line of the deviations run (hourIndex 0 is 20:00; `series` adds -no_current).
QString deviationRunText(const QString& programFolder, const EngineTarget& target,
                         const DeviationSettings& settings, const QString& pathBaza,
                         const DeviationHour& hour, bool series);
// The hour of a chosen moment (its index: 20:00 is 0, 19:00 is 23).
DeviationHour deviationMomentHour(const QDateTime& moment, double temperature);
// The line the protocol ends a deviations run with.
QString deviationClosingEcho(bool series);
// The note for an hour the clocks go back over, written once.
QString repeatedHourNote(const QString& timeText);

// The archived outdoor temperature of a moment as the archive gave it: none
// for an empty text or one that does not start with a number.
std::optional<double> archivedTemperature(const std::string& text);
// The message when it is none.
QString missingTemperatureMessage(const std::string& tag, const QDateTime& moment);

} // namespace pelta::app

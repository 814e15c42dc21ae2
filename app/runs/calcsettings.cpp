#include "app/runs/calcsettings.h"

#include "app/runs/heatlossrun.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/profile/profile.h"
#include "platform/text/localtime.h"
#include "platform/text/numtext.h"

namespace pelta::app {

namespace {

const std::string kSettings = "Settings";

bool readFlag(const profile::Profile& profile, const char* key, bool def) {
    return profile.getInt(kSettings, key, def ? 1 : 0) != 0;
}

void writeFlag(profile::Profile& profile, const char* key, bool value) {
    profile.writeInt(kSettings, key, value ? 1 : 0);
}

double readTemperature(const profile::Profile& profile) {
    return outdoorTemperatureOf(profile.getString(kSettings, "Tn", "-32"));
}

QString number(double value) {
    return QString::fromStdString(text::formatC("%g", value));
}

// The start shared by the regime lines: database -f document.
QStringList startOf(const EngineTarget& target) {
    return {target.databasePath, QStringLiteral("-f"), documentArgument(target.documentPath)};
}

// Without the given specific flows: -tg, then a switch for each of heat gains
// and heat losses that is off.
void appendThermalSwitches(QStringList& arguments, bool bySpecificFlows, bool heatGains, bool heatLosses) {
    if (bySpecificFlows)
        return;
    arguments << QStringLiteral("-tg");
    if (!heatGains)
        arguments << QStringLiteral("-no_teplovyd");
    if (!heatLosses)
        arguments << QStringLiteral("-no_teplopoter");
}

void appendSourceTemperatures(QStringList& arguments, const SourceTemperatures& temperatures) {
    for (const auto& [source, temperature] : temperatures)
        arguments << QStringLiteral("-Tist") << QString::fromStdString(source) << number(temperature);
}

} // namespace

std::string outdoorTemperatureText(double value) {
    return text::formatC("%lg", value);
}

double outdoorTemperatureOf(const std::string& text) {
    return text::atofC(text);
}

PlannedCalcSettings readPlannedSettings(const profile::Profile& profile) {
    PlannedCalcSettings s;
    s.outdoorTemperature = readTemperature(profile);
    s.networkCounts = readFlag(profile, "char_sety", false);
    s.throttling = readFlag(profile, "dross", true);
    s.heatLosses = readFlag(profile, "teplopoter", true);
    s.heatGains = readFlag(profile, "teplovyd", true);
    s.wind = readFlag(profile, "veter", false);
    s.summer = readFlag(profile, "leto", false);
    s.enclosingDatabase = profile.getString(kSettings, "mag_fn");
    s.saveToGeneralisedConsumer = readFlag(profile, "save_po", false);
    s.bySpecificFlows = readFlag(profile, "ur", true);
    s.writeMixingCoefficients = readFlag(profile, "uf_new", true);
    s.heatLossMethod = profile.getInt(kSettings, "tp_metod", 0);
    s.heatLossTemperature = profile.getInt(kSettings, "trtp", 0);
    s.contractualLoadAllowed = profile.getInt(kSettings, "IsDop", 0) != 0;
    s.contractualLoad = false;
    s.iterationLimit = 20;
    return s;
}

void writePlannedSettings(profile::Profile& profile, const PlannedCalcSettings& s) {
    profile.writeString(kSettings, "Tn", outdoorTemperatureText(s.outdoorTemperature));
    writeFlag(profile, "char_sety", s.networkCounts);
    writeFlag(profile, "dross", s.throttling);
    writeFlag(profile, "teplopoter", s.heatLosses);
    writeFlag(profile, "teplovyd", s.heatGains);
    writeFlag(profile, "veter", s.wind);
    writeFlag(profile, "ur", s.bySpecificFlows);
    writeFlag(profile, "leto", s.summer);
    profile.writeString(kSettings, "mag_fn", s.enclosingDatabase);
    writeFlag(profile, "save_po", s.saveToGeneralisedConsumer);
    writeFlag(profile, "uf_new", s.writeMixingCoefficients);
    profile.writeInt(kSettings, "tp_metod", s.heatLossMethod);
    profile.writeInt(kSettings, "trtp", s.heatLossTemperature);
}

ActualCalcSettings readActualSettings(const profile::Profile& profile) {
    ActualCalcSettings s;
    s.networkCounts = readFlag(profile, "char_sety", false);
    s.outdoorTemperature = readTemperature(profile);
    s.summer = readFlag(profile, "leto2", false);
    s.wind = readFlag(profile, "veter", false);
    s.consumerResistance = profile.getInt(kSettings, "detaliz", 1);
    s.enclosingDatabase = profile.getString(kSettings, "mag_fn");
    s.saveToGeneralisedConsumer = readFlag(profile, "save_po", false);
    s.bySpecificFlows = readFlag(profile, "ur", true);
    // Whatever GWS and GWS2 hold, the dialog opens on "Расчетная".
    s.closedHotWaterLoad = 0;
    s.openHotWaterLoad = 0;
    return s;
}

void writeActualSettings(profile::Profile& profile, const ActualCalcSettings& s) {
    profile.writeString(kSettings, "Tn", outdoorTemperatureText(s.outdoorTemperature));
    writeFlag(profile, "char_sety", s.networkCounts);
    profile.writeInt(kSettings, "GWS", s.closedHotWaterLoad);
    profile.writeInt(kSettings, "GWS2", s.openHotWaterLoad);
    writeFlag(profile, "veter", s.wind);
    profile.writeInt(kSettings, "detaliz", s.consumerResistance);
    profile.writeString(kSettings, "mag_fn", s.enclosingDatabase);
    writeFlag(profile, "save_po", s.saveToGeneralisedConsumer);
    writeFlag(profile, "leto2", s.summer);
}

DeviationSettings readDeviationSettings(const profile::Profile& profile) {
    DeviationSettings s;
    s.showResult = readFlag(profile, "rezultat", false);
    s.regime = profile.getInt(kSettings, "plan", 0) == 1 ? DeviationRegime::Actual : DeviationRegime::Planned;
    s.heatLosses = readFlag(profile, "teplopoter", true);
    s.heatGains = readFlag(profile, "teplovyd", true);
    s.bySpecificFlows = readFlag(profile, "ur", true);
    return s;
}

void writeDeviationSettings(profile::Profile& profile, const DeviationSettings& s) {
    profile.writeInt(kSettings, "plan", static_cast<int>(s.regime));
    writeFlag(profile, "teplopoter", s.heatLosses);
    writeFlag(profile, "teplovyd", s.heatGains);
    writeFlag(profile, "ur", s.bySpecificFlows);
}

void writeShowResult(profile::Profile& profile, bool showResult) {
    writeFlag(profile, "rezultat", showResult);
}

bool plannedRunAsksMixing(const PlannedCalcSettings& s) {
    return !s.bySpecificFlows && s.writeMixingCoefficients;
}

QStringList plannedRunArguments(const EngineTarget& target, const PlannedCalcSettings& s,
                                bool mixingConfirmed) {
    QStringList arguments = startOf(target);
    if (s.throttling)
        arguments << QStringLiteral("-dross_yes");
    arguments << QStringLiteral("-iter") << QString::number(s.iterationLimit) << QStringLiteral("-dross")
              << QStringLiteral("-Tn") << number(s.outdoorTemperature) << QStringLiteral("-tp_metod")
              << QString::number(s.heatLossMethod) << QStringLiteral("-trtp")
              << QString::number(s.heatLossTemperature);
    if (!s.enclosingDatabase.empty())
        arguments << QStringLiteral("-mn") << QString::fromStdString(s.enclosingDatabase);
    if (s.networkCounts)
        arguments << QStringLiteral("-char_sety");
    appendThermalSwitches(arguments, s.bySpecificFlows, s.heatGains, s.heatLosses);
    if (!s.bySpecificFlows && s.writeMixingCoefficients && mixingConfirmed)
        arguments << QStringLiteral("-save_uf_new");
    if (s.summer)
        arguments << QStringLiteral("-leto");
    if (s.wind)
        arguments << QStringLiteral("-veter");
    if (s.saveToGeneralisedConsumer)
        arguments << QStringLiteral("-save_po");
    if (s.contractualLoad)
        arguments << QStringLiteral("-is_dop");
    appendSourceTemperatures(arguments, s.sourceTemperatures);
    return arguments;
}

bool plannedRunAsksAutomation(const PlannedCalcSettings& s, dao::Database& scheme) {
    if (!s.throttling || !scheme.tableExists("Потребитель реальный"))
        return false;
    dao::Recordset rs(scheme);
    rs.open("SELECT [pr_avtomat] FROM [Потребитель реальный] WHERE [pr_avtomat] = ?", {dao::Variant("А")},
            dao::RecordsetType::Snapshot);
    return !rs.isEOF();
}

QStringList actualRunArguments(const EngineTarget& target, const ActualCalcSettings& s) {
    QStringList arguments = startOf(target);
    arguments << QStringLiteral("-iter") << QStringLiteral("20") << QStringLiteral("-Tn")
              << number(s.outdoorTemperature) << QStringLiteral("-GWS")
              << QString::number(s.closedHotWaterLoad) << QStringLiteral("-GWS2")
              << QString::number(s.openHotWaterLoad);
    if (s.networkCounts)
        arguments << QStringLiteral("-char_sety");
    if (s.wind)
        arguments << QStringLiteral("-veter");
    if (s.consumerResistance == 1)
        arguments << QStringLiteral("-a");
    if (!s.bySpecificFlows)
        arguments << QStringLiteral("-no_teplovyd") << QStringLiteral("-no_teplopoter")
                  << QStringLiteral("-tg");
    if (!s.enclosingDatabase.empty())
        arguments << QStringLiteral("-mn") << QString::fromStdString(s.enclosingDatabase);
    if (s.saveToGeneralisedConsumer)
        arguments << QStringLiteral("-save_po");
    if (s.summer)
        arguments << QStringLiteral("-leto");
    appendSourceTemperatures(arguments, s.sourceTemperatures);
    return arguments;
}

QString deviationHourLabel(int row) {
    return QStringLiteral("%1:00").arg(((row + 18) % 24) + 1);
}

QString measureTimeText(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::fromStdString(text::formatMeasureTime(
        text::LocalParts{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()}));
}

namespace {

// One deviations line; `hourIndex` 0 is 20:00, 23 is 19:00.
QStringList deviationLine(const EngineTarget& target, const DeviationSettings& s, const QString& pathBaza,
                          const QDateTime& time, double temperature, int hourIndex, bool series) {
    QStringList arguments = startOf(target);
    arguments << QStringLiteral("-Tn") << number(temperature) << QStringLiteral("-time")
              << measureTimeText(time) << QStringLiteral("-path_baza") << pathBaza;
    if (s.regime == DeviationRegime::Planned)
        arguments << QStringLiteral("-dross");
    appendThermalSwitches(arguments, s.bySpecificFlows, s.heatGains, s.heatLosses);
    if (s.wind)
        arguments << QStringLiteral("-veter") << QStringLiteral("-veter1")
                  << number(hourIndex < 12 ? s.firstShiftWind : s.secondShiftWind);
    if (series)
        arguments << QStringLiteral("-no_current");
    return arguments;
}

} // namespace

std::vector<DeviationHour> deviationSeriesHours(const DeviationSettings& s, const QDateTime& now,
                                                QStringList* repeated) {
    std::vector<DeviationHour> hours;
    QDateTime cursor(s.day, QTime(20, 0, 0));
    QString lastText;
    for (int i = 0; i < 24; ++i) {
        // The hour the clocks go back over names the same instant text twice:
        // trelk and the archive rows could not tell the two apart.
        const QString text = measureTimeText(cursor);
        if (text == lastText) {
            if (repeated)
                *repeated << text;
        } else {
            const double temperature =
                i < static_cast<int>(s.hourlyTemperatures.size()) ? s.hourlyTemperatures[i] : 0.0;
            hours.push_back({cursor, temperature, i});
        }
        lastText = text;
        cursor = cursor.addSecs(3600);
        if (cursor > now)
            break;
    }
    return hours;
}

QStringList deviationLineArguments(const EngineTarget& target, const DeviationSettings& s,
                                   const QString& pathBaza, const DeviationHour& hour, bool series) {
    return deviationLine(target, s, pathBaza, hour.time, hour.temperature, hour.hourIndex, series);
}

std::vector<QStringList> deviationSeriesArguments(const EngineTarget& target, const DeviationSettings& s,
                                                  const QString& pathBaza, const QDateTime& now) {
    return deviationSeriesArguments(target, s, pathBaza, now, nullptr);
}

std::vector<QStringList> deviationSeriesArguments(const EngineTarget& target, const DeviationSettings& s,
                                                  const QString& pathBaza, const QDateTime& now,
                                                  QStringList* repeated) {
    std::vector<QStringList> lines;
    for (const DeviationHour& hour : deviationSeriesHours(s, now, repeated))
        lines.push_back(deviationLineArguments(target, s, pathBaza, hour, true));
    return lines;
}

DeviationHour deviationMomentHour(const QDateTime& moment, double temperature) {
    return {moment, temperature, (moment.time().hour() + 4) % 24};
}

QStringList deviationMomentArguments(const EngineTarget& target, const DeviationSettings& s,
                                     const QString& pathBaza, const QDateTime& moment, double temperature) {
    return deviationLineArguments(target, s, pathBaza, deviationMomentHour(moment, temperature), false);
}

} // namespace pelta::app

namespace pelta::app {

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// "\"%strelk\" \"%s\" -f \"%s\" %s": the start every run line shares (the
// last field is empty in every run).
QString textStart(const QString& programFolder, const EngineTarget& target) {
    return quoted(programFolder + QString::fromLatin1(kEngineProgramName)) + QLatin1Char(' ') +
           quoted(target.databasePath) + QStringLiteral(" -f ") +
           quoted(documentArgument(target.documentPath)) + QLatin1Char(' ');
}

QString thermalText(bool bySpecificFlows, bool heatGains, bool heatLosses) {
    if (bySpecificFlows)
        return {};
    QString text = QStringLiteral(" -tg");
    if (!heatGains)
        text += QStringLiteral(" -no_teplovyd");
    if (!heatLosses)
        text += QStringLiteral(" -no_teplopoter");
    return text;
}

QString sourcesText(const SourceTemperatures& temperatures) {
    QString text;
    for (const auto& [source, temperature] : temperatures)
        text += QStringLiteral(" -Tist %1 %2").arg(QString::fromStdString(source), number(temperature));
    return text;
}

} // namespace

QString plannedRunText(const QString& programFolder, const EngineTarget& target, const PlannedCalcSettings& s,
                       bool mixingConfirmed) {
    QString text = textStart(programFolder, target) +
                   (s.throttling ? QStringLiteral("-dross_yes ") : QString()) +
                   QStringLiteral(" -iter %1 -dross -Tn %2 -tp_metod %3 -trtp %4")
                       .arg(QString::number(s.iterationLimit), number(s.outdoorTemperature),
                            QString::number(s.heatLossMethod), QString::number(s.heatLossTemperature));
    if (!s.enclosingDatabase.empty())
        text += QStringLiteral(" -mn ") + quoted(QString::fromStdString(s.enclosingDatabase));
    if (s.networkCounts)
        text += QStringLiteral(" -char_sety");
    text += thermalText(s.bySpecificFlows, s.heatGains, s.heatLosses);
    if (!s.bySpecificFlows && s.writeMixingCoefficients && mixingConfirmed)
        text += QStringLiteral(" -save_uf_new");
    if (s.summer)
        text += QStringLiteral(" -leto");
    if (s.wind)
        text += QStringLiteral(" -veter");
    if (s.saveToGeneralisedConsumer)
        text += QStringLiteral(" -save_po");
    if (s.contractualLoad)
        text += QStringLiteral(" -is_dop");
    return text + sourcesText(s.sourceTemperatures);
}

QString actualRunText(const QString& programFolder, const EngineTarget& target, const ActualCalcSettings& s) {
    QString text = textStart(programFolder, target) + QStringLiteral(" -iter 20 -Tn %1 -GWS %2 -GWS2 %3")
                                                          .arg(number(s.outdoorTemperature),
                                                               QString::number(s.closedHotWaterLoad),
                                                               QString::number(s.openHotWaterLoad));
    if (s.networkCounts)
        text += QStringLiteral(" -char_sety");
    if (s.wind)
        text += QStringLiteral(" -veter");
    if (s.consumerResistance == 1)
        text += QStringLiteral(" -a");
    if (!s.bySpecificFlows)
        text += QStringLiteral(" -no_teplovyd -no_teplopoter -tg");
    if (!s.enclosingDatabase.empty())
        text += QStringLiteral(" -mn ") + quoted(QString::fromStdString(s.enclosingDatabase));
    if (s.saveToGeneralisedConsumer)
        text += QStringLiteral(" -save_po");
    if (s.summer)
        text += QStringLiteral(" -leto");
    return text + sourcesText(s.sourceTemperatures);
}

QString deviationRunText(const QString& programFolder, const EngineTarget& target, const DeviationSettings& s,
                         const QString& pathBaza, const DeviationHour& hour, bool series) {
    const int hourIndex = hour.hourIndex;
    QString text = textStart(programFolder, target) +
                   QStringLiteral(" -Tn %1 -time ").arg(number(hour.temperature)) +
                   quoted(measureTimeText(hour.time)) + QStringLiteral(" -path_baza ") + quoted(pathBaza);
    if (s.regime == DeviationRegime::Planned)
        text += QStringLiteral(" -dross ");
    text += thermalText(s.bySpecificFlows, s.heatGains, s.heatLosses);
    if (s.wind)
        text += QStringLiteral(" -veter -veter1 %1 ")
                    .arg(number(hourIndex < 12 ? s.firstShiftWind : s.secondShiftWind));
    if (series)
        text += QStringLiteral(" -no_current ");
    return text;
}

QString deviationClosingEcho(bool series) {
    return series ? QStringLiteral("Анализирующий расчет за 24 часа закончен")
                  : QStringLiteral("Анализирующий расчет закончен");
}

QString repeatedHourNote(const QString& timeText) {
    return QStringLiteral("Час %1 повторяется при переводе часов: расчет на него выполнен один раз")
        .arg(timeText);
}

std::optional<double> archivedTemperature(const std::string& text) {
    std::size_t consumed = 0;
    const double value = text::parseDouble(text, &consumed);
    if (consumed == 0)
        return std::nullopt;
    return value;
}

QString missingTemperatureMessage(const std::string& tag, const QDateTime& moment) {
    return QStringLiteral(
               "В архиве нет температуры наружного воздуха (тег %1) на %2.\nРасчет не выполняется.")
        .arg(QString::fromStdString(tag), measureTimeText(moment));
}

} // namespace pelta::app

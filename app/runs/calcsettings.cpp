/*
 * Turns the profile entries of the planned, actual and deviations runs into settings structures
 * and back, and those structures into command lines for the engine. For each run one private
 * builder, plannedLine, actualLine or deviationLine, fills a RunLine, and the public functions
 * take from it either the argument list or the protocol text, so the two cannot list different
 * switches. The regimes share profile keys such as ur and Tn, so storing one dialog can change
 * what another opens with. The deviations series first works out its hours, then builds one line
 * per hour.
 */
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

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// One run line, built once: the engine's argument list and, from the same
// items, the protocol's text of it. The text puts a blank before each item,
// quotes around paths and times, and a few blanks the line formats add.
class RunLine {
public:
    // Bit flags, to be combined with |. They shape the protocol text; the argument list gets the
    // bare item whatever the form.
    enum Form : unsigned { Plain = 0, Quoted = 1, NoBlankBefore = 2, BlankAfter = 4 };

    explicit RunLine(const EngineTarget& target) : arguments_(startOf(target)) {}

    RunLine& add(const QString& item, unsigned form = Plain) {
        arguments_ << item;
        if (!(form & NoBlankBefore))
            text_ += QLatin1Char(' ');
        text_ += (form & Quoted) ? quoted(item) : item;
        if (form & BlankAfter)
            text_ += QLatin1Char(' ');
        return *this;
    }

    // Without the given specific flows: -tg, then a switch for each of heat
    // gains and heat losses that is off.
    RunLine& thermalSwitches(bool bySpecificFlows, bool heatGains, bool heatLosses) {
        if (bySpecificFlows)
            return *this;
        add(QStringLiteral("-tg"));
        if (!heatGains)
            add(QStringLiteral("-no_teplovyd"));
        if (!heatLosses)
            add(QStringLiteral("-no_teplopoter"));
        return *this;
    }

    // The map gives the names in sorted order, so equal settings build equal lines. A source A at
    // 70 adds three items: -Tist, A and 70.
    RunLine& sourceTemperatures(const SourceTemperatures& temperatures) {
        for (const auto& [source, temperature] : temperatures)
            add(QStringLiteral("-Tist")).add(QString::fromStdString(source)).add(number(temperature));
        return *this;
    }

    const QStringList& arguments() const { return arguments_; }

    // "\"%strelk\" \"%s\" -f \"%s\" %s": the start every run line shares (the
    // last field is empty in every run), then the items.
    QString text(const QString& programFolder, const EngineTarget& target) const {
        // `target` must be the one the line was built with, since the paths are taken from it
        // again and not from arguments_. The blank ending the shared start meets the one add puts
        // before an item: a planned line without throttling has two blanks before -iter, and with
        // throttling it has one before -dross_yes and two after.
        return quoted(programFolder + QString::fromLatin1(kEngineProgramName)) + QLatin1Char(' ') +
               quoted(target.databasePath) + QStringLiteral(" -f ") +
               quoted(documentArgument(target.documentPath)) + QLatin1Char(' ') + text_;
    }

private:
    QStringList arguments_;
    QString text_;
};

} // namespace

// Six significant digits survive the profile: -32.1234567 is kept as -32.1235.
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

// Leaves out IsDop, which is read but not stored here, and the iteration limit, contractual load
// and source temperatures, which have no entry in the profile.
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

// Summer has its own key, leto2, so the planned and actual regimes keep separate season choices,
// while Tn, char_sety, veter, mag_fn and save_po are common to both.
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

// bySpecificFlows is not written: ur is stored by the planned and deviations settings, and this
// structure merely carries it. GWS and GWS2 are written although readActualSettings does not read
// them back.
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

// Fills in just the fields the profile keeps. The day stays a null date, wind off and the 24
// temperatures 0 until the caller sets them, and deviationSeriesHours needs a valid day to start
// from.
DeviationSettings readDeviationSettings(const profile::Profile& profile) {
    DeviationSettings s;
    s.showResult = readFlag(profile, "rezultat", false);
    // A plan of 1 is Actual; other numbers fall back to Planned, so a stray value cannot yield an
    // enumerator that does not exist.
    s.regime = profile.getInt(kSettings, "plan", 0) == 1 ? DeviationRegime::Actual : DeviationRegime::Planned;
    s.heatLosses = readFlag(profile, "teplopoter", true);
    s.heatGains = readFlag(profile, "teplovyd", true);
    s.bySpecificFlows = readFlag(profile, "ur", true);
    return s;
}

// Stores the enumerator's number, so the values 0 and 1 of DeviationRegime must stay as they are
// for existing profiles. rezultat is left alone here; writeShowResult is its writer.
void writeDeviationSettings(profile::Profile& profile, const DeviationSettings& s) {
    profile.writeInt(kSettings, "plan", static_cast<int>(s.regime));
    writeFlag(profile, "teplopoter", s.heatLosses);
    writeFlag(profile, "teplovyd", s.heatGains);
    writeFlag(profile, "ur", s.bySpecificFlows);
}

void writeShowResult(profile::Profile& profile, bool showResult) {
    writeFlag(profile, "rezultat", showResult);
}

// Must agree with the condition for -save_uf_new in plannedLine: if the two drift apart, the user
// is asked about a switch that is not passed, or it is dropped without a question.
bool plannedRunAsksMixing(const PlannedCalcSettings& s) {
    return !s.bySpecificFlows && s.writeMixingCoefficients;
}

namespace {

RunLine plannedLine(const EngineTarget& target, const PlannedCalcSettings& s, bool mixingConfirmed) {
    RunLine line(target);
    // This switch depends on throttling; the -dross further on goes out in either case.
    if (s.throttling)
        line.add(QStringLiteral("-dross_yes"), RunLine::NoBlankBefore | RunLine::BlankAfter);
    line.add(QStringLiteral("-iter"))
        .add(QString::number(s.iterationLimit))
        .add(QStringLiteral("-dross"))
        .add(QStringLiteral("-Tn"))
        .add(number(s.outdoorTemperature))
        .add(QStringLiteral("-tp_metod"))
        .add(QString::number(s.heatLossMethod))
        .add(QStringLiteral("-trtp"))
        .add(QString::number(s.heatLossTemperature));
    if (!s.enclosingDatabase.empty())
        line.add(QStringLiteral("-mn")).add(QString::fromStdString(s.enclosingDatabase), RunLine::Quoted);
    if (s.networkCounts)
        line.add(QStringLiteral("-char_sety"));
    line.thermalSwitches(s.bySpecificFlows, s.heatGains, s.heatLosses);
    // The answer alone is not enough: a `mixingConfirmed` of true adds nothing while specific
    // flows are on or the setting is off.
    if (!s.bySpecificFlows && s.writeMixingCoefficients && mixingConfirmed)
        line.add(QStringLiteral("-save_uf_new"));
    if (s.summer)
        line.add(QStringLiteral("-leto"));
    if (s.wind)
        line.add(QStringLiteral("-veter"));
    if (s.saveToGeneralisedConsumer)
        line.add(QStringLiteral("-save_po"));
    if (s.contractualLoad)
        line.add(QStringLiteral("-is_dop"));
    line.sourceTemperatures(s.sourceTemperatures);
    return line;
}

RunLine actualLine(const EngineTarget& target, const ActualCalcSettings& s) {
    RunLine line(target);
    line.add(QStringLiteral("-iter"))
        .add(QStringLiteral("20"))
        .add(QStringLiteral("-Tn"))
        .add(number(s.outdoorTemperature))
        .add(QStringLiteral("-GWS"))
        .add(QString::number(s.closedHotWaterLoad))
        .add(QStringLiteral("-GWS2"))
        .add(QString::number(s.openHotWaterLoad));
    if (s.networkCounts)
        line.add(QStringLiteral("-char_sety"));
    if (s.wind)
        line.add(QStringLiteral("-veter"));
    if (s.consumerResistance == 1)
        line.add(QStringLiteral("-a"));
    // The actual settings hold no gains or losses flags, so both -no_ switches go out together
    // here, ahead of -tg; thermalSwitches would put -tg first and make the others conditional.
    if (!s.bySpecificFlows)
        line.add(QStringLiteral("-no_teplovyd"))
            .add(QStringLiteral("-no_teplopoter"))
            .add(QStringLiteral("-tg"));
    if (!s.enclosingDatabase.empty())
        line.add(QStringLiteral("-mn")).add(QString::fromStdString(s.enclosingDatabase), RunLine::Quoted);
    if (s.saveToGeneralisedConsumer)
        line.add(QStringLiteral("-save_po"));
    if (s.summer)
        line.add(QStringLiteral("-leto"));
    line.sourceTemperatures(s.sourceTemperatures);
    return line;
}

} // namespace

QStringList plannedRunArguments(const EngineTarget& target, const PlannedCalcSettings& s,
                                bool mixingConfirmed) {
    return plannedLine(target, s, mixingConfirmed).arguments();
}

// The order of the tests matters: without throttling the database is not touched, and the table is
// checked before the query, which names it and would fail on a scheme without it.
bool plannedRunAsksAutomation(const PlannedCalcSettings& s, dao::Database& scheme) {
    if (!s.throttling || !scheme.tableExists("Потребитель реальный"))
        return false;
    dao::Recordset rs(scheme);
    rs.open("SELECT [pr_avtomat] FROM [Потребитель реальный] WHERE [pr_avtomat] = ?", {dao::Variant("А")},
            dao::RecordsetType::Snapshot);
    return !rs.isEOF();
}

QStringList actualRunArguments(const EngineTarget& target, const ActualCalcSettings& s) {
    return actualLine(target, s).arguments();
}

// Rows count from 1, one more than hourIndex: row 1 gives 20 % 24 = 20, row 5 gives 24 % 24 = 0
// and row 24 gives 43 % 24 = 19.
QString deviationHourLabel(int row) {
    return QStringLiteral("%1:00").arg((row + 19) % 24); // 20:00 .. 23:00, 0:00 .. 19:00
}

// Writes the clock time without zone or offset, so two moments an hour apart give the same text
// when the clocks go back. deviationSeriesHours relies on this to find them.
QString measureTimeText(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::fromStdString(text::formatMeasureTime(
        text::LocalParts{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()}));
}

namespace {

// One deviations line; `hourIndex` 0 is 20:00, 23 is 19:00.
RunLine deviationLine(const EngineTarget& target, const DeviationSettings& s, const QString& pathBaza,
                      const DeviationHour& hour, bool series) {
    RunLine line(target);
    line.add(QStringLiteral("-Tn"))
        .add(number(hour.temperature))
        .add(QStringLiteral("-time"))
        .add(measureTimeText(hour.time), RunLine::Quoted)
        .add(QStringLiteral("-path_baza"))
        .add(pathBaza, RunLine::Quoted);
    if (s.regime == DeviationRegime::Planned)
        line.add(QStringLiteral("-dross"), RunLine::BlankAfter);
    line.thermalSwitches(s.bySpecificFlows, s.heatGains, s.heatLosses);
    // hourIndex 11 is 7:00 and takes the first shift's wind, 12 is 8:00 and takes the second's.
    // With wind off both values are ignored.
    if (s.wind)
        line.add(QStringLiteral("-veter"))
            .add(QStringLiteral("-veter1"))
            .add(number(hour.hourIndex < 12 ? s.firstShiftWind : s.secondShiftWind), RunLine::BlankAfter);
    if (series)
        line.add(QStringLiteral("-no_current"), RunLine::BlankAfter);
    return line;
}

} // namespace

// Index i goes on counting over a repeated hour, so the temperatures stay matched to the elapsed
// hours that fetchHourlyTemperatures reads. If 2:00 comes twice, at i 6 and 7, entry 7 is left out
// and 3:00 takes entry 8.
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
            // A list shorter than 24 gives 0.0 for the hours past its end instead of being read
            // outside its bounds.
            const double temperature =
                i < static_cast<int>(s.hourlyTemperatures.size()) ? s.hourlyTemperatures[i] : 0.0;
            hours.push_back({cursor, temperature, i});
        }
        lastText = text;
        cursor = cursor.addSecs(3600);
        // Tested after the step, so the first hour is kept even when it lies ahead of `now`. With
        // `now` at 22:30 on that day the series holds 20:00, 21:00 and 22:00; an hour equal to
        // `now` is still taken.
        if (cursor > now)
            break;
    }
    return hours;
}

QStringList deviationLineArguments(const EngineTarget& target, const DeviationSettings& s,
                                   const QString& pathBaza, const DeviationHour& hour, bool series) {
    return deviationLine(target, s, pathBaza, hour, series).arguments();
}

std::vector<QStringList> deviationSeriesArguments(const EngineTarget& target, const DeviationSettings& s,
                                                  const QString& pathBaza, const QDateTime& now) {
    // A null list drops repeated hours without telling the caller.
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

// Shifts the clock so that 20:00 is 0, as in the series: 7:00 gives 11 and 8:00 gives 12, on
// either side of the wind change. Minutes do not count, so 7:59 is 11 as well.
DeviationHour deviationMomentHour(const QDateTime& moment, double temperature) {
    return {moment, temperature, (moment.time().hour() + 4) % 24};
}

QStringList deviationMomentArguments(const EngineTarget& target, const DeviationSettings& s,
                                     const QString& pathBaza, const QDateTime& moment, double temperature) {
    return deviationLineArguments(target, s, pathBaza, deviationMomentHour(moment, temperature), false);
}

QString plannedRunText(const QString& programFolder, const EngineTarget& target, const PlannedCalcSettings& s,
                       bool mixingConfirmed) {
    return plannedLine(target, s, mixingConfirmed).text(programFolder, target);
}

QString actualRunText(const QString& programFolder, const EngineTarget& target, const ActualCalcSettings& s) {
    return actualLine(target, s).text(programFolder, target);
}

// Pass the same `hour` and `series` as to deviationLineArguments, or the protocol will show a line
// that was not run.
QString deviationRunText(const QString& programFolder, const EngineTarget& target, const DeviationSettings& s,
                         const QString& pathBaza, const DeviationHour& hour, bool series) {
    return deviationLine(target, s, pathBaza, hour, series).text(programFolder, target);
}

QString deviationClosingEcho(bool series) {
    return series ? QStringLiteral("Анализирующий расчет за 24 часа закончен")
                  : QStringLiteral("Анализирующий расчет закончен");
}

QString repeatedHourNote(const QString& timeText) {
    return QStringLiteral("Час %1 повторяется при переводе часов: расчет на него выполнен один раз")
        .arg(timeText);
}

// None is kept apart from 0, which is a real temperature: "0" gives 0.0, and an empty text gives
// none. The hourly fetch uses atofC instead and cannot tell the two apart.
std::optional<double> archivedTemperature(const std::string& text) {
    std::size_t consumed = 0;
    const double value = text::parseDouble(text, &consumed);
    if (consumed == 0)
        return std::nullopt;
    return value;
}

QString missingTemperatureMessage(const std::string& tag, const QDateTime& moment) {
    // The two-argument arg fills both places in one pass, so a tag that contains "%2" is not
    // replaced again by the time.
    return QStringLiteral(
               "В архиве нет температуры наружного воздуха (тег %1) на %2.\nРасчет не выполняется.")
        .arg(QString::fromStdString(tag), measureTimeText(moment));
}

} // namespace pelta::app

/*
 * Checks how calculation settings turn into the engine's argument lists and protocol texts, how
 * they survive a trip through an ini profile, and how outdoor temperatures come out of a process
 * archive. The table tests change a default settings object and compare the complete result, so
 * the order of the switches counts as much as their presence. Tests on CalcSettingsProfile each
 * get a new folder and profile, while the archive and scheme tests first build the file they read.
 * Times and time zones are passed in or set by the test, so results do not hang on the day it
 * runs.
 */
#include "app/runs/archivetemperatures.h"
#include "app/runs/calcsettings.h"
#include "platform/archive/processarchive.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

#include <functional>

#include <QSet>
#include <ctime>

namespace pelta::app {
namespace {

// The paths hold a blank and Cyrillic letters, so the tests also show that a path stays one
// argument and keeps its characters.
const EngineTarget kTarget{QStringLiteral("/data/сети/Сеть 1.mdb"), QStringLiteral("/data/сети/Сеть 1.mdb")};
// Three arguments stand here, the database, -f and the document, so a run's own arguments begin at
// index 3 in the lists below.
const QString kStart = QStringLiteral("/data/сети/Сеть 1.mdb|-f|/data/сети/Сеть 1.mdb");

// One row of the planned table: `change` is applied to a default settings object, so a row states
// just its difference from the defaults.
struct PlannedCase {
    const char* state;
    std::function<void(PlannedCalcSettings&)> change;
    // The answer to the mixing question. A yes alone does not bring -save_uf_new: the rows below
    // also need bySpecificFlows off and writeMixingCoefficients on.
    bool mixingConfirmed;
    const char* tail; // after "database -f document", arguments joined by "|"
};

// "\"%strelk\" \"%s\" -f \"%s\" %s -iter %d -dross -Tn %g -tp_metod %d -trtp %d" and its switches.
TEST(CalcSettings, PlannedArgumentsFollowTheRunLineFormat) {
    // Throttling controls -dross_yes, which vanishes in the second row; the plain -dross after the
    // iteration count stands in each row regardless.
    const std::vector<PlannedCase> cases = {
        {"defaults", [](PlannedCalcSettings&) {}, false,
         "|-dross_yes|-iter|20|-dross|-Tn|-32|-tp_metod|0|-trtp|0"},
        {"throttling off", [](PlannedCalcSettings& s) { s.throttling = false; }, false,
         "|-iter|20|-dross|-Tn|-32|-tp_metod|0|-trtp|0"},
        {"Tn -25.5, method нормы, temperature текущая",
         [](PlannedCalcSettings& s) {
             // Numbers are written as %g does: -25.5 keeps its fraction, while the default prints
             // as -32 without one.
             s.outdoorTemperature = -25.5;
             s.heatLossMethod = 1;
             s.heatLossTemperature = 2;
         },
         false, "|-dross_yes|-iter|20|-dross|-Tn|-25.5|-tp_metod|1|-trtp|2"},
        {"enclosing network and counts",
         [](PlannedCalcSettings& s) {
             // The path goes in without quotes, since it is an argument of its own; the protocol
             // text further down quotes it.
             s.enclosingDatabase = "/data/Магистраль 2.mdb";
             s.networkCounts = true;
         },
         false,
         "|-dross_yes|-iter|20|-dross|-Tn|-32|-tp_metod|0|-trtp|0|-mn|/data/Магистраль 2.mdb|-char_sety"},
        {"specific flows off, all thermal switches on, mixing answered No",
         [](PlannedCalcSettings& s) { s.bySpecificFlows = false; }, false,
         "|-dross_yes|-iter|20|-dross|-Tn|-32|-tp_metod|0|-trtp|0|-tg"},
        {"specific flows off, mixing answered Yes", [](PlannedCalcSettings& s) { s.bySpecificFlows = false; },
         true, "|-dross_yes|-iter|20|-dross|-Tn|-32|-tp_metod|0|-trtp|0|-tg|-save_uf_new"},
        {"specific flows off, gains and losses off, mixing off",
         [](PlannedCalcSettings& s) {
             // With bySpecificFlows off, switched-off gains and losses add their -no_ switches.
             // The mixing flag is off too, so the confirmed answer adds nothing.
             s.bySpecificFlows = false;
             s.heatGains = false;
             s.heatLosses = false;
             s.writeMixingCoefficients = false;
         },
         true, "|-dross_yes|-iter|20|-dross|-Tn|-32|-tp_metod|0|-trtp|0|-tg|-no_teplovyd|-no_teplopoter"},
        {"specific flows on: gains and losses off pass nothing",
         [](PlannedCalcSettings& s) {
             s.heatGains = false;
             s.heatLosses = false;
         },
         true, "|-dross_yes|-iter|20|-dross|-Tn|-32|-tp_metod|0|-trtp|0"},
        {"summer, wind, save_po, contractual load, two sources",
         [](PlannedCalcSettings& s) {
             s.summer = true;
             s.wind = true;
             s.saveToGeneralisedConsumer = true;
             s.contractualLoad = true;
             // Each source adds three arguments, -Tist, its name and its temperature, in the order
             // of the list; 110 prints without a fraction.
             s.sourceTemperatures = {{"Котельная 2", 95.5}, {"ТЭЦ", 110}};
         },
         false,
         "|-dross_yes|-iter|20|-dross|-Tn|-32|-tp_metod|0|-trtp|0|-leto|-veter|-save_po|-is_dop|-Tist|"
         "Котельная "
         "2|95.5|-Tist|ТЭЦ|110"},
    };
    for (const PlannedCase& c : cases) {
        PlannedCalcSettings settings;
        c.change(settings);
        // Joining makes a failure readable as one line, but it cannot tell an argument holding "|"
        // from two arguments, so keep that character out of the inputs.
        EXPECT_EQ(plannedRunArguments(kTarget, settings, c.mixingConfirmed).join('|'), kStart + c.tail)
            << c.state;
    }
}

// The question depends on the same two fields that let -save_uf_new through in the table above:
// bySpecificFlows must be off and writeMixingCoefficients on.
TEST(CalcSettings, MixingQuestionOnlyWhenTheOptionCanBePassed) {
    PlannedCalcSettings settings;
    EXPECT_FALSE(plannedRunAsksMixing(settings));
    settings.bySpecificFlows = false;
    EXPECT_TRUE(plannedRunAsksMixing(settings));
    settings.writeMixingCoefficients = false;
    EXPECT_FALSE(plannedRunAsksMixing(settings));
}

// Like PlannedCase but without an answer to the mixing question, because actualRunArguments takes
// just the target and the settings.
struct ActualCase {
    const char* state;
    std::function<void(ActualCalcSettings&)> change;
    const char* tail;
};

// "\"%strelk\" \"%s\" -f \"%s\" %s -iter 20 -Tn %g -GWS %d -GWS2 %d" and its switches.
TEST(CalcSettings, ActualArgumentsFollowTheRunLineFormat) {
    // The default consumerResistance gives -a and 0 removes it. With bySpecificFlows off the three
    // thermal switches follow, here with -tg last, whereas the planned line puts it first.
    const std::vector<ActualCase> cases = {
        {"defaults (Эквивалентное)", [](ActualCalcSettings&) {}, "|-iter|20|-Tn|-32|-GWS|0|-GWS2|0|-a"},
        {"Детализированное", [](ActualCalcSettings& s) { s.consumerResistance = 0; },
         "|-iter|20|-Tn|-32|-GWS|0|-GWS2|0"},
        {"counts, wind, Tn 3",
         [](ActualCalcSettings& s) {
             // Network counts and wind come before -a, unlike the other optional switches of this
             // table.
             s.networkCounts = true;
             s.wind = true;
             s.outdoorTemperature = 3;
         },
         "|-iter|20|-Tn|3|-GWS|0|-GWS2|0|-char_sety|-veter|-a"},
        {"Settings/ur 0", [](ActualCalcSettings& s) { s.bySpecificFlows = false; },
         "|-iter|20|-Tn|-32|-GWS|0|-GWS2|0|-a|-no_teplovyd|-no_teplopoter|-tg"},
        {"enclosing, save_po, summer, source",
         [](ActualCalcSettings& s) {
             // These switches follow -a, and -save_po comes before -leto here, the reverse of the
             // planned line. The order of the assignments has no influence.
             s.enclosingDatabase = "m.mdb";
             s.saveToGeneralisedConsumer = true;
             s.summer = true;
             s.sourceTemperatures = {{"К-1", 70}};
         },
         "|-iter|20|-Tn|-32|-GWS|0|-GWS2|0|-a|-mn|m.mdb|-save_po|-leto|-Tist|К-1|70"},
    };
    for (const ActualCase& c : cases) {
        ActualCalcSettings settings;
        c.change(settings);
        EXPECT_EQ(actualRunArguments(kTarget, settings).join('|'), kStart + c.tail) << c.state;
    }
}

// The document's place after -f must not stay empty, so a fixed name fills it; the database
// argument is still the real path.
TEST(CalcSettings, DocumentWithoutPathPassesPelta1) {
    const QStringList arguments =
        actualRunArguments({QStringLiteral("/tmp/x.mdb"), QString()}, ActualCalcSettings{});
    EXPECT_EQ(arguments.mid(0, 3), (QStringList{"/tmp/x.mdb", "-f", "Pelta1.mdb"}));
}

// Rows count from 1, and row r stands for hour (19 + r) % 24: row 1 gives 20, row 5 gives 0 and
// row 24 gives 43 - 24 = 19. Hours below ten have no leading zero.
TEST(CalcSettings, DeviationHoursRunFromTwentyToNineteen) {
    QStringList labels;
    for (int row = 1; row <= 24; ++row)
        labels << deviationHourLabel(row);
    EXPECT_EQ(labels.join(' '), "20:00 21:00 22:00 23:00 0:00 1:00 2:00 3:00 4:00 5:00 6:00 7:00 8:00 9:00 "
                                "10:00 11:00 12:00 13:00 14:00 15:00 16:00 17:00 18:00 19:00");
}

// "\"%strelk\" \"%s\" -f \"%s\" %s -Tn %g -time \"%s\" -path_baza \"%s\"" with " -dross ", " -tg" ..., "
// -veter -veter1 %g " and " -no_current ".
TEST(CalcSettings, DeviationSeriesLines) {
    DeviationSettings settings;
    settings.day = QDate(2026, 1, 14);
    // A different value for each hour shows which element a line took: hour 0 has -10 and hour 23
    // has -10 - 11.5 = -21.5.
    for (int hour = 0; hour < 24; ++hour)
        settings.hourlyTemperatures[hour] = -10 - hour * 0.5;
    settings.wind = true;
    settings.firstShiftWind = 3.5;
    settings.secondShiftWind = 6;
    const QString baza = QStringLiteral("/data/отклонения.mdb");
    // The last argument is the moment taken as now. It lies after the last hour, 15 January 19:00,
    // so the series is not cut short.
    const auto lines =
        deviationSeriesArguments(kTarget, settings, baza, QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(
        lines[0].join('|'),
        kStart +
            "|-Tn|-10|-time|2026-01-14 20:00:00|-path_baza|/data/отклонения.mdb|-dross|-veter|-veter1|3.5|"
            "-no_current");
    EXPECT_EQ(lines[4].at(6), "2026-01-15 0:00:00");
    // Line i stands for hour (20 + i) % 24, so 11 gives 7:00 and 12 gives 8:00, where the wind
    // value changes. The closing "|" keeps 6 from matching a longer number such as 6.5.
    EXPECT_EQ(lines[11].join('|').contains("-veter1|3.5|"), true); // 7:00, first shift
    EXPECT_EQ(lines[12].join('|').contains("-veter1|6|"), true);   // 8:00, second shift
    EXPECT_EQ(lines[23].at(4), "-21.5");
    EXPECT_EQ(lines[23].at(6), "2026-01-15 19:00:00");

    // The same settings are changed rather than built anew, so the day and temperatures stay. The
    // actual regime drops -dross, and wind off drops -veter, -veter1 and its value.
    settings.regime = DeviationRegime::Actual;
    settings.wind = false;
    settings.bySpecificFlows = false;
    settings.heatGains = false;
    const auto actual =
        deviationSeriesArguments(kTarget, settings, baza, QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    // Nine arguments are skipped: the three leading ones and the pairs of -Tn, -time and
    // -path_baza. What is left are the switches alone.
    EXPECT_EQ(actual[0].mid(9).join('|'), "-tg|-no_teplovyd|-no_current");
}

TEST(CalcSettings, DeviationSeriesStopsAfterTheFirstHourLaterThanNow) {
    DeviationSettings settings;
    // Both calls below pass their own now on this day, so the real clock plays no part.
    settings.day = QDate(2026, 1, 14);
    // Now 22:30: 20:00, 21:00, 22:00 are written; the cursor after 22:00 is 23:00, later than now.
    EXPECT_EQ(deviationSeriesArguments(kTarget, settings, {}, QDateTime(settings.day, QTime(22, 30))).size(),
              3u);
    // A day in the future still has its first line.
    EXPECT_EQ(deviationSeriesArguments(kTarget, settings, {}, QDateTime(settings.day, QTime(10, 0))).size(),
              1u);
}

// A single moment takes its wind by the hour as a series line does: 7:05:09 still has the first
// value and 8:00 has the second. Minutes and seconds are kept, with two digits each.
TEST(CalcSettings, DeviationMomentUsesTheShiftOfItsHour) {
    DeviationSettings settings;
    settings.wind = true;
    settings.firstShiftWind = 1;
    settings.secondShiftWind = 2;
    const QStringList night =
        deviationMomentArguments(kTarget, settings, {}, QDateTime(QDate(2026, 3, 5), QTime(7, 5, 9)), -3.25);
    EXPECT_EQ(night.mid(3).join('|'),
              "-Tn|-3.25|-time|2026-03-05 7:05:09|-path_baza||-dross|-veter|-veter1|1");
    const QStringList day =
        deviationMomentArguments(kTarget, settings, {}, QDateTime(QDate(2026, 3, 5), QTime(8, 0)), 0);
    // Unlike a series line, this one has no closing -no_current, so the wind speed is the last
    // argument.
    EXPECT_EQ(day.last(), "2");
}

// The protocol's text of each run: blanks and quotes as the line formats give them.
TEST(CalcSettings, RunTextsKeepTheBlanksOfTheLineFormats) {
    // The folder ends with a slash, and the text puts the program name directly behind it.
    const QString folder = QStringLiteral("/opt/pelta/");
    // Ends with one blank. An omitted switch still leaves the blank that followed it, so with
    // -dross_yes off the next part opens with another and two blanks stand before -iter.
    const QString start =
        QStringLiteral("\"/opt/pelta/trelk\" \"/data/сети/Сеть 1.mdb\" -f \"/data/сети/Сеть 1.mdb\" ");
    struct TextCase {
        const char* state;
        QString text;
        QString expected;
    };
    PlannedCalcSettings planned;
    PlannedCalcSettings plannedOff;
    plannedOff.throttling = false;
    // Needs bySpecificFlows off for the two -no_ switches to appear, and is used with a confirmed
    // mixing answer, which adds -save_uf_new at the end.
    PlannedCalcSettings thermal;
    thermal.bySpecificFlows = false;
    thermal.heatGains = false;
    thermal.heatLosses = false;
    PlannedCalcSettings options;
    options.enclosingDatabase = "/data/М 2.mdb";
    options.summer = true;
    options.wind = true;
    options.saveToGeneralisedConsumer = true;
    options.contractualLoad = true;
    options.outdoorTemperature = -25.5;
    ActualCalcSettings actual;
    ActualCalcSettings detailed;
    // Takes -a out of the text. The next assignment alone brings -no_teplovyd, -no_teplopoter and
    // -tg, with no separate gain or loss flag changed.
    detailed.consumerResistance = 0;
    detailed.bySpecificFlows = false;
    DeviationSettings deviation;
    deviation.wind = true;
    deviation.firstShiftWind = 3.5;
    const QDateTime hour(QDate(2026, 1, 14), QTime(20, 0));
    // The texts are produced while this table is being built, so a change to a settings object
    // after this point would have no effect on them.
    const std::vector<TextCase> cases = {
        {"planned, -dross_yes on", plannedRunText(folder, kTarget, planned, false),
         start + "-dross_yes  -iter 20 -dross -Tn -32 -tp_metod 0 -trtp 0"},
        {"planned, -dross_yes off", plannedRunText(folder, kTarget, plannedOff, false),
         start + " -iter 20 -dross -Tn -32 -tp_metod 0 -trtp 0"},
        {"planned, thermal switches off", plannedRunText(folder, kTarget, thermal, true),
         start + "-dross_yes  -iter 20 -dross -Tn -32 -tp_metod 0 -trtp 0 -tg -no_teplovyd -no_teplopoter "
                 "-save_uf_new"},
        {"planned, -mn -leto -veter -save_po -is_dop", plannedRunText(folder, kTarget, options, false),
         start +
             "-dross_yes  -iter 20 -dross -Tn -25.5 -tp_metod 0 -trtp 0 -mn \"/data/М 2.mdb\" -leto -veter "
             "-save_po -is_dop"},
        {"actual, Эквивалентное", actualRunText(folder, kTarget, actual),
         start + " -iter 20 -Tn -32 -GWS 0 -GWS2 0 -a"},
        {"actual, Детализированное, ur 0", actualRunText(folder, kTarget, detailed),
         start + " -iter 20 -Tn -32 -GWS 0 -GWS2 0 -no_teplovyd -no_teplopoter -tg"},
        {"document without a path", actualRunText(folder, {QStringLiteral("/tmp/x.mdb"), QString()}, actual),
         "\"/opt/pelta/trelk\" \"/tmp/x.mdb\" -f \"Pelta1.mdb\"  -iter 20 -Tn -32 -GWS 0 -GWS2 0 -a"},
        {"deviations, series hour 0",
         deviationRunText(folder, kTarget, deviation, QStringLiteral("/b.mdb"), {hour, -10, 0}, true),
         start + " -Tn -10 -time \"2026-01-14 20:00:00\" -path_baza \"/b.mdb\" -dross  -veter -veter1 3.5  "
                 "-no_current "},
    };
    // As std::string a mismatch prints as plain text, which lets a missing or doubled blank be
    // seen in the message.
    for (const TextCase& c : cases)
        EXPECT_EQ(c.text.toStdString(), c.expected.toStdString()) << c.state;
    // The flag chooses between the wording for a whole series, with its 24 hours, and the one for
    // a single calculation.
    EXPECT_EQ(deviationClosingEcho(true), "Анализирующий расчет за 24 часа закончен");
    EXPECT_EQ(deviationClosingEcho(false), "Анализирующий расчет закончен");
}

// The night the clocks go back (Europe/Berlin, 25 October 2026, 3:00 CEST
// becomes 2:00 CET): 2:00 would be written twice; it is written once and said.
TEST(CalcSettings, DeviationSeriesWritesTheRepeatedHourOnce) {
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore below relies on that difference.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library reads TZ again at this call; without it local times could still follow the old
    // zone.
    tzset();
    DeviationSettings settings;
    settings.day = QDate(2026, 10, 24);
    // Each temperature equals its row's index, so a line's value tells which row it came from.
    for (int hour = 0; hour < 24; ++hour)
        settings.hourlyTemperatures[hour] = hour;
    QStringList repeated;
    const auto lines = deviationSeriesArguments(kTarget, settings, {},
                                                QDateTime(QDate(2026, 11, 1), QTime(0, 0)), &repeated);
    // The zone is put back before the first ASSERT, because a failing ASSERT leaves the function
    // at once and later tests would then run in Berlin time.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    // 24 absolute hours from 20:00 CEST end at 18:00 CET: 23 distinct texts.
    ASSERT_EQ(lines.size(), 23u);
    QSet<QString> texts;
    for (const QStringList& line : lines)
        texts.insert(line.at(6));
    // As many distinct times as lines means that no hour was written twice.
    EXPECT_EQ(texts.size(), 23);
    EXPECT_EQ(repeated, QStringList{"2026-10-25 2:00:00"});
    EXPECT_EQ(lines[6].at(6), "2026-10-25 2:00:00");
    EXPECT_EQ(lines[6].at(4), "6"); // the first 2:00 keeps row 7's temperature
    // The row with index 7 is the second 2:00 and is dropped. The line at index 7 therefore holds
    // 3:00 with temperature 8, and from here on a line's index is one below its row's.
    EXPECT_EQ(lines[7].at(6), "2026-10-25 3:00:00");
    EXPECT_EQ(lines[7].at(4), "8");
    EXPECT_EQ(lines.back().at(6), "2026-10-25 18:00:00");
}

// An empty result keeps a missing or unreadable value apart from a real reading of 0 degrees.
// fetchHourlyTemperatures, tested below, gives 0 for such a value instead.
TEST(CalcSettings, AnArchivedTemperatureMustBeANumber) {
    EXPECT_EQ(archivedTemperature("-12.50"), -12.5);
    EXPECT_EQ(archivedTemperature("0"), 0.0);
    EXPECT_EQ(archivedTemperature(""), std::nullopt);
    EXPECT_EQ(archivedTemperature("нет"), std::nullopt);
    EXPECT_TRUE(
        missingTemperatureMessage("parametri\\temp_vozdyha2", QDateTime(QDate(2026, 3, 5), QTime(7, 0)))
            .contains("parametri\\temp_vozdyha2"));
}

// gtest builds a new fixture for each test, so entries written by one test are not seen by the
// next.
class CalcSettingsProfile : public ::testing::Test {
protected:
    // Must be declared before the profile: members are initialised in this order, and the
    // profile's path is taken from the folder. On destruction the profile goes first.
    fs::TempFolder folder{"pelta-calc-settings"};
    profile::Profile profile = profile::Profile::atFile((folder.path() / "pelta.ini").string());
};

// The profile has no entries yet, so the values checked here come from the fallbacks of the read
// functions.
TEST_F(CalcSettingsProfile, DefaultsWithoutEntries) {
    const PlannedCalcSettings planned = readPlannedSettings(profile);
    EXPECT_EQ(planned.outdoorTemperature, -32.0);
    EXPECT_TRUE(planned.throttling && planned.heatLosses && planned.heatGains && planned.bySpecificFlows &&
                planned.writeMixingCoefficients);
    EXPECT_FALSE(planned.networkCounts || planned.wind || planned.summer ||
                 planned.saveToGeneralisedConsumer || planned.contractualLoad ||
                 planned.contractualLoadAllowed);
    EXPECT_EQ(planned.iterationLimit, 20);
    EXPECT_TRUE(planned.enclosingDatabase.empty());
    const ActualCalcSettings actual = readActualSettings(profile);
    // The value that adds -a to the arguments of an actual run.
    EXPECT_EQ(actual.consumerResistance, 1);
    const DeviationSettings deviation = readDeviationSettings(profile);
    EXPECT_EQ(deviation.regime, DeviationRegime::Planned);
    EXPECT_TRUE(deviation.bySpecificFlows && deviation.heatLosses && deviation.heatGains);
    EXPECT_FALSE(deviation.showResult);
}

TEST_F(CalcSettingsProfile, PlannedRoundTripKeepsAllButTheOneRunSwitches) {
    PlannedCalcSettings written;
    // The values differ from the defaults, so a field that was not written or read would come back
    // changed and show up in the comparison below.
    written.outdoorTemperature = -27.25;
    written.networkCounts = true;
    written.throttling = false;
    written.heatLosses = false;
    written.heatGains = false;
    written.bySpecificFlows = false;
    written.wind = true;
    written.summer = true;
    written.enclosingDatabase = "/data/Магистраль.mdb";
    written.saveToGeneralisedConsumer = true;
    written.writeMixingCoefficients = false;
    written.heatLossMethod = 2;
    written.heatLossTemperature = 1;
    written.contractualLoad = true;
    written.iterationLimit = 7;
    written.sourceTemperatures = {{"ТЭЦ", 100}};
    writePlannedSettings(profile, written);
    // Brings the entries to the file before a second Profile opens it; otherwise the new object
    // might not see them.
    profile.sync();
    profile::Profile reopened = profile::Profile::atFile(profile.fileName());
    // Checks the stored text itself, which a round trip alone would not show.
    EXPECT_EQ(reopened.getString("Settings", "Tn"), "-27.25");
    const PlannedCalcSettings read = readPlannedSettings(reopened);
    EXPECT_EQ(read.outdoorTemperature, -27.25);
    // Compares the argument lists instead of the single fields. The expected side is a copy of
    // what was written with the one-run fields set back.
    EXPECT_EQ(plannedRunArguments(kTarget, read, true).join('|'), plannedRunArguments(
                                                                      kTarget,
                                                                      [&] {
                                                                          PlannedCalcSettings expected =
                                                                              written;
                                                                          expected.contractualLoad = false;
                                                                          // The limit of 7 is not kept, so the settings read
                                                                          // again have the default of 20.
                                                                          expected.iterationLimit = 20;
                                                                          expected.sourceTemperatures.clear();
                                                                          return expected;
                                                                      }(),
                                                                      true)
                                                                      .join('|'));
    EXPECT_FALSE(read.contractualLoad);
    EXPECT_TRUE(read.sourceTemperatures.empty());
}

TEST_F(CalcSettingsProfile, ActualRoundTripResetsHotWaterLoads) {
    // Puts loads other than 0 into the profile first, to show that reading ignores them.
    profile.writeInt("Settings", "GWS", 3);
    profile.writeInt("Settings", "GWS2", 2);
    ActualCalcSettings written = readActualSettings(profile);
    EXPECT_EQ(written.closedHotWaterLoad, 0);
    EXPECT_EQ(written.openHotWaterLoad, 0);
    written.outdoorTemperature = 4.5;
    written.consumerResistance = 0;
    written.summer = true;
    written.wind = true;
    written.enclosingDatabase = "x.mdb";
    written.saveToGeneralisedConsumer = true;
    written.networkCounts = true;
    writeActualSettings(profile, written);
    // The fallback of -1 tells a stored 0 from a missing entry; the 3 and 2 from above have been
    // overwritten.
    EXPECT_EQ(profile.getInt("Settings", "GWS", -1), 0);
    EXPECT_EQ(profile.getInt("Settings", "GWS2", -1), 0);
    // The actual run keeps its summer switch under a key of its own, so saving it leaves the
    // planned run's "leto" alone.
    EXPECT_EQ(profile.getInt("Settings", "leto2", -1), 1);
    EXPECT_FALSE(profile.contains("Settings", "leto"));
    const ActualCalcSettings read = readActualSettings(profile);
    EXPECT_EQ(actualRunArguments(kTarget, read).join('|'), actualRunArguments(kTarget, written).join('|'));
}

// Reads as atof does: leading blanks are skipped, the number ends at the first character that does
// not fit, and a text without a number gives 0. So "-12.5abc" gives -12.5.
TEST_F(CalcSettingsProfile, TemperatureTextReadsItsLeadingNumber) {
    for (const auto& [text, value] : std::vector<std::pair<std::string, double>>{
             {"-32", -32}, {"-12.5abc", -12.5}, {"abc", 0}, {"", 0}, {"  7", 7}}) {
        profile.writeString("Settings", "Tn", text);
        EXPECT_EQ(readPlannedSettings(profile).outdoorTemperature, value) << text;
    }
    // The short form is expected, not the long binary fraction that 0.1 has as a double.
    EXPECT_EQ(outdoorTemperatureText(-0.1), "-0.1");
}

TEST_F(CalcSettingsProfile, DeviationRoundTripAndShowResultApart) {
    DeviationSettings written;
    written.regime = DeviationRegime::Actual;
    written.bySpecificFlows = false;
    written.heatLosses = false;
    written.heatGains = true;
    written.showResult = true;
    writeDeviationSettings(profile, written);
    // writeDeviationSettings leaves showResult out although it is set above; the entry appears
    // through writeShowResult alone.
    EXPECT_FALSE(profile.contains("Settings", "rezultat"));
    DeviationSettings read = readDeviationSettings(profile);
    EXPECT_EQ(read.regime, DeviationRegime::Actual);
    EXPECT_FALSE(read.bySpecificFlows);
    EXPECT_FALSE(read.heatLosses);
    EXPECT_TRUE(read.heatGains);
    writeShowResult(profile, true);
    EXPECT_TRUE(readDeviationSettings(profile).showResult);
}

TEST(ProcessArchiveTest, HourlyTemperaturesFromTwentyOClock) {
    fs::TempFolder folder("pelta-archive");
    const QDate day(2026, 1, 14);
    {
        // The inner block ends the writer's life before the archive is opened for reading.
        archive::ArchiveWriter writer(folder.path() / "проект.db");
        // The ".5" is appended as text, so hour 0 gives "-5.5", not -4.5, and hour 23 gives
        // "-28.5". Hour 5 holds a word instead of a number, to exercise the conversion to 0.
        for (int hour = 0; hour < 24; ++hour)
            writer.add("parametri\\temp_vozdyha2",
                       QDateTime(day, QTime(20, 0)).addSecs(3600 * hour).toSecsSinceEpoch(),
                       hour == 5 ? "нет" : std::to_string(-5 - hour) + ".5",
                       hour == 5 ? archive::ValueType::Text : archive::ValueType::Real);
        writer.add("x' OR '1'='1", QDateTime(day, QTime(20, 0)).toSecsSinceEpoch(), "99");
        // The rows are committed before the reader below opens the file.
        writer.commit();
    }
    archive::ProcessArchive archive;
    ASSERT_TRUE(archive.Open(folder.path().string(), "проект.db")) << archive.openError();
    const std::vector<double> temperatures =
        fetchHourlyTemperatures(archive, day, "parametri\\temp_vozdyha2");
    ASSERT_EQ(temperatures.size(), 24u);
    EXPECT_EQ(temperatures[0], -5.5);
    EXPECT_EQ(temperatures[5], 0.0); // not a number
    EXPECT_EQ(temperatures[23], -28.5);
    // A tag is a bound value: a quoted text finds only its own row.
    const std::int64_t first = QDateTime(day, QTime(20, 0)).toSecsSinceEpoch();
    // The value was added as "99" and comes back with two decimals; a tag without a row gives an
    // empty text.
    EXPECT_EQ(archive.ReadTagValues(first, "x' OR '1'='1"), "99.00");
    EXPECT_EQ(archive.ReadTagValues(first, "x"), "");
}

// Covers three ways to have no archive: a file that is absent, both entries empty, and a folder
// without a project name. The overload taking a profile finds the archive through these entries.
TEST(ProcessArchiveTest, MissingArchiveSaysSo) {
    fs::TempFolder folder("pelta-archive");
    profile::Profile profile = profile::Profile::atFile((folder.path() / "pelta.ini").string());
    for (const auto& [server, project] : std::vector<std::pair<std::string, std::string>>{
             {folder.path().string(), "нет.db"}, {"", ""}, {folder.path().string(), ""}}) {
        profile.writeString("Settings", "server", server);
        profile.writeString("Settings", "project", project);
        try {
            fetchHourlyTemperatures(profile, QDate(2026, 1, 14));
            // Reached when nothing was thrown. ADD_FAILURE records the failure and lets the loop
            // go on to the remaining pairs.
            ADD_FAILURE() << "opened " << server << "/" << project;
        } catch (const ArchiveError& e) {
            // Only the common beginning of the message is checked, so its details may differ
            // between the cases.
            EXPECT_NE(std::string(e.what()).find("Архив не"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace pelta::app

namespace pelta::app {
namespace {

TEST(CalcSettings, AutomatedSubstationQuestionOnlyWithThrottlingAndAMark) {
    fs::TempFolder folder("pelta-automation");
    const std::string path = (folder.path() / "s.mdb").string();
    dao::Database::createDatabase(path);
    // Declared before the database that is built on it, and so destroyed after it.
    dao::Workspace workspace;
    dao::Database scheme(workspace);
    scheme.open(path);
    PlannedCalcSettings settings;
    EXPECT_FALSE(plannedRunAsksAutomation(settings, scheme)); // no consumer table
    scheme.execute("CREATE TABLE [Потребитель реальный] ([kod] TEXT(5), [pr_avtomat] TEXT(1))");
    // A blank in pr_avtomat is no mark, so a table with just this row does not raise the question.
    scheme.execute("INSERT INTO [Потребитель реальный] VALUES ('1', ' ')");
    EXPECT_FALSE(plannedRunAsksAutomation(settings, scheme));
    scheme.execute("INSERT INTO [Потребитель реальный] VALUES ('2', 'А')");
    // One marked row is enough, even beside an unmarked one.
    EXPECT_TRUE(plannedRunAsksAutomation(settings, scheme));
    // The mark is still in the table, so the answer now turns on throttling alone.
    settings.throttling = false;
    EXPECT_FALSE(plannedRunAsksAutomation(settings, scheme));
}

} // namespace
} // namespace pelta::app

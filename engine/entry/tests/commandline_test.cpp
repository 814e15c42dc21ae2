/*
 * Checks how a list of arguments becomes engine options, a scan result and the text echoed at the
 * start of a run. The tests hand their arguments to one helper, which scans them into fresh
 * options, echoes the settings if the scan ran to its end, and returns all three for comparison.
 * Many checks therefore rest on the defaults: an option that was not read leaves its default in
 * place. Bad values end in two ways: text that is no number mostly keeps the earlier setting,
 * while a number outside the accepted range stops the scan.
 */
#include "engine/entry/commandline.h"
#include "engine/run/engineoptions.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

using namespace pelta::engine;

namespace {

// Holds the outcome by value, so a test can go on reading it after the helper's stream is gone.
struct Scanned {
    EngineOptions options;
    CommandLineScan scan;
    std::string echo; // what the scan and the start-up echo printed
};

// Takes the list by copy because the program name goes in front of it: {"a.mdb"} is scanned as
// {"trelk", "a.mdb"}. Test lists therefore begin with the database.
Scanned scan(std::vector<std::string> args) {
    args.insert(args.begin(), "trelk");
    Scanned s;
    std::ostringstream out;
    s.scan = scanCommandLine(args, s.options, out);
    // A stopped scan skips the settings echo, so its text holds just what the scan itself printed.
    // The tests of refused and missing values rely on this when they expect no text at all.
    if (s.scan.complete)
        echoRunSettings(s.options, out);
    s.echo = out.str();
    return s;
}

// Heads the line with the processed file's name. Measured time and hot-water load are echoed
// before it, season and resistance modes after the name, so the place of this text in an expected
// string also checks the order.
const std::string kHead = "Обрабатывается файл\n";

} // namespace

// Gives nothing but the database, so the fields show their starting values. A month of -1 is no
// calendar month and can be told from a given one; a wind speed of 0 cannot, since -veter1 accepts
// 0 as well.
TEST(CommandLine, DefaultsOfEveryOption) {
    const EngineOptions o = scan({"a.mdb"}).options;
    EXPECT_EQ(o.fixedResistance, 0);
    EXPECT_EQ(o.closedSystemMark, 0);
    EXPECT_EQ(o.openSystemMark, 0);
    // Starts at 1, unlike the mode flags around it: -dross clears this field instead of setting
    // it.
    EXPECT_EQ(o.regimeFlag, 1);
    EXPECT_EQ(o.drossYes, 0);
    EXPECT_EQ(o.thermalDross, 0);
    EXPECT_EQ(o.seasonCode, 0);
    EXPECT_FALSE(o.measuredTime.has_value());
    EXPECT_EQ(o.tpMetod, 0);
    EXPECT_DOUBLE_EQ(o.outdoorTemperature, -32.0);
    EXPECT_DOUBLE_EQ(o.eps, 0.001);
    EXPECT_EQ(o.month, -1);
    EXPECT_EQ(o.dhwLoadMode, kDhwDesign);
    EXPECT_EQ(o.trtp, 0);
    EXPECT_EQ(o.dhwShareCode, 0);
    EXPECT_EQ(o.iterationLimit, 20);
    EXPECT_TRUE(o.enclosingNetworkPath.empty());
    EXPECT_FALSE(o.heatLossSource.has_value());
    EXPECT_DOUBLE_EQ(o.windSpeed, 0.0);
    EXPECT_TRUE(o.sourceTemperatureMap.empty());
    EXPECT_EQ(o.processedFileName, "a.mdb");
}

TEST(CommandLine, FlagOptionsCaseInsensitiveWithDashOrSlash) {
    struct Case {
        const char* option;
        // A pointer to member lets one loop check a different field per row; it fits int fields,
        // so an option stored in another type needs a check of its own.
        int EngineOptions::*field;
        int expected;
    };
    // Prefix and letter case vary from row to row on purpose. /DROSS is the row that expects 0,
    // because its field is 1 by default and a 1 would not show that the option was read.
    const Case cases[] = {
        {"-A", &EngineOptions::fixedResistance, 1},
        {"/DROSS", &EngineOptions::regimeFlag, 0},
        {"-Dross_Yes", &EngineOptions::drossYes, 1},
        {"/tg", &EngineOptions::thermalDross, 1},
        {"-CHAR_SETY", &EngineOptions::printElementCounts, 1},
        {"-no_teplovyd", &EngineOptions::noInternalHeatGains, 1},
        {"/No_Teplopoter", &EngineOptions::noHeatLossStep, 1},
        {"-veter", &EngineOptions::useWind, 1},
        {"-SAVE_PO", &EngineOptions::saveToEnclosing, 1},
        {"/leto", &EngineOptions::seasonCode, 1},
        {"-no_current", &EngineOptions::noCurrent, 1},
        {"-save_uf_new", &EngineOptions::saveMixingCoefficients, 1},
        {"-IS_DOP", &EngineOptions::useContractualLoads, 1},
        {"-fakt", &EngineOptions::fakt, 1},
        {"-soff", &EngineOptions::closedSystemMark, 1},
        {"/SON", &EngineOptions::openSystemMark, 1},
        {"-password_stdin", &EngineOptions::passwordOnStandardInput, 1},
    };
    // A separate scan per row keeps one flag from hiding the effect of another.
    for (const Case& c : cases) {
        const EngineOptions o = scan({"a.mdb", c.option}).options;
        EXPECT_EQ(o.*(c.field), c.expected) << c.option;
    }
}

TEST(CommandLine, ValueOptions) {
    EXPECT_DOUBLE_EQ(scan({"a.mdb", "/tn", "-25"}).options.outdoorTemperature, -25.0);
    EXPECT_DOUBLE_EQ(scan({"a.mdb", "-Tn", "-25"}).options.outdoorTemperature, -25.0);
    EXPECT_DOUBLE_EQ(scan({"a.mdb", "-EPS", "1e-5"}).options.eps, 1e-5);
    EXPECT_EQ(scan({"a.mdb", "-iter", "7"}).options.iterationLimit, 7);
    // Zero can only be the default here, as -threads 0 is refused.
    EXPECT_EQ(scan({"a.mdb"}).options.threads, 0); // the processors the process may use
    EXPECT_EQ(scan({"a.mdb", "-threads", "4"}).options.threads, 4);
    EXPECT_EQ(scan({"a.mdb", "/THREADS", "1"}).options.threads, 1);
    // The upper edge: 1025 is refused.
    EXPECT_EQ(scan({"a.mdb", "-threads", "1024"}).options.threads, 1024);
    EXPECT_EQ(scan({"a.mdb", "-tp_metod", "2"}).options.tpMetod, 2);
    EXPECT_EQ(scan({"a.mdb", "-trtp", "1"}).options.trtp, 1);
    EXPECT_EQ(scan({"a.mdb", "-GWS2", "2"}).options.dhwShareCode, 2);
    EXPECT_EQ(scan({"a.mdb", "-month", "11"}).options.month, 11);
    EXPECT_DOUBLE_EQ(scan({"a.mdb", "-veter1", "3.5"}).options.windSpeed, 3.5);
    EXPECT_EQ(scan({"a.mdb", "-mn", "/x/big.mdb"}).options.enclosingNetworkPath, "/x/big.mdb");
    EXPECT_EQ(scan({"a.mdb", "-poteri", "ТЭЦ-1"}).options.heatLossSource, "ТЭЦ-1");
    // The leading number counts and the rest is dropped, so "1x" is season 1. By the same reading
    // "2x" is 2, which is out of range and refused.
    EXPECT_EQ(scan({"a.mdb", "-sezon", "1x"}).options.seasonCode, 1);
    // -sezon differs from the other numeric options: text without a number sets 0 and so undoes
    // the earlier -leto, rather than keeping its 1.
    EXPECT_EQ(scan({"a.mdb", "-leto", "-sezon", "x"}).options.seasonCode, 0);
    EXPECT_EQ(scan({"a.mdb", "-leto", "-sezon", "0"}).options.seasonCode, 0);
    // A value taken by its option is never the processed-file name.
    EXPECT_EQ(scan({"a.mdb", "-f", "doc.mdb"}).options.processedFileName, "a.mdb");
    EXPECT_EQ(scan({"a.mdb", "-f", "doc.mdb"}).options.fPath, "doc.mdb");
}

// The setting kept is the last one that parsed, not the default: after -10, an unreadable -Tn
// leaves -10 and not -32. -threads does not follow this rule and refuses such text.
TEST(CommandLine, ValueThatDoesNotParseKeepsTheEarlierSetting) {
    EXPECT_DOUBLE_EQ(scan({"a.mdb", "-Tn", "холодно"}).options.outdoorTemperature, -32.0);
    EXPECT_DOUBLE_EQ(scan({"a.mdb", "-Tn", "-10", "-Tn", "x"}).options.outdoorTemperature, -10.0);
    EXPECT_EQ(scan({"a.mdb", "-iter", ""}).options.iterationLimit, 20);
}

// An unreadable temperature takes that of the previous -Tist, whichever source it was for. Traced:
// К1 gets 95, К2 with "x" takes 95, К1 is overwritten with 110, and К3 with "y" takes 110.
TEST(CommandLine, SourceTemperatures) {
    const EngineOptions o =
        scan({"a.mdb", "-Tist", "К1", "95", "-Tist", "К2", "x", "-Tist", "К1", "110", "-Tist", "К3", "y"})
            .options;
    // Four options leave three entries because К1 is given twice. The assertion ends the test here
    // on a wrong count, before the lookups below, which throw on a missing key.
    ASSERT_EQ(o.sourceTemperatureMap.size(), 3u);
    EXPECT_DOUBLE_EQ(o.sourceTemperatureMap.at("К1"), 110.0);
    EXPECT_DOUBLE_EQ(o.sourceTemperatureMap.at("К2"), 95.0); // previous -Tist on the line
    EXPECT_DOUBLE_EQ(o.sourceTemperatureMap.at("К3"), 110.0);
    // With no earlier -Tist to take from, -300 is stored, a value below absolute zero that cannot
    // be mistaken for a real temperature.
    EXPECT_DOUBLE_EQ(scan({"a.mdb", "-Tist", "К1", "x"}).options.sourceTemperatureMap.at("К1"), -300.0);

    // The second argument is the fallback for a source that has no entry; К1 has one, so 70 is not
    // used.
    EXPECT_DOUBLE_EQ(o.sourceTemperature("К1", 70.0), 110.0);
    EXPECT_DOUBLE_EQ(o.sourceTemperature("к1", 70.0), 70.0); // codes compare byte-wise
}

// The codes 0 and 4 change places on storing, while 1 to 3 stay as given. Code that reads the
// stored mode must therefore not compare it with the number typed: "0" is held as 4. The row with
// "x" keeps the default, which is also 4, and still echoes a load line, although a run without
// -gws echoes none.
TEST(CommandLine, HotWaterModeIsStoredSwappedAndEchoed) {
    struct Case {
        const char* given;
        int stored;
        const char* echo;
    };
    const Case cases[] = {
        {"0", 4, "Нагрузка ГВС - расчетная\n"},    {"1", 1, "Нагрузка ГВС - средненедельная\n"},
        {"2", 2, "Нагрузка ГВС - максимальная\n"}, {"3", 3, "Нагрузка ГВС - балансовая\n"},
        {"4", 0, "Нагрузка ГВС - не учитывать\n"}, {"x", 4, "Нагрузка ГВС - расчетная\n"},
    };
    for (const Case& c : cases) {
        const Scanned s = scan({"a.mdb", "-gws", c.given});
        EXPECT_EQ(s.options.dhwLoadMode, c.stored) << c.given;
        EXPECT_EQ(s.echo, std::string(c.echo) + kHead + "a.mdb\n") << c.given;
    }
    // A second -GWS that does not parse keeps the first one's mode.
    EXPECT_EQ(scan({"a.mdb", "-GWS", "4", "-GWS", "?"}).options.dhwLoadMode, 0);
}

// Covers how the modes override one another. -s stands for -soff and -son together; -a beats both;
// -dross cancels -a whichever comes first. So "-a /dross -soff" ends with fixed resistance 0 and
// the closed-system line still echoed.
TEST(CommandLine, EchoOfResistanceAndSeasonModes) {
    struct Case {
        std::vector<std::string> args;
        std::string echoAfterName;
        int fixedResistance;
    };
    const Case cases[] = {
        {{"a.mdb"}, "", 0},
        {{"a.mdb", "-s"},
         "Запись сопротивлений потребителей в открытой системе\n"
         "Запись сопротивлений потребителей в закрытой системе\n",
         0},
        {{"a.mdb", "-soff"}, "Запись сопротивлений потребителей в закрытой системе\n", 0},
        {{"a.mdb", "-son"}, "Запись сопротивлений потребителей в открытой системе\n", 0},
        {{"a.mdb", "-a", "-s"}, "Расчет с фиксированными сопротивлениями\n", 1},
        {{"a.mdb", "-DROSS", "-A"}, "", 0},
        {{"a.mdb", "-a", "/dross", "-soff"}, "Запись сопротивлений потребителей в закрытой системе\n", 0},
        {{"a.mdb", "-leto", "-a"},
         "Летний режим, расчет систем отопления и вентиляции не производится\n"
         "Расчет с фиксированными сопротивлениями\n",
         1},
        {{"a.mdb", "-sezon", "1"}, "Летний режим, расчет систем отопления и вентиляции не производится\n", 0},
    };
    for (const Case& c : cases) {
        const Scanned s = scan(c.args);
        EXPECT_EQ(s.echo, kHead + "a.mdb\n" + c.echoAfterName) << c.args.back();
        EXPECT_EQ(s.options.fixedResistance, c.fixedResistance) << c.args.back();
        // Fixed resistances and the writing of resistances exclude each other, so the marks asked
        // for by -s must be back at 0 once -a stands.
        if (c.fixedResistance) {
            EXPECT_EQ(s.options.closedSystemMark, 0);
            EXPECT_EQ(s.options.openSystemMark, 0);
        }
    }
}

TEST(CommandLine, UnknownOptionsAreIgnoredAndTheirArgumentStandsAlone) {
    // The scan cannot know that an unknown option was meant to have a value, so the path after it
    // is taken as a file name and replaces a.mdb. The last such name wins.
    Scanned s = scan({"a.mdb", "-path_baza", "/data/анализ.mdb"});
    EXPECT_EQ(s.options.processedFileName, "/data/анализ.mdb");
    EXPECT_EQ(s.echo, kHead + "/data/анализ.mdb\n");
    // An argument after an unknown option that looks like an option is one.
    s = scan({"a.mdb", "-bogus", "-leto", "b.mdb", "-x"});
    // -leto follows -bogus directly, so a 1 here shows that the unknown option did not swallow it.
    EXPECT_EQ(s.options.seasonCode, 1);
    EXPECT_EQ(s.options.processedFileName, "b.mdb");
    EXPECT_TRUE(s.scan.complete);
    // A "/" argument that names no option is a path, not an unknown option.
    s = scan({"/home/u/сеть.mdb", "-x", "/tmp/b.mdb", "/LETO"});
    EXPECT_EQ(s.options.processedFileName, "/tmp/b.mdb");
    EXPECT_EQ(s.options.seasonCode, 1);
    EXPECT_EQ(scan({"/home/u/сеть.mdb"}).options.processedFileName, "/home/u/сеть.mdb");
    // Option names match whole: -dro and -drossy are not -dross.
    EXPECT_EQ(scan({"a.mdb", "-dro", "-drossy", "-"}).options.regimeFlag, 1);
}

// The echo is rebuilt from the parsed numbers, not copied from the argument, which is why 08 comes
// back as 8 and 00 as 0.
TEST(CommandLine, MeasuredTime) {
    Scanned s = scan({"a.mdb", "-time", "2015-08-17 10:30:00"});
    EXPECT_EQ(s.echo, "\n2015-8-17 10:30:0\n" + kHead + "a.mdb\n");
    // Must hold before the value is dereferenced below.
    ASSERT_TRUE(s.options.measuredTime.has_value());
    std::tm expected{};
    // Years count from 1900 and months from 0, so 115 and 7 mean August 2015.
    expected.tm_year = 115;
    expected.tm_mon = 7;
    expected.tm_mday = 17;
    expected.tm_hour = 10;
    expected.tm_min = 30;
    // Leaves it to mktime to find out whether daylight saving applies. The expected moment is in
    // local time, so the check holds in whatever time zone the test runs.
    expected.tm_isdst = -1;
    EXPECT_EQ(*s.options.measuredTime, static_cast<std::int64_t>(std::mktime(&expected)));
    // Seconds are echoed as read and truncated in the time.
    s = scan({"a.mdb", "-TIME", "2015-08-17 10:30:12.75"});
    EXPECT_EQ(s.echo, "\n2015-8-17 10:30:12.75\n" + kHead + "a.mdb\n");
    expected.tm_sec = 12;
    // The earlier mktime call wrote its own answer into this field, so it is reset before the
    // structure is used again.
    expected.tm_isdst = -1;
    EXPECT_EQ(*s.options.measuredTime, static_cast<std::int64_t>(std::mktime(&expected)));
    // A text that is not a time sets nothing and echoes nothing.
    s = scan({"a.mdb", "-time", "вчера"});
    EXPECT_FALSE(s.options.measuredTime.has_value());
    EXPECT_EQ(s.echo, kHead + "a.mdb\n");
}

// A number that is not finite or lies outside what its option accepts ends
// the scan as a bad command line; nothing after it is read.
TEST(CommandLine, ValueOutsideItsRangeStopsTheScan) {
    // In these rows the first element is the option and the last the refused value; the loop below
    // depends on that, and -Tist has its source code in between. "nan" and "inf" read as numbers,
    // so they are refused rather than skipped as unreadable text.
    std::vector<std::vector<std::string>> refused = {
        {"-Tn", "nan"},         {"-Tn", "-nan"},        {"-Tn", "inf"},
        {"-Tn", "-inf"},        {"-Tn", "1e308"},       {"-Tn", "-273.15"},
        {"-Tist", "К1", "nan"}, {"-Tist", "К1", "inf"}, {"-Tist", "К1", "1e308"},
        {"-Tist", "К1", "-5"},  {"-eps", "0"},          {"-eps", "-1e-3"},
        {"-eps", "nan"},        {"-eps", "inf"},        {"-iter", "0"},
        {"-iter", "-3"},        {"-month", "0"},        {"-month", "13"},
        {"-GWS", "5"},          {"-GWS", "-1"},         {"-GWS", "7"},
        {"-veter1", "nan"},     {"-veter1", "-2"},      {"/TN", "NaN"},
        {"-threads", "0"},      {"-threads", "-4"},     {"-threads", "1025"},
        {"-threads", "много"},  {"-threads", ""},
    };
    // Codes of a list: season, heat-loss method and temperature, open draw.
    refused.insert(refused.end(), {{"-sezon", "7"},
                                   {"-sezon", "-1"},
                                   {"-sezon", "2x"},
                                   {"-tp_metod", "99999"},
                                   {"-tp_metod", "-1"},
                                   {"-tp_metod", "3"},
                                   {"-trtp", "-5"},
                                   {"-trtp", "3"},
                                   {"-GWS2", "99"},
                                   {"-GWS2", "-1"},
                                   {"-GWS2", "3"}});
    // Moments outside the calendar.
    refused.insert(refused.end(), {{"-time", "-2147483648-1-15 3:0:0"},
                                   {"-time", "2015-13-1 0:0:0"},
                                   {"-time", "2015-1-1 24:0:0"},
                                   {"-time", "2015-1-1 0:0:nan"}});
    // Copied because the row is extended: {"-Tn", "nan"} is scanned as {"a.mdb", "-Tn", "nan",
    // "-leto"}.
    for (std::vector<std::string> args : refused) {
        // Option and value are picked out before the additions, which change both ends of the
        // list.
        const std::string option = args.front();
        const std::string value = args.back();
        args.insert(args.begin(), "a.mdb");
        // A probe behind the bad value: if the scan read on, the season would become 1.
        args.push_back("-leto");
        const Scanned s = scan(args);
        EXPECT_FALSE(s.scan.complete) << option << " " << value;
        // The option is reported as typed, so "/TN" keeps its slash and capitals.
        EXPECT_EQ(s.scan.refusedOption, option);
        EXPECT_EQ(s.scan.refusedValue, value);
        // For the -sezon rows this also shows that the refused code was not stored.
        EXPECT_EQ(s.options.seasonCode, 0) << "read past " << option;
        EXPECT_EQ(s.echo, "") << option;
    }
    // The edges of each range are values like any other.
    const Scanned edges = scan({"a.mdb",     "-Tn",  "-100",  "-iter", "1",     "-month", "12",      "-eps",
                                "1e-12",     "-GWS", "4",     "-Tist", "К1",    "150",    "-veter1", "0",
                                "-tp_metod", "2",    "-trtp", "2",     "-GWS2", "2",      "-sezon",  "1"});
    // All the edge values stand on one line, so a single refusal would make the scan incomplete.
    EXPECT_TRUE(edges.scan.complete);
    EXPECT_DOUBLE_EQ(edges.options.outdoorTemperature, -100.0);
    EXPECT_EQ(edges.options.iterationLimit, 1);
    EXPECT_EQ(edges.options.month, 12);
    EXPECT_DOUBLE_EQ(edges.options.eps, 1e-12);
    EXPECT_DOUBLE_EQ(edges.options.sourceTemperatureMap.at("К1"), 150.0);
    EXPECT_EQ(edges.options.tpMetod, 2);
    EXPECT_EQ(edges.options.trtp, 2);
    EXPECT_EQ(edges.options.dhwShareCode, 2);
    EXPECT_EQ(edges.options.seasonCode, 1);
}

// The arguments run out before the option has all it needs. -Tist takes two, so a source code
// alone is not enough, and an option read earlier, such as -leto, does not save the scan.
TEST(CommandLine, OptionWithoutItsValueStopsTheScan) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"a.mdb", "-Tn"}, {"a.mdb", "-mn"}, {"a.mdb", "-Tist", "К1"}, {"a.mdb", "-leto", "/TIME"}}) {
        const Scanned s = scan(args);
        EXPECT_FALSE(s.scan.complete) << args.back();
        EXPECT_EQ(s.echo, "");
    }
    // Names the option that came up short, not К1, the last argument read.
    EXPECT_EQ(scan({"a.mdb", "-Tist", "К1"}).scan.optionMissingValue, "-Tist");
}

// The database's place does not exempt an argument from being read as an option: -leto takes
// effect here and is not used as the processed-file name.
TEST(CommandLine, FirstArgumentIsTheDatabaseEvenWhenItLooksLikeAnOption) {
    const Scanned s = scan({"-leto"});
    EXPECT_EQ(s.options.seasonCode, 1);
    EXPECT_EQ(s.options.processedFileName, "");
}

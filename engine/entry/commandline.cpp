#include "engine/entry/commandline.h"

#include "engine/run/engineoptions.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <locale.h>

namespace pelta::engine {

namespace {

// A number an option accepts: finite and within [low, high].
struct Range {
    double low, high;
    bool holds(double v) const { return std::isfinite(v) && v >= low && v <= high; }
};

constexpr Range kAnyInt{INT_MIN, INT_MAX};
constexpr Range kAnyLong{static_cast<double>(LONG_MIN), static_cast<double>(LONG_MAX)};

// "%d": a value that does not parse leaves the setting as it was; one outside
// `range` is refused (false).
bool readInt(const std::string& text, int& setting, Range range = kAnyInt) {
    std::size_t consumed = 0;
    const long v = text::parseLong(text, &consumed);
    if (consumed == 0)
        return true;
    if (!range.holds(static_cast<double>(v)))
        return false;
    setting = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

// "%ld"
bool readLong(const std::string& text, long& setting, Range range = kAnyLong) {
    std::size_t consumed = 0;
    const long v = text::parseLong(text, &consumed);
    if (consumed == 0)
        return true;
    if (!range.holds(static_cast<double>(v)))
        return false;
    setting = v;
    return true;
}

// "%lg"; "nan", "inf" and a value outside `range` are refused.
bool readDouble(const std::string& text, double& setting, Range range) {
    std::size_t consumed = 0;
    const double v = text::parseDouble(text, &consumed);
    if (consumed == 0)
        return true;
    if (!range.holds(v))
        return false;
    setting = v;
    return true;
}

// The values the numeric options accept.
constexpr Range kOutdoorTemperature{-100.0, 100.0}; // °C
constexpr Range kSourceTemperature{0.0, 250.0};     // °C
constexpr Range kEps{std::numeric_limits<double>::min(), 1e3};
constexpr Range kIterations{1, 100000};
constexpr Range kThreads{1, 1024};
constexpr Range kMonth{1, 12};
constexpr Range kDhwMode{0, 4};
// The codes of the lists the run settings offer: heat-loss method ("настройка",
// "нормы", "изоляция"), its temperature ("расчетная", "среднесезонная",
// "текущая"), open-draw hot water ("Расчетная", "Максимальная", "Не
// учитывать") and season ("Отопительный", "Летний").
constexpr Range kHeatLossMethod{0, 2};
constexpr Range kHeatLossTemperature{0, 2};
constexpr Range kOpenDrawShare{0, 2};
constexpr Range kSeason{0, 1};
constexpr Range kWindSpeed{0.0, 100.0}; // m/s

// "%d-%d-%d %d:%d:%lg", read in the C locale; echoed with the numbers as read.
// A text that does not give the six numbers is passed over; a moment outside
// the calendar (a month of 13, a year of -2147483648) is refused.
bool readMeasuredTime(const std::string& value, EngineOptions& options, std::ostream& console) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    const locale_t previous = uselocale(cLocale);
    const int fields =
        std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%lg", &year, &month, &day, &hour, &minute, &seconds);
    uselocale(previous);
    if (fields != 6)
        return true;
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || !(seconds >= 0 && seconds < 61))
        return false;
    console << text::formatC("\n%d-%d-%d %d:%d:%lg\n", year, month, day, hour, minute, seconds);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = static_cast<int>(seconds);
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t != static_cast<std::time_t>(-1))
        options.measuredTime = static_cast<std::int64_t>(t);
    return true;
}

// What one scan carries from option to option.
struct ScanState {
    double lastSourceTemperature = -300.0; // taken by a -Tist whose value does not parse
};

// apply is false when the option's value is refused.
struct Option {
    const char* name;
    int values; // arguments read after the option
    std::function<bool(EngineOptions&, const std::vector<std::string>&, std::ostream&, ScanState&)> apply;
};

// An option without a value: sets a flag.
template <class Set> Option flag(const char* name, Set set) {
    return {name, 0, [set](EngineOptions& o, const std::vector<std::string>&, std::ostream&, ScanState&) {
                set(o);
                return true;
            }};
}

// An option whose value is a text, taken as it stands.
template <class Member> Option textOption(const char* name, Member member) {
    return {name, 1,
            [member](EngineOptions& o, const std::vector<std::string>& v, std::ostream&, ScanState&) {
                o.*member = v[0];
                return true;
            }};
}

const std::vector<Option>& optionTable() {
    using V = const std::vector<std::string>&;
    using S = ScanState&;
    static const std::vector<Option> table = {
        flag("a", [](EngineOptions& o) { o.fixedResistance = 1; }),
        flag("soff", [](EngineOptions& o) { o.closedSystemMark = 1; }),
        flag("son", [](EngineOptions& o) { o.openSystemMark = 1; }),
        flag("s",
             [](EngineOptions& o) {
                 o.closedSystemMark = 1;
                 o.openSystemMark = 1;
             }),
        flag("dross", [](EngineOptions& o) { o.regimeFlag = 0; }),
        flag("dross_yes", [](EngineOptions& o) { o.drossYes = 1; }),
        flag("tg", [](EngineOptions& o) { o.thermalDross = 1; }),
        flag("char_sety", [](EngineOptions& o) { o.printElementCounts = 1; }),
        flag("no_teplovyd", [](EngineOptions& o) { o.noInternalHeatGains = 1; }),
        flag("no_teplopoter", [](EngineOptions& o) { o.noHeatLossStep = 1; }),
        flag("veter", [](EngineOptions& o) { o.useWind = 1; }),
        flag("save_po", [](EngineOptions& o) { o.saveToEnclosing = 1; }),
        flag("leto", [](EngineOptions& o) { o.seasonCode = 1; }),
        flag("no_current", [](EngineOptions& o) { o.noCurrent = 1; }),
        flag("save_uf_new", [](EngineOptions& o) { o.saveMixingCoefficients = 1; }),
        flag("is_dop", [](EngineOptions& o) { o.useContractualLoads = 1; }),
        flag("fakt", [](EngineOptions& o) { o.fakt = 1; }),
        flag("password_stdin", [](EngineOptions& o) { o.passwordOnStandardInput = 1; }),
        {"time", 1, [](EngineOptions& o, V v, std::ostream& c, S) { return readMeasuredTime(v[0], o, c); }},
        {"tp_metod", 1,
         [](EngineOptions& o, V v, std::ostream&, S) { return readInt(v[0], o.tpMetod, kHeatLossMethod); }},
        {"Tn", 1,
         [](EngineOptions& o, V v, std::ostream&, S) {
             return readDouble(v[0], o.outdoorTemperature, kOutdoorTemperature);
         }},
        {"eps", 1, [](EngineOptions& o, V v, std::ostream&, S) { return readDouble(v[0], o.eps, kEps); }},
        {"month", 1, [](EngineOptions& o, V v, std::ostream&, S) { return readLong(v[0], o.month, kMonth); }},
        {"GWS", 1,
         [](EngineOptions& o, V v, std::ostream& c, S) {
             int given = o.dhwLoadMode == kDhwDesign       ? 0
                         : o.dhwLoadMode == kDhwNotCounted ? 4
                                                           : o.dhwLoadMode;
             if (!readInt(v[0], given, kDhwMode))
                 return false;
             o.dhwLoadMode = given == 0 ? kDhwDesign : given == 4 ? kDhwNotCounted : given;
             c << "Нагрузка ГВС - " << dhwLoadModeText(o.dhwLoadMode);
             return true;
         }},
        {"trtp", 1,
         [](EngineOptions& o, V v, std::ostream&, S) { return readInt(v[0], o.trtp, kHeatLossTemperature); }},
        {"GWS2", 1,
         [](EngineOptions& o, V v, std::ostream&, S) {
             return readInt(v[0], o.dhwShareCode, kOpenDrawShare);
         }},
        {"iter", 1,
         [](EngineOptions& o, V v, std::ostream&, S) {
             return readInt(v[0], o.iterationLimit, kIterations);
         }},
        {"threads", 1,
         [](EngineOptions& o, V v, std::ostream&, S) {
             // A count that does not parse is refused rather than left at the default.
             std::size_t consumed = 0;
             text::parseLong(v[0], &consumed);
             return consumed != 0 && readInt(v[0], o.threads, kThreads);
         }},
        textOption("f", &EngineOptions::fPath),
        textOption("mn", &EngineOptions::enclosingNetworkPath),
        textOption("poteri", &EngineOptions::heatLossSource),
        {"sezon", 1,
         [](EngineOptions& o, V v, std::ostream&, S) {
             // Text that does not start with a number is the heating season, as it always was.
             std::size_t consumed = 0;
             text::parseLong(v[0], &consumed);
             if (consumed == 0) {
                 o.seasonCode = 0;
                 return true;
             }
             return readInt(v[0], o.seasonCode, kSeason);
         }},
        {"veter1", 1,
         [](EngineOptions& o, V v, std::ostream&, S) { return readDouble(v[0], o.windSpeed, kWindSpeed); }},
        {"Tist", 2,
         [](EngineOptions& o, V v, std::ostream&, S state) {
             if (!readDouble(v[1], state.lastSourceTemperature, kSourceTemperature))
                 return false;
             o.sourceTemperatureMap[v[0]] = state.lastSourceTemperature;
             return true;
         }},
    };
    return table;
}

const Option* findOption(std::string_view name) {
    for (const Option& option : optionTable())
        if (text::equalNoCase(name, option.name))
            return &option;
    return nullptr;
}

} // namespace

CommandLineScan scanCommandLine(const std::vector<std::string>& args, EngineOptions& options,
                                std::ostream& console) {
    CommandLineScan scan;
    ScanState state;
    bool drossGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
            options.processedFileName = arg;
            continue;
        }
        const Option* option = findOption(std::string_view(arg).substr(1));
        if (!option) {
            // Unknown options are ignored and the next argument stands on its
            // own. A "/" text that names no option is a path here, not an option.
            if (arg[0] == '/')
                options.processedFileName = arg;
            continue;
        }
        if (i + option->values >= args.size()) {
            scan.complete = false;
            scan.optionMissingValue = arg;
            break;
        }
        const std::vector<std::string> values(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                              args.begin() + static_cast<std::ptrdiff_t>(i + option->values) +
                                                  1);
        if (!option->apply(options, values, console, state)) {
            scan.complete = false;
            scan.refusedOption = arg;
            scan.refusedValue = values.back();
            break;
        }
        if (std::string_view(option->name) == "dross")
            drossGiven = true;
        i += static_cast<std::size_t>(option->values);
    }
    if (drossGiven)
        options.fixedResistance = 0;
    return scan;
}

void echoRunSettings(EngineOptions& options, std::ostream& console) {
    console << "Обрабатывается файл\n";
    console << options.processedFileName << "\n";
    if (options.seasonCode != 0)
        console << "Летний режим, расчет систем отопления и вентиляции не производится\n";
    if (options.fixedResistance) {
        console << "Расчет с фиксированными сопротивлениями\n";
        options.closedSystemMark = 0;
        options.openSystemMark = 0;
    } else {
        if (options.openSystemMark)
            console << "Запись сопротивлений потребителей в открытой системе\n";
        if (options.closedSystemMark)
            console << "Запись сопротивлений потребителей в закрытой системе\n";
    }
}

} // namespace pelta::engine

#include "engine/entry/commandline.h"

#include "engine/run/engineoptions.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <locale.h>

namespace pelta::engine {

namespace {

// "%d": a value that does not parse leaves the setting as it was.
void readInt(const std::string& text, int& setting) {
    std::size_t consumed = 0;
    const long v = text::parseLong(text, &consumed);
    if (consumed == 0)
        return;
    setting = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// "%ld"
void readLong(const std::string& text, long& setting) {
    std::size_t consumed = 0;
    const long v = text::parseLong(text, &consumed);
    if (consumed != 0)
        setting = v;
}

// "%lg"
void readDouble(const std::string& text, double& setting) {
    std::size_t consumed = 0;
    const double v = text::parseDouble(text, &consumed);
    if (consumed != 0)
        setting = v;
}

// "%d-%d-%d %d:%d:%lg", read in the C locale; echoed with the numbers as read.
void readMeasuredTime(const std::string& value, EngineOptions& options, std::ostream& console) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    const locale_t previous = uselocale(cLocale);
    const int fields =
        std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%lg", &year, &month, &day, &hour, &minute, &seconds);
    uselocale(previous);
    if (fields != 6)
        return;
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
}

// What one scan carries from option to option.
struct ScanState {
    double lastSourceTemperature = -300.0; // taken by a -Tist whose value does not parse
};

struct Option {
    const char* name;
    int values; // arguments read after the option
    std::function<void(EngineOptions&, const std::vector<std::string>&, std::ostream&, ScanState&)> apply;
};

const std::vector<Option>& optionTable() {
    using V = const std::vector<std::string>&;
    using S = ScanState&;
    static const std::vector<Option> table = {
        {"a", 0, [](EngineOptions& o, V, std::ostream&, S) { o.fixedResistance = 1; }},
        {"soff", 0, [](EngineOptions& o, V, std::ostream&, S) { o.closedSystemMark = 1; }},
        {"son", 0, [](EngineOptions& o, V, std::ostream&, S) { o.openSystemMark = 1; }},
        {"s", 0,
         [](EngineOptions& o, V, std::ostream&, S) {
             o.closedSystemMark = 1;
             o.openSystemMark = 1;
         }},
        {"dross", 0, [](EngineOptions& o, V, std::ostream&, S) { o.regimeFlag = 0; }},
        {"dross_yes", 0, [](EngineOptions& o, V, std::ostream&, S) { o.drossYes = 1; }},
        {"tg", 0, [](EngineOptions& o, V, std::ostream&, S) { o.thermalDross = 1; }},
        {"char_sety", 0, [](EngineOptions& o, V, std::ostream&, S) { o.printElementCounts = 1; }},
        {"no_teplovyd", 0, [](EngineOptions& o, V, std::ostream&, S) { o.noInternalHeatGains = 1; }},
        {"no_teplopoter", 0, [](EngineOptions& o, V, std::ostream&, S) { o.noHeatLossStep = 1; }},
        {"veter", 0, [](EngineOptions& o, V, std::ostream&, S) { o.useWind = 1; }},
        {"save_po", 0, [](EngineOptions& o, V, std::ostream&, S) { o.saveToEnclosing = 1; }},
        {"leto", 0, [](EngineOptions& o, V, std::ostream&, S) { o.seasonCode = 1; }},
        {"no_current", 0, [](EngineOptions& o, V, std::ostream&, S) { o.noCurrent = 1; }},
        {"save_uf_new", 0, [](EngineOptions& o, V, std::ostream&, S) { o.saveMixingCoefficients = 1; }},
        {"is_dop", 0, [](EngineOptions& o, V, std::ostream&, S) { o.useContractualLoads = 1; }},
        {"fakt", 0, [](EngineOptions& o, V, std::ostream&, S) { o.fakt = 1; }},
        {"password_stdin", 0, [](EngineOptions& o, V, std::ostream&, S) { o.passwordOnStandardInput = 1; }},
        {"time", 1, [](EngineOptions& o, V v, std::ostream& c, S) { readMeasuredTime(v[0], o, c); }},
        {"tp_metod", 1, [](EngineOptions& o, V v, std::ostream&, S) { readInt(v[0], o.tpMetod); }},
        {"Tn", 1, [](EngineOptions& o, V v, std::ostream&, S) { readDouble(v[0], o.outdoorTemperature); }},
        {"eps", 1, [](EngineOptions& o, V v, std::ostream&, S) { readDouble(v[0], o.eps); }},
        {"month", 1, [](EngineOptions& o, V v, std::ostream&, S) { readLong(v[0], o.month); }},
        {"GWS", 1,
         [](EngineOptions& o, V v, std::ostream& c, S) {
             int given = o.dhwLoadMode == kDhwDesign       ? 0
                         : o.dhwLoadMode == kDhwNotCounted ? 4
                                                           : o.dhwLoadMode;
             readInt(v[0], given);
             o.dhwLoadMode = given == 0 ? kDhwDesign : given == 4 ? kDhwNotCounted : given;
             c << "Нагрузка ГВС - " << dhwLoadModeText(o.dhwLoadMode);
         }},
        {"trtp", 1, [](EngineOptions& o, V v, std::ostream&, S) { readInt(v[0], o.trtp); }},
        {"GWS2", 1, [](EngineOptions& o, V v, std::ostream&, S) { readInt(v[0], o.dhwShareCode); }},
        {"iter", 1, [](EngineOptions& o, V v, std::ostream&, S) { readInt(v[0], o.iterationLimit); }},
        {"f", 1, [](EngineOptions& o, V v, std::ostream&, S) { o.fPath = v[0]; }},
        {"mn", 1, [](EngineOptions& o, V v, std::ostream&, S) { o.enclosingNetworkPath = v[0]; }},
        {"poteri", 1, [](EngineOptions& o, V v, std::ostream&, S) { o.heatLossSource = v[0]; }},
        {"sezon", 1, [](EngineOptions& o, V v, std::ostream&, S) { o.seasonCode = text::atoiC(v[0]); }},
        {"veter1", 1, [](EngineOptions& o, V v, std::ostream&, S) { readDouble(v[0], o.windSpeed); }},
        {"Tist", 2,
         [](EngineOptions& o, V v, std::ostream&, S state) {
             readDouble(v[1], state.lastSourceTemperature);
             o.sourceTemperatureMap[v[0]] = state.lastSourceTemperature;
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
        option->apply(options, values, console, state);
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

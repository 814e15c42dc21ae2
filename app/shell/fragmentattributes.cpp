/*
 * Sets one column to one value in the selected objects of a scheme, driven by a table of commands.
 * A caller finds a command by its id and passes it to runFragmentAttributeCommand, which obtains
 * the value from a list, a typed text or the command itself, asks for confirmation and lets the
 * model write it. Lists come from the scheme database or, for a command marked so, from a separate
 * database opened for that one call. Typed input is checked before the question is asked, so
 * nothing is written until the user has agreed. The outcome tells a cancelled command from a
 * refused one.
 */
#include "app/shell/fragmentattributes.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "dbaccess/dbfile.h"
#include "model/networktables.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/tabledef.h"
#include "platform/prompt/prompter.h"
#include "platform/text/localtime.h"
#include "platform/text/numtext.h"

namespace pelta::app {

namespace {

using model::SelectedRowsTable;
using Source = AttributeSource;

// The commands below refer to tables through these constants, so the flag that goes with a table
// is stated once and cannot differ between commands.
constexpr SelectedRowsTable kPlainNodes{model::PlainNode, false};
constexpr SelectedRowsTable kRealConsumers{model::RealConsumer, false};
constexpr SelectedRowsTable kGeneralConsumers{model::GeneralConsumer, false};
constexpr SelectedRowsTable kPipeSections{model::PipeSection, true};
constexpr SelectedRowsTable kPumpUnits{model::PumpUnit, true};
constexpr SelectedRowsTable kPressureRegulators{model::PressureRegulator, true};
constexpr SelectedRowsTable kFlowRegulators{model::FlowRegulator, true};

} // namespace

const std::vector<FragmentAttributeCommand>& fragmentAttributeCommands() {
    namespace c = fragmentcommand;
    // Table lists that several commands share; a table added here reaches every command that names
    // the list.
    const std::vector<SelectedRowsTable> consumers{kRealConsumers, kGeneralConsumers};
    const std::vector<SelectedRowsTable> sections{kPipeSections};
    const std::vector<SelectedRowsTable> labelled{kPlainNodes,    kRealConsumers, kGeneralConsumers,
                                                  kPipeSections,  kPumpUnits,     kPressureRegulators,
                                                  kFlowRegulators};
    // Built on the first call and then shared unchanged. The entries are filled by position, so a
    // new one must give its values in the order of the struct's fields. A choice holds the table,
    // the shown column, the value column and the mark for the separate database; an empty value
    // column means that the value is derived from the shown text. The %s in a question is where
    // the chosen value goes; the two label commands have none, as their value is fixed.
    static const std::vector<FragmentAttributeCommand> commands = {
        {c::technicians,
         "Установка ФИО техников",
         Source::Choice,
         {"Техники", "otv", "", false},
         "",
         "",
         "otv",
         {kRealConsumers},
         "Внимание!\nПри выполнении этой операции все техники будут установлены в %s\nВыполнить операцию?",
         "",
         "fragment-technicians"},
        {c::districtChiefs,
         "Установка начальников квартальных сетей",
         Source::Choice,
         {"ПТС Начальники квартальных сетей", "master", "nomer", false},
         "",
         "",
         "master",
         {kGeneralConsumers},
         "Внимание!\nПри выполнении этой операции все начальники квартальных сетей будут установлены в "
         "%s\nВыполнить операцию?",
         "",
         "fragment-chiefs"},
        {c::organisations,
         "Установить Организации",
         Source::Choice,
         {"Организация", "name", "", false},
         "",
         "",
         "kod_owner",
         {kRealConsumers, kGeneralConsumers, kPipeSections},
         "Внимание!\nПри выполнении этой операции все организации будут установлены в %s\nВыполнить "
         "операцию?",
         "",
         "fragment-owner"},
        {c::relayingDate,
         "Установить дату последней перекладки",
         Source::Date,
         {},
         "Дата",
         "Введите дату",
         "dateend",
         sections,
         "Внимание!\nПри выполнении этой операции все даты последней перекладки установлены в "
         "%s\nВыполнить операцию?",
         "",
         "fragment-relaying"},
        {c::workingHours,
         "Установить количество часов работы",
         Source::Hours,
         {},
         "Количество часов работы",
         "Введите Количество часов работы",
         "kolwork",
         sections,
         "Внимание!\nПри выполнении этой операции все Количество часов работы в %s\nВыполнить операцию?",
         "",
         "fragment-hours"},
        {c::heatTestFactor,
         "Установить коэффициенты тепловых испытаний",
         Source::Text,
         {},
         "Коэффициент тепловых испытаний",
         "Введите Коэффициент тепловых испытаний",
         "kti",
         sections,
         "Внимание!\nПри выполнении этой операции все Коэффициент тепловых испытаний в %s\nВыполнить "
         "операцию?",
         "",
         "fragment-heat-test"},
        {c::variationCodes,
         "Установить Коэффициенты вариации",
         Source::Choice,
         {"Коэффициенты вариации", "kodkv", "", false},
         "",
         "",
         "kodkv",
         consumers,
         "Внимание!\nПри выполнении этой операции все коэффициенты вариации установлены в %s\nВыполнить "
         "операцию?",
         "",
         "fragment-variation"},
        {c::temperatureCodes,
         "Установить Код расчетных температур",
         Source::Choice,
         {"Расчетные температуры", "kodtr", "", false},
         "",
         "",
         "kodtr",
         consumers,
         "Внимание!\nПри выполнении этой операции все коды расчетных температур будут установлены в "
         "%s\nВыполнить операцию?",
         "",
         "fragment-temperatures"},
        {c::consumptionCodes,
         "Установить Код удельных расходов",
         Source::Choice,
         {"Удельные расходы", "kodur", "", false},
         "",
         "",
         "kodur",
         consumers,
         "Внимание!\nПри выполнении этой операции все коды удельных расходов будут установлены в "
         "%s\nВыполнить операцию?",
         "",
         "fragment-consumption"},
        {c::heatingVolume,
         "Установить удельный объем системы отопления",
         Source::Text,
         {},
         "Удельный объем системы отопления",
         "Введите удельный объем системы отопления",
         "a24",
         consumers,
         "Внимание!\nПри выполнении этой операции все Удельный объем системы отопления в %s\nВыполнить "
         "операцию?",
         "",
         "fragment-heating"},
        {c::ventilationVolume,
         "Установить удельный объем системы вентиляции",
         Source::Text,
         {},
         "Удельный объем системы вентиляции",
         "Введите удельный объем системы вентиляции",
         "a25",
         consumers,
         "Внимание!\nПри выполнении этой операции все Удельный объем системы вентиляции в %s\nВыполнить "
         "операцию?",
         "",
         "fragment-ventilation"},
        {c::roughness,
         "Установить Эквивалентную шероховатость",
         Source::Text,
         {},
         "Эквивалентная шероховатость",
         "Введите Эквивалентную шероховатость",
         "scher",
         sections,
         "Внимание!\nПри выполнении этой операции все Эквивалентные шероховатости в %s\nВыполнить операцию?",
         "",
         "fragment-roughness"},
        {c::showLabels,
         "Показать надписи",
         Source::Labels,
         {},
         "",
         "",
         "podp",
         labelled,
         "Показать надписи в выделенном фрагменте?",
         "+",
         "fragment-labels-show"},
        {c::hideLabels,
         "Не показывать надписи",
         Source::Labels,
         {},
         "",
         "",
         "podp",
         labelled,
         "Скрыть надписи в выделенном фрагменте?",
         "-",
         "fragment-labels-hide"},
        {c::trunkChief,
         "Выбрать начальника магистрали",
         Source::Choice,
         {"Мастера тепловых сетей", "ФИО мастера (начальника)", "Код", true},
         "",
         "",
         "nach_mag",
         sections,
         "Внимание!\nПри выполнении этой операции все начальники будут установлены в %s\nВыполнить операцию?",
         "",
         "fragment-trunk-chief"},
    };
    return commands;
}

// The pointer refers to the static table, so it stays valid after the call and must not be
// deleted. An unknown id gives null, which the caller has to check before running the command.
const FragmentAttributeCommand* findFragmentAttributeCommand(int id) {
    const auto& commands = fragmentAttributeCommands();
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [id](const FragmentAttributeCommand& c) { return c.id == id; });
    return found == commands.end() ? nullptr : &*found;
}

namespace {

// Reads a whole number as strtol does after blanks; false when none.
bool readNumber(std::string_view& rest, long& value) {
    std::size_t used = 0;
    // The number of characters used is cut off the front of rest, so successive calls read
    // successive numbers from the same text. Zero characters used means no number was there, which
    // sets a real 0 apart from a missing one.
    value = text::parseLong(rest, &used);
    rest.remove_prefix(used);
    return used != 0;
}

} // namespace

std::optional<TypedDate> parseTypedDate(const std::string& text) {
    std::string spaced = text;
    // Dots become blanks because the number reader skips blanks but stops at a dot: "1.02.2007"
    // turns into "1 02 2007" and is read as 1, 2 and 2007. Dates typed with blanks work for the
    // same reason.
    std::replace(spaced.begin(), spaced.end(), '.', ' ');
    std::string_view rest = spaced;
    long day = 0, month = 0, year = 0;
    // The order of the tests matters: each readNumber goes on where the one before stopped, and
    // the calendar check runs only when all three numbers are there. It also comes before the
    // casts to int below, so they see only values of a real date.
    if (!readNumber(rest, day) || !readNumber(rest, month) || !readNumber(rest, year) ||
        !text::isCalendarDate(year, month, day))
        return std::nullopt;
    return TypedDate{static_cast<int>(day), static_cast<int>(month), static_cast<int>(year)};
}

std::string formatTypedDate(const TypedDate& date) {
    char text[32];
    // Gives 1.02.2007 for the first of February 2007: month and day of the same date differ in
    // that only the month is padded. parseTypedDate reads this form back, so the suggested date
    // can be accepted unedited.
    std::snprintf(text, sizeof text, "%d.%02d.%02d", date.day, date.month, date.year);
    return text;
}

std::optional<long> parseWorkingHours(const std::string& text) {
    const std::optional<long> value = text::parseWholeLong(text);
    // long may be wider than 32 bits, so the range is tested explicitly: 2147483647 passes and
    // 2147483648 gives nothing on every platform.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return value;
}

bool readChoiceItems(dao::Database& database, const ChoiceSource& source, ChoiceItems& items,
                     std::string& error) {
    // Cleared first, so a reused object does not keep old entries. When reading fails half-way the
    // rows read so far remain in it, and the caller must go by the return value.
    items = {};
    try {
        // The shown text: the list's column, else the table's second column
        // (the shown text of every reference list).
        std::string textColumn(source.textColumn);
        // The fallback applies only when the named column is missing and the table has at least
        // two; fields[1] is the second one. With fewer, the original name goes into the query.
        const dao::TableDef def = database.tableDef(source.table);
        if (!def.field(textColumn) && def.fields.size() > 1)
            textColumn = def.fields[1].name;
        dao::SqlText select("SELECT ");
        // The value column, when there is one, is selected first, which moves the shown text from
        // column 0 to column 1; the index computed after the query has to follow this order.
        if (!source.valueColumn.empty())
            select.field(source.valueColumn).sql(", ");
        select.field(textColumn).sql(" FROM ").table(source.table);
        dao::Recordset rows(database);
        rows.open(select, dao::RecordsetType::Snapshot);
        const int text = source.valueColumn.empty() ? 0 : 1;
        for (; !rows.isEOF(); rows.moveNext()) {
            items.texts.push_back(rows.value(text).toText());
            // A value is added for each row even without a value column, as 0, so both lists keep
            // the same length and one index serves both.
            items.values.push_back(source.valueColumn.empty() ? 0 : rows.value(0).toInt64());
        }
        return true;
    } catch (const dao::DaoException& e) {
        error = e.description();
        return false;
    }
}

namespace {

std::string formatQuestion(std::string_view question, const std::string& value) {
    std::string text(question);
    // Plain replacement of the first %s instead of a printf call: a percent sign inside a name or
    // a typed text is shown as it is. A question without the mark comes back unchanged.
    const std::size_t mark = text.find("%s");
    if (mark != std::string::npos)
        text.replace(mark, 2, value);
    return text;
}

bool isNumberOrEmpty(const std::string& text) {
    // An empty text, or one of blanks only, passes as well as a number, so the user can enter an
    // empty value; the text is handed on as typed, without trimming.
    return text.find_first_not_of(' ') == std::string::npos || text::parseWholeDouble(text);
}

// Returns the outcome along with showing the message, so that a caller can report and leave in one
// statement. chooseFromList returns something else and therefore sets its own flag next to the
// call.
FragmentCommandOutcome refuse(prompt::Prompter& prompter, const std::string& text) {
    prompter.messageBox(text, "Внимание", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
    return FragmentCommandOutcome::Refused;
}

// The value a command writes, as text or typed.
struct ChosenValue {
    std::string shown;                 // put into the question
    // By the time of writing exactly one of text and typed is set. runFragmentAttributeCommand
    // looks at typed first and dereferences text without a check when typed is empty, so a new
    // kind of value must fill one of them.
    std::optional<std::string> text;   // written through the column's type
    std::optional<dao::Variant> typed; // written as it is
};

// An empty result has two meanings, told apart by refused: true when a message has already been
// shown, and left as the caller set it when the user chose nothing or no scheme database is there.
// The caller therefore has to pass it in as false.
std::optional<ChosenValue> chooseFromList(const FragmentAttributeCommand& command, model::CSchemeModel& model,
                                          prompt::Prompter& prompter, const std::string& psDatabasePath,
                                          bool& refused) {
    // Declared at function level because database may point into it: the connection must outlive
    // the list and the lookup below.
    dbaccess::CDbFile psDatabase;
    dao::Database* database = model.schemeDb ? model.schemeDb->GetDatabase() : nullptr;
    if (command.choice.psDatabase) {
        // The scheme database is dropped first, so a failure to open the other one ends in a
        // refusal and never in reading a table of the same name from the wrong database.
        database = nullptr;
        if (!psDatabasePath.empty() && psDatabase.OpenDatabase(psDatabasePath) == 1)
            database = psDatabase.GetDatabase();
        if (!database) {
            refused = true;
            refuse(prompter, "База данных ПС не открывается: " + psDatabasePath);
            return std::nullopt;
        }
    }
    if (!database)
        return std::nullopt;
    ChoiceItems items;
    std::string error;
    if (!readChoiceItems(*database, command.choice, items, error)) {
        refused = true;
        refuse(prompter, "Список \"" + std::string(command.choice.table) + "\" не читается: " + error);
        return std::nullopt;
    }
    const std::optional<int> index = prompter.chooseItem(std::string(command.menuText), items.texts, -1);
    // Guards the indexing below against an answer outside the list; for an empty list no index
    // passes.
    if (!index || *index < 0 || *index >= static_cast<int>(items.texts.size()))
        return std::nullopt;
    ChosenValue chosen;
    chosen.shown = items.texts[*index];
    if (!command.choice.valueColumn.empty()) {
        const long long value = items.values[*index];
        // A key of 0 counts as no choice and ends like a cancel. Otherwise the key is written
        // while the question shows the name, as for the chiefs, whose list shows master and
        // supplies nomer.
        if (value == 0)
            return std::nullopt;
        chosen.text = std::to_string(value);
        return chosen;
    }
    // This list has no value column, yet the written column takes a key, so the key is looked up
    // by the chosen name. If several rows bear the name, the first one returned is used. shown
    // keeps the name for the question; only text becomes the key.
    if (command.id == fragmentcommand::organisations) {
        // The organisation's key by its name, the name a bound value.
        try {
            dao::SqlText lookup("SELECT ");
            lookup.field("nomer_owner").sql(" FROM ").table("Организация").sql(" WHERE ").field("name");
            lookup.sql(" = ").value(chosen.shown);
            dao::Recordset rows(*database);
            rows.open(lookup, dao::RecordsetType::Snapshot);
            if (rows.isEOF()) {
                refused = true;
                refuse(prompter, "Организация \"" + chosen.shown + "\" не найдена");
                return std::nullopt;
            }
            chosen.text = std::to_string(rows.value(0).toInt64());
        } catch (const dao::DaoException& e) {
            refused = true;
            refuse(prompter, "Организация \"" + chosen.shown + "\" не найдена: " + e.description());
            return std::nullopt;
        }
        return chosen;
    }
    // For the remaining lists the shown text is itself the value, for example a code from kodtr.
    chosen.text = chosen.shown;
    return chosen;
}

} // namespace

FragmentCommandOutcome runFragmentAttributeCommand(const FragmentAttributeCommand& command,
                                                   model::CSchemeModel& model, prompt::Prompter& prompter,
                                                   const TypedDate& today,
                                                   const std::string& psDatabasePath) {
    std::optional<ChosenValue> chosen;
    switch (command.source) {
    case Source::Choice: {
        bool refused = false;
        chosen = chooseFromList(command, model, prompter, psDatabasePath, refused);
        // Passes on the difference that chooseFromList recorded; in the refused case the user has
        // already seen the reason, so no second message follows.
        if (!chosen)
            return refused ? FragmentCommandOutcome::Refused : FragmentCommandOutcome::Cancelled;
        break;
    }
    case Source::Text:
    case Source::Date:
    case Source::Hours: {
        // Only a date starts with a suggestion. The current day comes in as a parameter, so this
        // function does not read the clock.
        const std::string initial = command.source == Source::Date ? formatTypedDate(today) : std::string();
        const std::optional<std::string> typed =
            prompter.inputText(std::string(command.prompt), std::string(command.caption), initial);
        if (!typed)
            return FragmentCommandOutcome::Cancelled;
        // The text goes into the question exactly as typed, even where a converted value is
        // written. Each branch below must then set text or typed, or return.
        chosen = ChosenValue{*typed, std::nullopt, std::nullopt};
        if (command.source == Source::Text) {
            // The typed texts go into number columns: a text that is no number is refused here,
            // rather than read up to its first bad character.
            if (!isNumberOrEmpty(*typed))
                return refuse(prompter, "\"" + *typed + "\" не число");
            chosen->text = *typed;
        } else if (command.source == Source::Date) {
            const std::optional<TypedDate> date = parseTypedDate(*typed);
            if (!date)
                return refuse(prompter, "\"" + *typed +
                                            "\" не дата: введите день, месяц и год через точку, например "
                                            "1.02.2007 (год от 100 до 9999)");
            // The parts are passed as year, month, day, the reverse of the typed order.
            chosen->typed = dao::Variant::date(dao::oleDateFromParts({date->year, date->month, date->day}));
        } else {
            const std::optional<long> hours = parseWorkingHours(*typed);
            if (!hours)
                return refuse(prompter, "\"" + *typed + "\" не целое число часов");
            // The count itself is not stored, only whether it reaches 5000: 4999 writes false,
            // 5000 and 8760 write true. The question still shows the typed number.
            chosen->typed = dao::Variant(*hours >= 5000);
        }
        break;
    }
    case Source::Labels:
        // Label commands ask their question here and return from this case, so they never reach
        // the general question below, which needs a chosen value.
        if (prompter.messageBox(std::string(command.question), "", prompt::Buttons::YesNo,
                                prompt::Icon::Question, prompt::Answer::No) != prompt::Answer::Yes)
            return FragmentCommandOutcome::Cancelled;
        // The column gets the command's own sign, and the last argument follows from it: true for
        // "+", false for "-".
        return model.SetFieldOfSelectedObjects(command.tables, std::string(command.column),
                                               std::string(command.labelValue), true,
                                               command.labelValue == "+")
                   ? FragmentCommandOutcome::Written
                   : FragmentCommandOutcome::Refused;
    }
    // The last point at which the user can back out, with No as the preset answer; everything
    // before it only reads or checks.
    if (prompter.messageBox(formatQuestion(command.question, chosen->shown), "", prompt::Buttons::YesNo,
                            prompt::Icon::Question, prompt::Answer::No) != prompt::Answer::Yes)
        return FragmentCommandOutcome::Cancelled;
    const std::string column(command.column);
    // The two calls pick different overloads: dates and working hours go in as typed variants,
    // texts and keys as strings. A false result from the model is reported as refused.
    const bool written = chosen->typed
                             ? model.SetFieldOfSelectedObjects(command.tables, column, *chosen->typed)
                             : model.SetFieldOfSelectedObjects(command.tables, column, *chosen->text);
    return written ? FragmentCommandOutcome::Written : FragmentCommandOutcome::Refused;
}

} // namespace pelta::app

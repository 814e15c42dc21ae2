// The scheme view's table commands: the node search by name, the input and
// result tables of the shown scheme, every table of the scheme database, Esc
// clearing every mark, and the user's queries (composed, read from query
// files and lists, saved) whose rows are listed and whose nodes and sections
// are selected on the scheme.

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/peltaviewtables.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/shell/commandtable.h"
#include "app/shell/queryfiles.h"
#include "app/shell/schemeviewsettings.h"
#include "dbaccess/dbfile.h"
#include "exchange/excelexport.h"
#include "gis/map/digitalmap.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/oledate.h"
#include "platform/dao/readonlyquery.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "results/tablewindowrequest.h"

namespace pelta::app {

namespace {

namespace c = command;

// The code askTableChoice hands back when the user asks for the other chooser instead of a table.
// OpenInputTable is where it is tested; in the other choosers it counts as not accepted and ends
// the command.
constexpr int kExtraButton = 1270;
constexpr const char* kLocalResistances = "Местные сопротивления участка трубопровода";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Strips trailing spaces only; leading ones stay. For "12  " the last other character is at 1, so
// the text is cut from 2. For a text of spaces alone the search gives npos, npos + 1 wraps to 0,
// and the result is empty.
std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Whether `statement` opens on `database` with a row; none when it does not open.
std::optional<bool> hasRows(dao::Database& database, const dao::SqlText& statement) {
    // Three answers matter to the callers: true for a row, false for an open but empty table, none
    // for a statement that fails. Callers test value_or when rows decide and has_value when
    // opening alone decides, so the last two must not be merged.
    try {
        dao::Recordset rows(database);
        rows.open(statement, dao::RecordsetType::Snapshot, dao::ReadOnly);
        return !rows.isEOF();
    } catch (const dao::DaoException&) {
        return std::nullopt;
    }
}

// The name goes in through SqlText::table, not by joining strings, so callers pass the bare table
// name without brackets.
dao::SqlText wholeTable(const std::string& table) {
    dao::SqlText statement("SELECT * FROM ");
    statement.table(table);
    return statement;
}

// A case-sensitive test of the prefix. It keeps such tables out of the lists that OpenAnyTable and
// CreateQuery build from the database's own table names.
bool isSystemTable(const std::string& name) {
    return name.starts_with("MSys") || name.starts_with("pelta_") || name.starts_with("sqlite_");
}

} // namespace

// The order here is the order in which both choosers of OpenInputTable offer the tables. The texts
// serve as table names in SQL as well as list items, so an entry must match the database name
// exactly. The list is built on the first call and the reference stays valid afterwards.
const std::vector<std::string>& inputTableNames() {
    static const std::vector<std::string> names = {
        "Байпас",
        "Водоразборный прибор",
        "Диафрагма",
        "Задвижка",
        "Здание",
        "Источник тепла",
        "Калориферная установка",
        "Канал",
        "Компенсатор",
        "Коэффициенты вариации",
        "Манометр",
        kLocalResistances,
        "Насосная станция",
        "Клапан трехходовой",
        "Насосный агрегат",
        "Обратный клапан",
        "Объекты с измеряемыми параметрами",
        "Опора",
        "Организация",
        "Потребитель обобщенный",
        "Потребитель реальный",
        "Радиаторы системы отопления",
        "Район эксплуатации",
        "Расчетная схема",
        "Регулирующая арматура",
        "Регулятор давления",
        "Регулятор перепада давления",
        "Регулятор расхода",
        "Система теплоснабжения",
        "Теплообменник пластинчатый",
        "Теплообменник трубчатый",
        "Теплообменник",
        "Термометр",
        "Удельные расходы",
        "Узел подпитки",
        "Узел присоединения",
        "Узел с заданным напором",
        "Узел",
        "Участок теплопровода",
        "ЦТП",
        "Элеватор",
    };
    return names;
}

// The third field takes one of three forms: empty means the table's request for the shown subnet,
// a "file:" prefix means the query text is read from a file under the program folder, and anything
// else is the query itself. The second field is both the list item and the key OpenResultTable
// searches by, so it has to be unique; the table name need not be, as PT_OUT shows.
const std::vector<ResultTableEntry>& resultTableEntries() {
    static const std::vector<ResultTableEntry> entries = {
        {"BP_OUT", "Байпасы наружних теплопроводов", ""},
        {"DR_OUT", "Дроссельные органы потребителей", "select * from [DR_OUT]"},
        {"ZD_OUT", "Задвижки", ""},
        {"ZD2_OUT", "Регулирующая арматура", ""},
        {"NS_OUT", "Насосные агрегаты", ""},
        {"PT_OUT", "Потребители", ""},
        {"PT_OUT", "Потребители отключенные ",
         "select * from [PT_OUT] where [uzel] in (select [uzel] from [Потребитель реальный] where sost = "
         "'*')"},
        {"RPP_OUT", "Регуляторы перепада давления в потребителях", ""},
        {"RS_OUT", "Сетевые регуляторы", ""},
        {"ITOG_OUT", "Теплопотребление полученное", "select * from [ITOG_OUT]"},
        {"ITOG2_OUT", "Теплопотребление общее", "file:excel/sql2/OUT_Расчетные6.sql"},
        {"US_OUT", "Узлы системы", ""},
        {"UT_OUT", "Участки теплопроводов", ""},
        {"OK_OUT", "Обратные клапаны", ""},
        {"DRO_OUT", "Дроссельные органы", ""},
    };
    return entries;
}

// Created on first use and then kept by the view, so the query text and connection text left by
// one command are there for the next. The choosers and the composer set in it take the place of
// the dialogs.
TableCommandState& CPeltaView::tableCommandState() {
    if (!tableCommands_)
        tableCommands_ = std::make_shared<TableCommandState>();
    return *tableCommands_;
}

// Keep this list in step with the switch in runTableCommand: an id accepted here but without a
// case there would fall to its default branch and do nothing.
bool CPeltaView::isTableCommand(int commandId) {
    switch (commandId) {
    case c::findNodeByName:
    case c::queryTables:
    case c::allObjectTables:
    case c::anyTable:
    case c::resultTables:
    case c::reportEditor:
    case c::createQuery:
    case c::runQueryFile:
    case c::saveQuery:
    case c::clearMarks:
    case c::analysisTables:
    case c::airTemperatures:
        return true;
    default:
        return false;
    }
}

// The answer is the same for every command id: both the model and its graph must be present. The
// reason is written only on refusal, and the pointer may be null.
bool CPeltaView::tableCommandEnabled(int commandId, QString* reason) const {
    (void)commandId;
    if (!model() || !graph()) {
        if (reason)
            *reason = QStringLiteral("сеть схемы не загружена");
        return false;
    }
    return true;
}

// Two pairs of commands share a method. The input tables differ in which chooser comes first, the
// result tables in the report flag that is passed on to the table window.
void CPeltaView::runTableCommand(int commandId) {
    switch (commandId) {
    case c::findNodeByName:
        FindNodeByChoice();
        break;
    case c::queryTables:
        OpenInputTable(false);
        break;
    case c::allObjectTables:
        OpenInputTable(true);
        break;
    case c::anyTable:
        OpenAnyTable();
        break;
    case c::resultTables:
        OpenResultTable(0);
        break;
    case c::reportEditor:
        OpenResultTable(1);
        break;
    case c::createQuery:
        CreateQuery();
        break;
    case c::runQueryFile:
        RunQueryFile();
        break;
    case c::saveQuery:
        SaveQuery();
        break;
    case c::clearMarks:
        ClearAllMarks();
        break;
    case c::analysisTables:
        OpenAnalysisTable();
        break;
    case c::airTemperatures:
        ShowAirTemperatures();
        break;
    default:
        break;
    }
}

// A chooser set in the state answers instead of the dialog, and its answer is returned unchanged.
// The text is filled in whatever the exit code is, so callers must check the code before they use
// the text.
TableChoiceAnswer CPeltaView::askTableChoice(const TableChoice& choice) {
    TableCommandState& state = tableCommandState();
    if (state.chooser)
        return state.chooser(choice);
    ChoiceDialog dialog(this, choice.templateId, choice.caption);
    for (const QString& item : choice.items)
        dialog.addItem(item);
    const int code = dialog.exec();
    return {code, dialog.chosenText()};
}

void CPeltaView::FindNodeByChoice() {
    model::CNetworkGraph* shown = graph();
    if (!shown)
        return;
    // Item texts are kod and uzel, or in the registry mode the node's name.
    const bool byName = menuMode() == kMenuModeRegistry;
    // The two lists grow together, one entry each per node, so an index into items is also an
    // index into nodes. A filter added to the loop below has to skip both.
    std::vector<const model::ElementRecord*> nodes;
    QStringList items;
    auto add = [&](const model::CNetworkGraph& scheme) {
        for (const auto& [key, node] : scheme.nodes()) {
            // A node at exactly (0, 0) counts as not placed on the scheme and cannot be scrolled
            // to, so it is not offered. A node at (0, 5) is still listed.
            if (node.position.x == 0.0 && node.position.y == 0.0)
                continue;
            if (byName && node.name.empty())
                continue;
            nodes.push_back(&node);
            items << (byName ? qs(node.name) : qs(node.key.kod + " " + node.key.uzel));
        }
    };
    // The main network goes first, then the additional schemes, so their nodes can be found from
    // the same list.
    add(*shown);
    for (const auto& scheme : additional_)
        if (scheme->model && scheme->model->graph)
            add(*scheme->model->graph);
    if (nodes.empty()) {
        tell("Нет узлов");
        return;
    }
    TableCommandState& state = tableCommandState();
    int index = -1;
    if (state.chooser) {
        const TableChoiceAnswer answer =
            state.chooser({ChoiceDialog::Filtered, QStringLiteral("Укажите узел для поиска"), items});
        // A chooser answers with text only, so the position is looked up. A text that is not among
        // the items gives -1 and is dropped by the range check below.
        if (answer.code == QDialog::Accepted)
            index = static_cast<int>(items.indexOf(answer.text));
    } else {
        ChoiceDialog dialog(this, ChoiceDialog::Filtered, QStringLiteral("Укажите узел для поиска"));
        // The position is passed along with the text, because two nodes may show the same name and
        // the text alone would not tell them apart.
        for (int i = 0; i < items.size(); ++i)
            dialog.addItem(items[i], i);
        if (dialog.exec() == QDialog::Accepted)
            index = dialog.chosenIndex();
    }
    // Also covers a cancelled choice, which leaves the index at -1.
    if (index < 0 || index >= static_cast<int>(nodes.size()))
        return;
    ensurePointVisible(nodes[static_cast<std::size_t>(index)]->position.x,
                       nodes[static_cast<std::size_t>(index)]->position.y);
}

// The table window takes its request as a plain string, so the statement built for the subnet is
// flattened to text here. A null subnet stands for the whole network.
std::string CPeltaView::subnetRequest(const std::string& table) const {
    const model::CSchemeModel* network = model();
    return inlineSql(model::selectBySubnet(table, network ? network->currentSubnet : nullptr));
}

// The flag only picks the chooser that comes first. With true the tables are listed and opened
// whole; with false they are limited to the subnet shown, apart from the local resistances table,
// which is taken whole in both modes.
void CPeltaView::OpenInputTable(bool allObjects) {
    model::CSchemeModel* network = model();
    dao::Database* database = schemeDatabase();
    if (!network || !database)
        return;
    const bool whole = network->currentSubnet == nullptr;
    // The two choosers hand over to each other until one of them ends.
    for (;;) {
        TableChoice choice;
        if (allObjects) {
            choice = {ChoiceDialog::SchemeObjects, QStringLiteral("Список объектов схемы"), {}};
            // A table that is absent or does not open gives no answer, which value_or turns into
            // false, so it is left out just like an empty one.
            for (const std::string& table : inputTableNames())
                if (hasRows(*database, wholeTable(table)).value_or(false))
                    choice.items << qs(table);
        } else {
            choice = {ChoiceDialog::AllObjects,
                      QStringLiteral("Выберите таблицу объекта с исходной информацией"),
                      {}};
            for (const std::string& table : inputTableNames()) {
                // The request is built for the scheme shown now, every time.
                std::optional<bool> rows =
                    table == kLocalResistances
                        ? hasRows(*database, wholeTable(table))
                        : hasRows(*database, model::selectBySubnet(table, network->currentSubnet));
                // The retry without the subnet condition is made only for the whole network. With
                // a subnet shown it would offer a table on the strength of rows that may lie
                // outside that subnet.
                if (!rows && whole)
                    rows = hasRows(*database, wholeTable(table));
                // On the whole network a table that opens with no request is still offered.
                if (rows.value_or(whole))
                    choice.items << qs(table);
            }
        }
        const TableChoiceAnswer answer = askTableChoice(choice);
        // The loop starts again with the other mode, and the list is built anew because the two
        // modes test the tables differently.
        if (answer.code == kExtraButton) {
            allObjects = !allObjects;
            continue;
        }
        if (answer.code != QDialog::Accepted || answer.text.isEmpty())
            return;
        const std::string table = answer.text.toStdString();
        std::string request;
        if (allObjects) {
            request = "SELECT * FROM [" + table + "] ";
        } else if (table == kLocalResistances) {
            request = std::string("SELECT * FROM [") + kLocalResistances + "]";
        } else {
            // What counts is that the subnet request opens, not that it has rows: an empty result
            // still opens with the subnet condition, and only a request that fails is replaced by
            // the whole table.
            const bool opens =
                hasRows(*database, model::selectBySubnet(table, network->currentSubnet)).has_value();
            request = opens ? subnetRequest(table) : "Select * from [" + table + "]";
        }
        OpenTableWindow(table, request, -1, 0, 0, false, true);
        return;
    }
}

// Tables are listed without being tried, so empty ones appear too. The request is left empty and
// the table window gets the name alone.
void CPeltaView::OpenAnyTable() {
    dao::Database* database = schemeDatabase();
    if (!database)
        return;
    TableChoice choice{ChoiceDialog::Filtered, QString(), {}};
    try {
        for (const std::string& name : database->tableNames())
            if (!isSystemTable(name))
                choice.items << qs(name);
    } catch (const dao::DaoException& failure) {
        tell(failure.description());
        return;
    }
    const TableChoiceAnswer answer = askTableChoice(choice);
    if (answer.code == QDialog::Accepted && !answer.text.isEmpty())
        OpenTableWindow(answer.text.toStdString(), "", -1, 0, 0, false, true);
}

// The flag does not affect which tables are listed or what is requested; it is only handed to the
// table window.
void CPeltaView::OpenResultTable(int reportFlag) {
    model::CSchemeModel* network = model();
    dao::Database* database = schemeDatabase();
    if (!network || !database)
        return;
    const bool whole = network->currentSubnet == nullptr;
    TableChoice choice{
        ChoiceDialog::Plain, QStringLiteral("Выберите таблицу объекта с результатами расчета"), {}};
    for (const ResultTableEntry& entry : resultTableEntries()) {
        const std::string table = entry.table;
        // These two are offered only while the whole network is shown; with a subnet chosen they
        // are dropped before any request is tried.
        if (!whole && (table == "ITOG_OUT" || table == "ITOG2_OUT"))
            continue;
        // A request kept in a file is listed untested, since its text is read only after the
        // choice. The other entries are tested by their table, not by their own request, so the
        // two PT_OUT entries appear or disappear together.
        bool listed = std::string_view(entry.request).starts_with("file:");
        if (!listed) {
            std::optional<bool> rows =
                hasRows(*database, model::selectBySubnet(table, network->currentSubnet));
            if (!rows && whole)
                rows = hasRows(*database, wholeTable(table));
            listed = rows.value_or(whole);
        }
        if (listed)
            choice.items << QString::fromUtf8(entry.name);
    }
    const TableChoiceAnswer answer = askTableChoice(choice);
    if (answer.code != QDialog::Accepted || answer.text.isEmpty())
        return;
    // The search goes by the shown name, because the table name would not tell the two PT_OUT
    // entries apart. The texts are compared whole, trailing space included.
    const auto found =
        std::find_if(resultTableEntries().begin(), resultTableEntries().end(),
                     [&](const ResultTableEntry& e) { return answer.text == QString::fromUtf8(e.name); });
    if (found == resultTableEntries().end())
        return;
    const std::string table = found->table;
    std::string request = found->request;
    if (request.starts_with("file:")) {
        auto* frame = qobject_cast<MainFrame*>(window());
        std::string error;
        // The selected nodes are written to the database before the query file is read and tried.
        // If that write fails, the request is emptied, which leads to the whole table further
        // down.
        if (network->graph && !exchange::writeSelectedNodesTable(*database, *network->graph, error)) {
            tell(error + "\nОткрыта вся таблица " + table);
            request.clear();
        } else {
            // Dropping the five characters of "file:" leaves a path such as excel/sql2/..., which
            // is taken relative to the program folder. A view outside the main window has no such
            // folder and gets an empty request, hence the whole table.
            request = frame ? exchange::readExportList(frame->programFolder(), request.substr(5), &error)
                            : std::string();
            if (request.empty() && !error.empty())
                tell(error + "\nОткрыта вся таблица " + table);
        }
    } else if (request.empty()) {
        request = subnetRequest(table);
    }
    // The request is tried on the open scheme: its first rows, not a count of them all.
    const bool opens = !request.empty() && dao::isReadOnlyQuery(*database, request) &&
                       hasRows(*database, dao::SqlText(request)).has_value();
    // Reached with an empty text, a text that is not a single reading query, or one that fails to
    // open. The read-only test comes before the trial, so a text read from a file is never run
    // unless it passes.
    if (!opens)
        request = "Select * from [" + table + "]";
    OpenTableWindow(table, request, -1, 0, reportFlag, false, true);
}

// Every report reads RASPAR_OUT; the name is the list item, the search key and the window's title.
// Two reports compute columns: G_podpitki is G minus G_obr, and Q_fact_rasch in the second is
// ([G]*[tP]-[G_obr]*[tO])/1000. With G 100, tP 90, G_obr 95 and tO 60 that is (9000 - 5700) / 1000
// = 3.3. The third report reads Q_fact_rasch as a stored column instead.
const std::vector<AnalysisTable>& analysisTables() {
    static const std::vector<AnalysisTable> tables = {
        // The open hot-water load is kept as two columns, from the supply and from the return.
        {"Расчетные параметры",
         "select [nomer],[kod_p],[uzel_p],[pr_p],[kod],[uzel],[pr],[kod_ist],[name_object],[typ],[G],[Gutech],"
         "[Ggvs],[Gpodp],[pP],[pO],[t1ras],[t2ras],[Qot_treb],[Qgvz_treb],[Qgvop_treb],[Qgvoo_treb],[Qvent_treb],"
         "[Q_treb],[poteri],[ispoln],[data] from [RASPAR_OUT]"},
        {"Анализ работы системы теплоснабжения",
         "select "
         "[nomer],[kod_p],[uzel_p],[pr_p],[kod],[uzel],[pr],[kod_ist],[name_object],[typ],[G],[G_obr],[G]-[G_"
         "obr] as "
         "G_podpitki,[pP],[pO],[deltaP],[tP],[tO],[G_pod_fakt],[G_obr_fakt],[Gpodp_fakt],[G_pod_otkl],[G_obr_"
         "otkl],[Gpodp_otkl],[pP_fakt],[pO_fakt],[deltaP_fakt],[pP_pod_otkl],[pO_obr_otkl],[deltaP_otkl],[tP_"
         "fakt],[tO_fakt],[tP_pod_otkl],[tO_obr_otkl],([G]*[tP]-[G_obr]*[tO])/1000 as "
         "Q_fact_rasch,[Q_fakt],[Q_otkl_treb],[Q_otkl_fact_rasch],[ispoln],[data] from [RASPAR_OUT]"},
        {"Рассчитанные параметры",
         "select "
         "[nomer],[kod_p],[uzel_p],[pr_p],[kod],[uzel],[pr],[kod_ist],[name_object],[typ],[G],[G_obr],[G]-[G_"
         "obr] as G_podpitki, [pP],[pO],[deltaP],[tP],[tO],[Q_fact_rasch],[ispoln],[data] from [RASPAR_OUT]"},
        {"Фактические параметры",
         "select "
         "[nomer],[kod_p],[uzel_p],[pr_p],[kod],[uzel],[pr],[kod_ist],[name_object],[typ],[G_pod_fakt],[G_"
         "obr_"
         "fakt],[Gpodp_fakt],[pP_fakt],[pO_fakt],[deltaP_fakt],[tP_fakt],[tO_fakt],[Q_fakt],[ispoln],[data] "
         "from [RASPAR_OUT]"},
        {"Отклонения",
         "select "
         "[nomer],[kod_p],[uzel_p],[pr_p],[kod],[uzel],[pr],[kod_ist],[name_object],[typ],[G_pod_otkl],[G_"
         "obr_"
         "otkl],[Gpodp_otkl],[pP_pod_otkl],[pO_obr_otkl],[deltaP_otkl],[tP_pod_otkl],[tO_obr_otkl],[Q_otkl_"
         "fact_rasch],[Q_otkl_treb],[ispoln],[data] from [RASPAR_OUT]"},
    };
    return tables;
}

void CPeltaView::OpenAnalysisTable() {
    model::CSchemeModel* network = model();
    dao::Database* database = schemeDatabase();
    if (!network || !database)
        return;
    TableChoice choice{ChoiceDialog::Plain, QStringLiteral("Выберите таблицу анализа работы системы"), {}};
    // All reports are offered untested; one that cannot be opened is dealt with after the choice,
    // where the user can be told why.
    for (const AnalysisTable& table : analysisTables())
        choice.items << QString::fromUtf8(table.name);
    const TableChoiceAnswer answer = askTableChoice(choice);
    if (answer.code != QDialog::Accepted || answer.text.isEmpty())
        return;
    const auto found =
        std::find_if(analysisTables().begin(), analysisTables().end(),
                     [&](const AnalysisTable& t) { return answer.text == QString::fromUtf8(t.name); });
    if (found == analysisTables().end())
        return;
    std::string request = found->sql;
    // A report naming a column the scheme's RASPAR_OUT lacks opens the whole table.
    try {
        // Opened only to see whether it throws; the rows are not used, and the table window
        // receives the request as text.
        dao::Recordset probe(*database);
        probe.open(dao::SqlText(request), dao::RecordsetType::Snapshot, dao::ReadOnly);
    } catch (const dao::DaoException& e) {
        // Separates two failures. If RASPAR_OUT itself does not open there is nothing to fall back
        // on and the command ends. If it opens, even with no rows, the fault lies in the report's
        // text and the whole table is shown.
        if (!hasRows(*database, wholeTable("RASPAR_OUT"))) {
            tell("Таблица анализа \"" + std::string(found->name) +
                 "\" не открывается: нет таблицы RASPAR_OUT (расчет отклонений не выполнялся)");
            return;
        }
        tell("Таблица анализа \"" + std::string(found->name) + "\" не открывается: " + e.description() +
             "\nОткрыта вся таблица RASPAR_OUT");
        request = "Select * from [RASPAR_OUT]";
    }
    OpenTableWindow(found->name, request, -1, 0, 0, false, true);
}

// Takes the year of begin_year from the first row returned. No rows, an empty value and a failed
// read all give none, so the caller has one case to handle.
std::optional<int> heatingYearOf(dao::Database& database) {
    try {
        dao::Recordset rows(database);
        rows.open(dao::SqlText("Select [begin_year] From [Система теплоснабжения]"),
                  dao::RecordsetType::Snapshot, dao::ReadOnly);
        if (rows.isEOF() || rows.value(0).isNullish())
            return std::nullopt;
        return dao::partsFromOleDate(rows.value(0).toDate()).year;
    } catch (const dao::DaoException&) {
        return std::nullopt;
    }
}

// The heating year runs over two calendar years. With begin_year in 2023 the request takes months
// 10 to 12 of 2023 and months 1 to 9 of 2024, in that order.
void CPeltaView::ShowAirTemperatures() {
    dao::Database* database = schemeDatabase();
    if (!model() || !database)
        return;
    const std::optional<int> year = heatingYearOf(*database);
    if (!year) {
        tell("В таблице \"Система теплоснабжения\" не задано начало периода (begin_year)");
        return;
    }
    tell("Отопительный год схемы: с октября " + std::to_string(*year) + " по сентябрь " +
         std::to_string(*year + 1));
    constexpr const char* kTable = "Температуры воздуха и грунта";
    // Only tests that the table opens; an empty table still gets its window.
    if (!hasRows(*database, wholeTable(kTable))) {
        tell(std::string("Таблицы \"") + kTable + "\" нет в базе схемы");
        return;
    }
    // The years are numbers read from the scheme, not typed text.
    const std::string request = "Select * From [" + std::string(kTable) +
                                "] Where ([year]=" + std::to_string(*year) +
                                " AND [month] >= 10) OR ([year]=" + std::to_string(*year + 1) +
                                " AND [month] < 10)  Order by [year], [month]";
    OpenTableWindow(kTable, request, -1, 0, 0, false, true);
}

// Returns whether any mark, colouring or map selection was cleared. The current object is
// forgotten in any case and does not count towards the answer.
bool CPeltaView::ClearAllMarks() {
    forgetCurrentObject();
    bool redraw = false;
    // ClearMarksAll stands to the left of || on purpose: the other way round, once redraw is true
    // the call would be skipped and the marks would stay. The loop over the additional schemes
    // depends on the same order.
    if (model::CNetworkGraph* shown = graph())
        redraw = shown->ClearMarksAll() || redraw;
    for (const auto& scheme : additional_)
        if (scheme->model && scheme->model->graph)
            redraw = scheme->model->graph->ClearMarksAll() || redraw;
    if (!colours_.empty()) {
        colours_.reset(graph());
        redraw = true;
    }
    gismap::CDigitalMap* map = map_ ? map_->addressMap() : nullptr;
    if (map && map->ClearSelection())
        redraw = true;
    // The network layer is invalidated before the redraw, so that the view is not painted from the
    // layer as it was with the marks.
    if (redraw) {
        invalidateNetworkLayer();
        Redraw(true);
    }
    return redraw;
}

// None means the user cancelled. A file chooser set in the state answers instead of the dialog,
// and its path is returned without the extension rule below.
std::optional<QString> CPeltaView::askQueryFile(bool save) {
    TableCommandState& state = tableCommandState();
    if (state.fileChooser)
        return state.fileChooser(save);
    const QString folder = QFileInfo(documentPath()).absolutePath();
    const QString path =
        save ? QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить запрос"), folder,
                                            QStringLiteral("Запросы(*.que)"))
             : QFileDialog::getOpenFileName(this, QStringLiteral("Отчеты"), folder,
                                            QStringLiteral("Запросы(*.que);;Списки запросов(*.lst)"));
    if (path.isEmpty())
        return std::nullopt;
    // The extension is added only where there is none: "a" becomes "a.que", while "a.txt" is kept
    // as typed.
    if (save && QFileInfo(path).suffix().isEmpty())
        return path + QStringLiteral(".que");
    return path;
}

void CPeltaView::CreateQuery() {
    dao::Database* database = schemeDatabase();
    model::CSchemeModel* network = model();
    if (!database || !network)
        return;
    TableChoice choice{ChoiceDialog::Plain, QStringLiteral("Добавить таблицу"), {}};
    try {
        for (const std::string& name : database->tableNames()) {
            if (isSystemTable(name))
                continue;
            std::optional<bool> rows =
                hasRows(*database, model::selectBySubnet(name, network->currentSubnet));
            // On the whole network a table whose subnet request fails is tried whole, and if that
            // fails too it is still offered. With a subnet shown the failure stands and the table
            // is left out. A table that opens but is empty is not offered in either case.
            if (!rows && !network->currentSubnet)
                rows = hasRows(*database, wholeTable(name)).value_or(true);
            if (rows.value_or(false))
                choice.items << qs(name);
        }
    } catch (const dao::DaoException& failure) {
        tell(failure.description());
        return;
    }
    const TableChoiceAnswer answer = askTableChoice(choice);
    if (answer.code != QDialog::Accepted || answer.text.isEmpty())
        return;
    const std::string table = answer.text.toStdString();
    TableCommandState& state = tableCommandState();
    const std::string path = documentPath().toStdString();
    // Built once from the scheme's path and then kept, so a connection returned by the composer is
    // used again by the next query.
    if (state.connectionText.empty())
        state.connectionText = schemeConnectionText(path);
    state.queryText = composerStartQuery(path, table);
    // The starting text is kept for comparison: a cancelled composer or an unchanged text leaves
    // queryText equal to it, and then nothing is run.
    const std::string sent = state.queryText;
    if (!hasRows(*database, wholeTable(table)))
        return; // the chosen table does not open
    if (!state.composer)
        state.composer = makeDialogQueryComposer();
    const std::optional<ComposedQuery> composed =
        state.composer->compose(this, *database, table, state.queryText, state.connectionText);
    // An empty statement is treated like a cancel, and the connection that came with it is dropped
    // as well.
    if (composed && !composed->statement.empty()) {
        state.queryText = composed->statement;
        state.connectionText = composed->connection;
    }
    if (state.queryText == sent)
        return;
    // Done after the comparison and stored back, so the text SaveQuery writes later is the very
    // one that is run here.
    state.queryText = withoutLineBreaks(state.queryText);
    SelectUserQueryResult(table, state.queryText);
}

void CPeltaView::RunQueryFile() {
    const std::optional<QString> chosen = askQueryFile(false);
    if (!chosen)
        return;
    const std::filesystem::path path = chosen->toStdString();
    const std::string name = QFileInfo(*chosen).fileName().toStdString();
    TableCommandState& state = tableCommandState();
    std::string error;
    // The extension is compared in upper case, so .que and .QUE are the same. A file with any
    // other extension is read as a list of query files.
    if (QFileInfo(*chosen).suffix().toUpper() == QStringLiteral("QUE")) {
        const std::optional<std::string> text = readQueryFile(path, error);
        if (!text) {
            tell(error);
            return;
        }
        state.queryText = *text;
        SelectUserQueryResult(name, state.queryText);
        return;
    }
    const std::optional<std::vector<std::filesystem::path>> files = readQueryList(path, error);
    if (!files) {
        tell(error);
        return;
    }
    // Unreadable files are collected and reported together after the loop, so one of them neither
    // stops the remaining queries nor raises a message of its own.
    std::vector<std::string> skipped;
    for (const std::filesystem::path& file : *files) {
        std::string fault;
        const std::optional<std::string> text = readQueryFile(file, fault);
        if (!text) {
            skipped.push_back(fault);
            continue;
        }
        state.queryText = *text;
        // Each query is shown under the list's file name, not its own. Selections add up, since
        // running a query sets marks and clears none, and the last text read is the one SaveQuery
        // would write.
        SelectUserQueryResult(name, state.queryText);
    }
    if (!skipped.empty()) {
        std::string told;
        for (const std::string& fault : skipped)
            told += (told.empty() ? "" : "\n") + fault;
        tell(told);
    }
}

// Saves the text last left in the state by CreateQuery or RunQueryFile; a cancelled file choice
// writes nothing.
void CPeltaView::SaveQuery() {
    const std::optional<QString> chosen = askQueryFile(true);
    if (!chosen)
        return;
    if (!writeQueryFile(chosen->toStdString(), tableCommandState().queryText))
        tell("Не удается записать файл " + chosen->toStdString());
}

void CPeltaView::SelectUserQueryResult(const std::string& name, const std::string& text) {
    model::CSchemeModel* network = model();
    dao::Database* database = schemeDatabase();
    model::CNetworkGraph* shown = graph();
    if (!network || !database || !shown || !network->schemeDb)
        return;
    // A user's text runs only as one statement that reads.
    if (!dao::isReadOnlyQuery(*database, text)) {
        tell("Запрос не выполнен: допускается только один запрос на выборку данных (SELECT).");
        return;
    }
    // The window is opened before the rows are walked, so the user sees the listing even when no
    // row names a node or a section.
    OpenQueryTableWindow(name, text);
    // Read once, forward: a text that is not a SELECT names a table.
    std::string query = text;
    if (!isSelectText(text)) {
        try {
            // A text that cannot be bracketed as a table name throws, and the method ends with
            // nothing selected.
            query = "SELECT * FROM " + dao::bracketName(text);
        } catch (const dao::DaoException&) {
            return;
        }
    }
    dbaccess::CDbFile cursor(network->schemeDb);
    if (!cursor.OpenRecordset(query, dao::RecordsetType::Snapshot))
        return;
    dao::Recordset* rows = cursor.GetRecordset();
    // Brings a row's values to the form of the graph's keys: kod and uzel lose their trailing
    // spaces, while an empty pr becomes a single blank. So "5 ", "12 " and "" are looked up as
    // "5", "12" and " ".
    auto nodeOf = [shown](const std::string& kod, const std::string& uzel, const std::string& pr) {
        return shown->FindNode(model::makeNodeKey(trimmed(kod), trimmed(uzel), pr.empty() ? " " : pr));
    };
    try {
        for (; rows && !rows->isEOF(); rows->moveNext()) {
            // Declared inside the loop so that each row starts with empty keys and nothing carries
            // over from the row before. Key 0 names a node; keys 1 and 2 name the two ends of a
            // section.
            std::string kod, uzel, pr, kod1, uzel1, pr1, kod2, uzel2, pr2;
            cursor.GetNodeKey(0, kod, uzel, pr);
            cursor.GetNodeKey(1, kod1, uzel1, pr1);
            cursor.GetNodeKey(2, kod2, uzel2, pr2);
            model::ElementRecord* a = nodeOf(kod1, uzel1, pr1);
            model::ElementRecord* b = nodeOf(kod2, uzel2, pr2);
            model::LinkRef link = model::CNetworkGraph::findLink(a, b);
            if (!link) {
                // The ends again with a blank kind: the scheme's common nodes.
                a = nodeOf(kod1, uzel1, " ");
                b = nodeOf(kod2, uzel2, " ");
                link = model::CNetworkGraph::findLink(a, b);
            }
            // The node and the section are looked up independently, so one row may select either
            // of them, both or neither.
            if (model::ElementRecord* node = nodeOf(kod, uzel, pr))
                node->selected = 1;
            if (link && a && b && a->position.x != 0.0 && b->position.x != 0.0)
                link.link->selected = 1;
        }
    } catch (const dao::DaoException& failure) {
        tell(failure.description());
    }
    // Also reached after a read error, because the rows handled before it have already set their
    // marks and these must be shown.
    invalidateNetworkLayer();
    Redraw(true);
}

void CPeltaView::OpenQueryTableWindow(const std::string& name, const std::string& text) {
    auto* frame = qobject_cast<MainFrame*>(window());
    // Either the main window or an opener set on the view is enough; with neither there is nowhere
    // to show the table.
    if (!frame && !tableWindowOpener_)
        return;
    results::TableOpenArguments arguments;
    arguments.database = document().path().toStdString();
    arguments.table = name;
    arguments.sql = text;
    arguments.ownerCanEdit = false;
    arguments.programFolder = frame ? frame->programFolder().string() : std::string();
    results::TableWindowRequest request =
        results::fillTableWindowRequest(results::TableOpener::SchemeView, arguments, this);
    // Set after the fill, which returns a whole new request, so that a window over a user's query
    // is read-only whatever the fill decided.
    request.m_bReadOnly = true;
    if (tableWindowOpener_) {
        tableWindowOpener_(request);
        return;
    }
    // The frame cannot be null here: without an opener the check at the top has already returned
    // for a missing frame, and with one the branch above has.
    frame->openTableWindow(request, arguments.database);
}

} // namespace pelta::app

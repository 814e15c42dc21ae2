#include "results/tablewindowrequest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "platform/text/utf8.h"

namespace pelta::results {

namespace {

std::string inFolder(const std::string& folder, const char* name) {
    return (std::filesystem::path(folder) /
            std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name))))
        .string();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

struct ResultCaption {
    const char* table;
    const char* caption;
};

// The first row of a table gives its caption.
constexpr std::array<ResultCaption, 15> kResultTableCaptions{{
    {"BP_OUT", "Байпасы наружних теплопроводов"},
    {"DR_OUT", "Дроссельные органы потребителей"},
    {"ZD_OUT", "Задвижки"},
    {"ZD2_OUT", "Регулирующая арматура"},
    {"NS_OUT", "Насосные агрегаты"},
    {"PT_OUT", "Потребители"},
    {"PT_OUT", "Потребители отключенные "},
    {"RPP_OUT", "Регуляторы перепада давления в потребителях"},
    {"RS_OUT", "Сетевые регуляторы"},
    {"ITOG_OUT", "Теплопотребление полученное"},
    {"ITOG2_OUT", "Теплопотребление общее"},
    {"US_OUT", "Узлы системы"},
    {"UT_OUT", "Участки теплопроводов"},
    {"OK_OUT", "Обратные клапаны"},
    {"DRO_OUT", "Дроссельные органы"},
}};

constexpr std::array<const char*, 5> kAnalysisReports{
    "Расчетные параметры", "Анализ работы системы теплоснабжения", "Рассчитанные параметры",
    "Фактические параметры", "Отклонения"};

} // namespace

TableWindowRequest fillTableWindowRequest(TableOpener opener, const TableOpenArguments& arguments,
                                          QObject* ownerView) {
    TableWindowRequest request;
    const std::string& folder = arguments.programFolder;
    request.m_pOwnerView = opener == TableOpener::Request ? nullptr : ownerView;
    request.m_strHelpDatabase =
        inFolder(folder, opener == TableOpener::MapTable ? "Help_Map.mdb" : "Help_Основная.mdb");
    request.m_bReadOnly = opener == TableOpener::Request ? false : !arguments.ownerCanEdit;
    request.m_pOpenDatabase = opener == TableOpener::Refresh ? arguments.openDatabase : nullptr;
    request.m_strTable = arguments.table;
    request.m_nRecord = arguments.record == -1 ? 0 : arguments.record;
    if (request.m_nRecord > 0 && arguments.sql.empty()) {
        request.m_strSQL = "SELECT * FROM [" + arguments.table + "]";
        request.m_bHelpBySourceTable = false;
    } else {
        request.m_strSQL = arguments.sql;
        request.m_bHelpBySourceTable = arguments.helpBySourceTable;
    }
    request.m_strUnitsDatabase = inFolder(folder, "Единицы.mdb");
    request.m_strReferenceHelpDatabase = inFolder(folder, "Help_Справочная.mdb");
    request.m_strStandardHelpDatabase = inFolder(folder, "Help_СтандОбор.mdb");
    request.m_strDatabase = arguments.database;
    if (opener == TableOpener::Refresh) {
        request.m_strReferenceDatabase = inFolder(folder, "Справочная.mdb");
        request.m_strStandardDatabase = inFolder(folder, "СтандОбор.mdb");
    } else {
        request.m_strReferenceDatabase = arguments.database;
        request.m_strStandardDatabase = arguments.database;
    }
    request.m_nKind = arguments.kind;
    request.m_bFullEdit = arguments.fullEdit;
    request.m_bSelectedTab = arguments.selectedRows;
    request.m_selectedKeys = arguments.selectedKeys;
    return request;
}

int tableTabCount(const TableWindowRequest& request) {
    return request.m_bSelectedTab && request.m_nKind == TableKind::Scheme &&
                   request.m_strTable != "ITOG_OUT" && request.m_strTable != "ITOG2_OUT"
               ? 2
               : 1;
}

std::vector<std::string> buildTabQueries(const TableWindowRequest& request, int tabCount) {
    std::vector<std::string> queries;
    std::string all =
        request.m_nKind == TableKind::Scheme
            ? "SELECT * FROM [" + request.m_strTable + "] WHERE ([uzel_p] = \"\" OR [uzel_p] IS NULL)"
            : "SELECT * FROM [" + request.m_strTable + "]";
    if (!request.m_strSQL.empty())
        all = request.m_strSQL;
    queries.push_back(all);
    if (tabCount > 1 && request.m_nKind == TableKind::Scheme) {
        std::string selected = all;
        std::string condition = "[pr_videlen]";
        if (request.m_selectedKeys) {
            // The keys as numbers in the text: a statement binds a bounded number of values.
            condition = "[nomer] IN (";
            for (std::size_t i = 0; i < request.m_selectedKeys->size(); ++i) {
                if (i)
                    condition += ", ";
                condition += std::to_string((*request.m_selectedKeys)[i]);
            }
            condition += request.m_selectedKeys->empty() ? "NULL)" : ")";
        }
        replaceAll(selected, " where ", " WHERE ");
        if (selected.find(" WHERE ") != std::string::npos)
            replaceAll(selected, " WHERE ", " WHERE " + condition + " AND ");
        else
            selected += " WHERE " + condition;
        queries.push_back(selected);
    }
    return queries;
}

SplitQuery splitOrderBy(const std::string& sql) {
    const std::size_t at = text::toLower(sql).find("order by");
    if (at == std::string::npos)
        return {sql, {}};
    std::string sort = sql.substr(at + 8);
    const auto first = sort.find_first_not_of(' ');
    sort = first == std::string::npos ? std::string() : sort.substr(first);
    std::string cut = sql.substr(0, at);
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return {cut, sort};
}

std::string titleForKind(int kindText, const std::string& name) {
    static constexpr std::array<const char*, 5> kKindTexts{
        "исходная информация", "результат расчета режима", "справочная информация",
        "стандартное оборудование", "анализ работы системы"};
    if (kindText < 0 || kindText >= static_cast<int>(kKindTexts.size()))
        return name;
    return name + " - " + kKindTexts[kindText];
}

std::string tableWindowTitle(const TableWindowRequest& request) {
    const std::string& table = request.m_strTable;
    if (table.find("OUT") != std::string::npos) {
        for (const ResultCaption& row : kResultTableCaptions)
            if (table == row.table)
                return titleForKind(1, row.caption);
        return titleForKind(1, table);
    }
    for (const char* report : kAnalysisReports)
        if (table == report)
            return titleForKind(4, table);
    switch (request.m_nKind) {
    case TableKind::Reference:
        return titleForKind(2, table);
    case TableKind::StandardEquipment:
        return titleForKind(3, table);
    default:
        return titleForKind(0, table);
    }
}

} // namespace pelta::results

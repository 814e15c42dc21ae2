/*
 * Loads reference data from three library databases into one in-memory cache and answers lookups
 * of help texts, units, consumer tab layouts and scheme codes. loadLibraryTables fills the cache
 * once through the three load functions, and a database that cannot be opened leaves its part
 * empty. The find functions read only that cache, so before loading they report nothing found.
 * Trunk line and distribution network names are not cached: each request opens the database whose
 * path the export session holds. Pointers and references handed out point into the cache and hold
 * until resetLibraryTables.
 */
#include "dialogs/reference/referencedata.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "data/columnbinder.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "model/consumerschemedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/readscope.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

namespace stdfs = std::filesystem;

// The element help tables, "Help_" + name, in reading order.
constexpr std::string_view kElementHelpTables[] = {
    "Байпас",
    "Диафрагма",
    "Задвижка",
    "Регулирующая арматура",
    "Здание",
    "Источник тепла",
    "Калориферная установка",
    "Канал",
    "Категории зданий",
    "Компенсатор",
    "Коэффициенты вариации",
    "Манометр",
    "Местные сопротивления участка трубопровода",
    "Насосная станция",
    "Насосный агрегат",
    "Обратный клапан",
    "Опора",
    "Организация",
    "Потребитель обобщенный",
    "Потребитель реальный",
    "Радиаторы системы отопления",
    "Район эксплуатации",
    "Расходомер",
    "Расчетная схема",
    "Регулятор давления",
    "Регулятор перепада давления",
    "Регулятор расхода",
    "Регулятор температуры",
    "Система теплоснабжения",
    "Теплообменник",
    "Теплообменник пластинчатый",
    "Теплообменник трубчатый",
    "Термометр",
    "Удельные расходы",
    "Узел",
    "Узел подпитки",
    "Водоразборный прибор",
    "Узел с заданным напором",
    "Участок теплопровода",
    "ЦТП",
    "Элеватор",
    "Расчетные температуры",
    "Техники",
    "Объекты с измеряемыми параметрами",
    "График нагрузки ГВС",
};
// Adding or dropping a help table means changing this number too.
static_assert(std::size(kElementHelpTables) == 45);

// These names already carry the "Help_" prefix, while loadHelpTables adds it to the element names
// above.
constexpr std::string_view kGraphHelpTables[] = {
    "Help_TN_График нормативных температур",
    "Help_TG_Развернутый температурный график",
    "Help_TK_График температур качественного регулирования",
    "Help_GO_Месячный график работы источника",
    "Help_GT_Месячные температуры воздуха и грунта",
};

constexpr std::string_view kGeneralizedLayoutTable = "Исходные данные обобщенного потребителя по вкладкаам";
// Key under which the generalized consumer's tabs share consumerTabs with the real consumer's
// schemes, so findConsumerField("100") returns them.
constexpr std::string_view kGeneralizedLayoutKey = "100";

// The cache behind the find functions, filled by loadLibraryTables and emptied by
// resetLibraryTables.
struct ReferenceTables {
    bool loaded = false;
    // Keys in byte order of their cp1251 texts, as the tables were always walked.
    std::map<std::string, std::string, text::Cp1251Less> userUnits;
    // Upper-cased help table name, then upper-cased English field name, to the pair of help text
    // and unit.
    std::map<std::string, std::map<std::string, std::pair<std::string, std::string>, text::Cp1251Less>,
             text::Cp1251Less>
        helpUnits;
    std::map<std::string, RealConsumerLayoutRow, text::Cp1251Less> realConsumerLayout;
    // Tab numbers by field name, under the cxema of a real consumer or kGeneralizedLayoutKey.
    std::map<std::string, std::map<std::string, int>, text::Cp1251Less> consumerTabs;
    model::CConsumerSchemeData schemes;
};

// Built on first use, so no other static object's initialization order matters.
ReferenceTables& tables() {
    static ReferenceTables t;
    return t;
}

// Fills the consumer schemes, the real consumer layout rows and the tab maps from one database.
// The schemes object has to load its tab layout first, because the row loop asks it for the
// entries of each cxema.
void loadAuxiliary(ReferenceTables& t, const std::string& path) {
    dao::Database db;
    if (!openForReading(db, path))
        return;
    const dao::ReadScope read(db);
    t.schemes.loadConsumerSchemeStructure(db);
    // The model's reader gives the tab of every field; the rows below add the load values.
    t.schemes.loadConsumerTabLayout(db);
    data::ColumnBinder binder(data::BindMode::Model, &db);
    const std::vector<std::string>& layoutColumns = RealConsumerLayoutRow::realConsumerLayoutColumns();
    std::size_t nameBuilding = 0;
    while (nameBuilding < layoutColumns.size() && layoutColumns[nameBuilding] != "name_building")
        ++nameBuilding;
    forEachRow(db, kRealConsumerLayoutTable, [&](const dao::Recordset& rs) {
        // A new row for every record: the binder leaves a field alone when its column is missing,
        // so a reused row would carry over the previous record's value.
        RealConsumerLayoutRow row;
        bindRealConsumerLayoutRow(binder, rs, row);
        // Replaces the number just bound, so cached rows do not keep their table number.
        row.nomer = -1;
        // Set after binding, so name_building reads 1 whatever the table holds.
        row.values[nameBuilding] = 1;
        std::map<std::string, int>& tabs = t.consumerTabs[row.cxema];
        std::vector<std::pair<std::string, int>> entries;
        t.schemes.consumerTabEntries(row.cxema, entries);
        for (const auto& [name, tab] : entries)
            tabs[name] = tab;
        // The key is taken from row.cxema before the assignment moves the row's contents out. A
        // later row with the same cxema replaces the earlier one here, while its tab entries merge
        // into the same map.
        t.realConsumerLayout[row.cxema] = std::move(row);
    });
    forEachRow(db, kGeneralizedLayoutTable, [&](const dao::Recordset& rs) {
        std::map<std::string, int>& tabs = t.consumerTabs[std::string(kGeneralizedLayoutKey)];
        // Starts at 1 to leave out the first column. Each other column becomes an entry under its
        // own name: a column h holding 3 gives tabs["h"] = 3. With several rows the last one wins.
        for (int column = 1; column < rs.fieldCount(); ++column)
            tabs[rs.field(column).name] = readFieldInt(rs.value(column));
    });
}

void loadUserUnits(ReferenceTables& t, const std::string& path) {
    dao::Database db;
    if (!openForReading(db, path))
        return;
    const dao::ReadScope read(db);
    forEachRow(db, "ЕдиницыПользователя", [&](const dao::Recordset& rs) {
        // Quantity in the first column, unit in the third; a table with fewer than three columns
        // adds nothing.
        if (rs.fieldCount() >= 3)
            t.userUnits[readFieldText(rs.value(0))] = readFieldText(rs.value(2));
    });
}

void loadHelpTables(ReferenceTables& t, const std::string& path) {
    dao::Database db;
    if (!openForReading(db, path))
        return;
    const dao::ReadScope read(db);
    data::ColumnBinder binder(data::BindMode::Probe, &db);
    for (std::string_view name : kElementHelpTables) {
        const std::string table = "Help_" + std::string(name);
        // The entry is made even when the table yields no rows; findHelpUnit then fails on the
        // field instead of the table.
        auto& fields = t.helpUnits[text::toUpper(table)];
        forEachRow(db, table, [&](const dao::Recordset& rs) {
            ElementHelpRow row;
            bindElementHelpRow(binder, rs, table, row);
            // The row's own unit wins; an empty one is looked up by quantity in the user units,
            // and stays empty if the quantity is not there either. Graph help rows below have no
            // such fallback.
            std::string unit = row.Stand_Razmer.empty() ? findUserUnit(row.Velichina) : row.Stand_Razmer;
            fields[text::toUpper(row.English)] = {std::move(row.Help), std::move(unit)};
        });
    }
    for (std::string_view table : kGraphHelpTables) {
        auto& fields = t.helpUnits[text::toUpper(table)];
        forEachRow(db, table, [&](const dao::Recordset& rs) {
            GraphHelpRow row;
            bindGraphHelpRow(binder, rs, table, row);
            fields[text::toUpper(row.English)] = {std::move(row.Help), std::move(row.Stand_Razmer)};
        });
    }
}

// The name a calculation scheme's row joins to in `table`, by its key column.
std::string schemeCodeName(std::string_view nameColumn, std::string_view table, std::string_view keyColumn,
                           std::string_view kodRs) {
    // Opened anew on each call, so a changed database path takes effect at once.
    dao::Database db;
    if (!openForReading(db, getDatabasePath()))
        return {};
    const std::string schemes = "[Расчетная схема]";
    const std::string joined = "[" + std::string(table) + "]";
    const std::string key = "[" + std::string(keyColumn) + "]";
    // Table and column names are bracketed because some contain spaces, and are spliced in as
    // text, so they must come from constants as in the two callers. The scheme code goes in as a
    // parameter. For the trunk line the condition joins both tables on [nomer_magistral] and then
    // filters the scheme by [kod_rs].
    const std::string sql = "Select [" + std::string(nameColumn) + "]  From " + joined + ", " + schemes +
                            " Where " + joined + "." + key + "=" + schemes + "." + key + " AND " + schemes +
                            ".[kod_rs]=?";
    try {
        dao::Recordset rs(db);
        rs.open(sql, dao::Params{dao::Variant(std::string(kodRs))}, dao::RecordsetType::Snapshot);
        // No matching scheme gives an empty name, the same result as a failed open or query; if
        // several rows match, the first is used.
        if (rs.isEOF() || rs.fieldCount() < 1)
            return {};
        return readFieldText(rs.value(0));
    } catch (const dao::DaoException&) {
        return {};
    }
}

} // namespace

// Returns false instead of throwing for an empty path, a missing file or a DAO failure. The
// error_code form of is_regular_file keeps the file check from throwing as well.
bool openForReading(dao::Database& db, const std::string& path) {
    std::error_code ec;
    if (path.empty() || !stdfs::is_regular_file(path, ec))
        return false;
    dao::OpenOptions options;
    options.readOnly = true;
    try {
        db.open(path, options);
        return true;
    } catch (const dao::DaoException&) {
        return false;
    }
}

// The database path set here is what schemeCodeName opens; loadLibraryTables stores only the base
// folder.
void setLibraryPaths(std::string_view, const std::string& baseFolder, const std::string& databasePath) {
    exportSession().baseFolder = baseFolder;
    exportSession().databasePath = databasePath;
}

std::string getBaseFolder() {
    return exportSession().baseFolder;
}

std::string getDatabasePath() {
    return exportSession().databasePath;
}

// Units and help databases are looked for in the user's data folder first, then in the base
// folder; other names go straight to the base folder. A file found in neither still yields the
// plain joined path, which openForReading then rejects.
std::string libraryFilePath(const std::string& baseFolder, const std::string& name) {
    const bool libraryWritten = name == "Единицы.mdb" || name.starts_with("Help_");
    if (libraryWritten) {
        try {
            if (auto own = fs::findNoCase(fs::userDataFolder(kLibraryProgram), name))
                return own->string();
        } catch (const std::exception&) {
            // no user folder: the shipped file
        }
    }
    if (baseFolder.empty())
        return {};
    if (auto found = fs::findNoCase(baseFolder, name))
        return found->string();
    return (stdfs::path(baseFolder) / name).string();
}

void loadLibraryTables(std::string_view, const std::string& baseFolder, const std::string&) {
    ReferenceTables& t = tables();
    if (t.loaded)
        return;
    // Set before reading, so a missing or unreadable file is not tried again until
    // resetLibraryTables. Later calls return above and leave the stored base folder unchanged,
    // even if given another.
    t.loaded = true;
    exportSession().baseFolder = baseFolder;
    loadAuxiliary(t, libraryFilePath(baseFolder, "Вспомогат.mdb"));
    // The units first: help rows without a unit of their own take the user's.
    loadUserUnits(t, libraryFilePath(baseFolder, "Единицы.mdb"));
    loadHelpTables(t, libraryFilePath(baseFolder, "Help_Основная.mdb"));
}

// Full names in the order loadHelpTables reads them, element tables before graph tables.
std::vector<std::string> libraryHelpTableNames() {
    std::vector<std::string> names;
    for (std::string_view name : kElementHelpTables)
        names.push_back("Help_" + std::string(name));
    for (std::string_view name : kGraphHelpTables)
        names.emplace_back(name);
    return names;
}

// Rebuilds the cache in place at the same address, which clears the loaded flag so that the next
// loadLibraryTables reads the files again. Pointers from findRealConsumerField and
// findConsumerField dangle afterwards. The paths in the export session stay.
void resetLibraryTables() {
    ReferenceTables& t = tables();
    t.~ReferenceTables();
    new (&t) ReferenceTables();
}

bool libraryTablesLoaded() {
    return tables().loaded;
}

// Both names are upper-cased to match the stored keys. On false, help and unit keep the caller's
// values.
bool findHelpUnit(std::string_view helpTable, std::string_view english, std::string& help,
                  std::string& unit) {
    const auto& cache = tables().helpUnits;
    auto table = cache.find(text::toUpper(helpTable));
    if (table == cache.end())
        return false;
    auto field = table->second.find(text::toUpper(english));
    if (field == table->second.end())
        return false;
    help = field->second.first;
    unit = field->second.second;
    return true;
}

std::string findUserUnit(std::string_view quantity) {
    const auto& units = tables().userUnits;
    auto it = units.find(quantity);
    return it == units.end() ? std::string() : it->second;
}

const RealConsumerLayoutRow* findRealConsumerField(std::string_view cxema) {
    const auto& layout = tables().realConsumerLayout;
    auto it = layout.find(cxema);
    return it == layout.end() ? nullptr : &it->second;
}

const std::map<std::string, int>* findConsumerField(std::string_view key) {
    const auto& tabs = tables().consumerTabs;
    auto it = tabs.find(key);
    return it == tabs.end() ? nullptr : &it->second;
}

// Returns the first scheme, in cp1251 key order, whose load columns are non-zero exactly where the
// loads are, or an empty string. Only zero or non-zero counts, not the amounts. With loads[0] =
// 0.5, loads[3] = 0.2, the others and rez 0 and a14Mode 1, a row must have its first and fourth
// load columns non-zero, the other seven zero, and a14 and rez zero.
std::string findSchemeForLoads(const std::array<double, 9>& loads, double rez, int a14Mode) {
    bool anyHotWater = false;
    // Loads from index 3 on count as hot water; they decide whether rez is compared below.
    for (std::size_t i = 3; i < loads.size(); ++i)
        anyHotWater = anyHotWater || loads[i] != 0;
    for (const auto& [cxema, row] : tables().realConsumerLayout) {
        bool matches = true;
        for (std::size_t i = 0; i < loads.size() && matches; ++i)
            matches = (row.value(kSchemeLoadColumns[i]) != 0) == (loads[i] != 0);
        // The a14 test applies only when the first load is present: mode 0 wants a14 non-zero,
        // mode 1 wants it zero, and other modes accept both.
        if (matches && loads[0] != 0) {
            const bool a14 = row.value("a14") != 0;
            if (a14Mode == 0)
                matches = a14;
            else if (a14Mode == 1)
                matches = !a14;
        }
        // Without a hot water load a differing rez does not rule a scheme out.
        if (matches && anyHotWater)
            matches = (row.value("rez") != 0) == (rez != 0);
        if (matches)
            return cxema;
    }
    return {};
}

std::string getTrunkLineName(std::string_view kodRs) {
    return schemeCodeName("name_magistral", "Магистраль", "nomer_magistral", kodRs);
}

std::string getDistributionNetworkName(std::string_view kodRs) {
    return schemeCodeName("name_raspred", "Распределительная сеть", "nomer_raspred", kodRs);
}

// The reference stays bound to the same object across resetLibraryTables, but its contents are
// then empty until the next load.
const model::CConsumerSchemeData& consumerSchemeData() {
    return tables().schemes;
}

} // namespace pelta::dialogs

#include "app/runs/heatlossrun.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/text/utf8.h"

#include <memory>

namespace pelta::app {

namespace {

std::string errorEntry(int number, const std::string& table, const std::string& reason) {
    return "Ошибка " + std::to_string(number) + " :\n" + table + "\n" + reason;
}

// Prefixes and marks here are Latin, so a byte-wise look without case will do.
bool containsNoCase(std::string_view text, std::string_view part, bool atStart) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    std::string wanted(part);
    for (char& c : wanted)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const std::size_t at = upper.find(wanted);
    return atStart ? at == 0 : at != std::string::npos;
}

bool isRenumberedKey(std::string_view firstField) {
    return text::equalNoCase(firstField, "nomer") || text::equalNoCase(firstField, "nomer_building");
}

// Makes the indexes of a merged table as the merge wants them.
void replaceIndexes(dao::Database& copy, const std::string& table, std::vector<std::string>& errors) {
    const dao::TableDef def = copy.tableDef(table);
    for (auto index = def.indexes.rbegin(); index != def.indexes.rend(); ++index) {
        try {
            copy.deleteIndex(table, index->name);
        } catch (const dao::DaoException&) {
        }
    }
    if (def.indexes.empty() || def.fields.empty())
        return;
    try {
        copy.createIndex(table, dao::IndexDef::primaryKey(def.fields.front().name));
    } catch (const dao::DaoException& e) {
        errors.push_back(errorEntry(3, table, e.description()));
    }
}

void appendRows(dao::Database& copy, dao::Database& other, const std::string& table,
                std::vector<std::string>& errors) {
    dao::Recordset target(copy);
    dao::Recordset source(other);
    try {
        target.open(table, dao::RecordsetType::Table);
        source.open(other.resolveTableName(table), dao::RecordsetType::Table);
    } catch (const dao::DaoException&) {
        return;
    }
    const std::string firstField = target.fieldCount() > 0 ? target.field(0).name : std::string();
    const bool renumber = isRenumberedKey(firstField);
    dao::Transaction transaction(copy.workspace());
    for (; !source.isEOF(); source.moveNext()) {
        target.addNew();
        for (int column = 0; column < source.fieldCount(); ++column) {
            const std::string& name = source.field(column).name;
            if (renumber && text::equalNoCase(name, firstField))
                continue; // the copy numbers the row anew
            try {
                target.setValue(name, source.value(column));
            } catch (const dao::DaoException& e) {
                errors.push_back(errorEntry(1, table, e.description()));
            }
        }
        try {
            target.update();
        } catch (const dao::DaoException& e) {
            errors.push_back(errorEntry(2, table, e.description()));
            target.cancelUpdate();
        }
    }
    transaction.commit();
}

} // namespace

const std::vector<std::string>& heatLossResultTables() {
    static const std::vector<std::string> tables = {
        "POT_Материальная характеристика",
        "POT_Месячные потери через изоляцию",
        "POT_Нагрузки",
        "POT_Нормируемые месячные тепловые потери с утечкой сетевой воды",
        "POT_Нормы потерь надземными трубопроводами",
        "POT_Нормы потерь подземными трубопроводами",
        "POT_ПСВ с нормативной утечкой",
        "POT_Среднегодовые потери через изоляцию",
        "POT_Температуры",
        "POT_ЧАСОВЫЕ СРЕДНЕМЕСЯЧНЫЕ ТЕПЛОВЫЕ ПОТЕРИ",
        "TEKPAR_OUT",
        "TEMP_IST_OUT",
        "TEMP_PROD_OUT",
    };
    return tables;
}

std::vector<std::string> dropHeatLossTables(dao::Database& database) {
    std::vector<std::string> removed;
    for (const std::string& table : heatLossResultTables()) {
        try {
            database.deleteTable(table);
            removed.push_back(table);
        } catch (const dao::DaoException&) {
            // absent: nothing to remove
        }
    }
    return removed;
}

bool mergeLeavesAlone(std::string_view tableName) {
    static const char* const perNetwork[] = {
        "TG_Развернутый температурный график",
        "TK_График температур качественного регулирования",
        "TN_График нормативных температур",
        "Месячный график работы источника",
        "Температуры воздуха и грунта",
        "Район эксплуатации",
        "Система теплоснабжения",
        "Направления",
        "Организация",
        "Объекты с измеряемыми параметрами",
    };
    for (const char* system : {"pelta_", "MSys", "sqlite_"})
        if (containsNoCase(tableName, system, true))
            return true;
    if (containsNoCase(tableName, "_OUT", false))
        return true;
    for (const char* name : perNetwork)
        if (text::equalNoCase(tableName, name))
            return true;
    return false;
}

std::vector<std::string> readHeatSources(dao::Database& database) {
    std::vector<std::string> sources;
    dao::Recordset rs(database);
    rs.open("SELECT [kod_ist] FROM [Источник тепла]", dao::RecordsetType::Snapshot);
    for (; !rs.isEOF(); rs.moveNext())
        sources.push_back(rs.value(0).toText());
    return sources;
}

bool appendSchemeTables(dao::Database& copy, const std::string& otherPath, const std::string& otherPassword,
                        std::vector<std::string>& errors) {
    dao::Workspace workspace;
    dao::Database other(workspace);
    try {
        dao::OpenOptions options;
        options.readOnly = true;
        options.password = otherPassword;
        other.open(otherPath, options);
    } catch (const dao::DaoException&) {
        return false;
    }
    for (const std::string& table : copy.tableNames()) {
        if (mergeLeavesAlone(table))
            continue;
        replaceIndexes(copy, table, errors);
        if (other.tableExists(table))
            appendRows(copy, other, table, errors);
    }
    other.close();
    return true;
}

QString documentArgument(const QString& documentPath) {
    return documentPath.isEmpty() ? QStringLiteral("Pelta1.mdb") : documentPath;
}

QStringList normativeLossArguments(const QString& copyPath, const QString& documentPath,
                                   const QString& source, LossSeason season) {
    return {copyPath,
            QStringLiteral("-f"),
            documentArgument(documentPath),
            QStringLiteral("-poteri"),
            source,
            QStringLiteral("-sezon"),
            QString::number(static_cast<int>(season))};
}

QStringList actualLossArguments(const QString& workingPath, const QString& documentPath,
                                const ActualLossSettings& settings) {
    QStringList arguments = {
        workingPath,     QStringLiteral("-f"),   documentArgument(documentPath), QStringLiteral("-poteri"),
        settings.source, QStringLiteral("-fakt")};
    if (settings.period == LossPeriod::Month)
        arguments << QStringLiteral("-month") << QString::number(settings.month);
    else
        arguments << QStringLiteral("-sezon") << QString::number(static_cast<int>(settings.season));
    return arguments;
}

HeatLossCopy::HeatLossCopy(const std::string& workingPath, const std::string& password)
    : folder_("pelta-losses") {
    const std::string name = std::filesystem::path(workingPath).filename().string();
    path_ = (folder_.path() / (name.empty() ? std::string("scheme.mdb") : name)).string();
    const std::string failure = "Не удалось сделать копию базы данных " + workingPath + ": ";
    try {
        dao::Workspace workspace;
        dao::Database source(workspace);
        dao::OpenOptions options;
        options.readOnly = true;
        options.password = password;
        source.open(workingPath, options);
        source.copyTo(path_);

        dao::Database check(workspace);
        check.open(path_, options);
        if (check.tableNames() != source.tableNames())
            throw HeatLossError(failure + "копия отличается от базы данных");
    } catch (const dao::DaoException& e) {
        throw HeatLossError(failure + e.description());
    }
}

NormativeLossRun prepareNormativeLossRun(const NormativeLossInputs& inputs) {
    NormativeLossRun run;
    const std::string password = inputs.password.value_or(std::string());
    run.copy = std::make_unique<HeatLossCopy>(inputs.workingDatabasePath, password);
    {
        dao::Workspace workspace;
        dao::Database copy(workspace);
        try {
            dao::OpenOptions options;
            options.password = password;
            copy.open(run.copy->path(), options);
            for (const auto& [path, schemePassword] : inputs.additionalSchemes)
                if (!appendSchemeTables(copy, path, schemePassword, run.mergeErrors))
                    throw HeatLossError("Не открывается база данных дополнительной схемы " + path);
            dropHeatLossTables(copy);
            if (inputs.writeSelection)
                inputs.writeSelection(copy);
        } catch (const dao::DaoException& e) {
            throw HeatLossError("Копия базы данных не подготовлена: " + e.description());
        }
    }
    run.request.programFolder = inputs.programFolder;
    run.request.programName = kEngineProgramName;
    run.request.arguments = normativeLossArguments(QString::fromStdString(run.copy->path()),
                                                   inputs.documentPath, inputs.source, inputs.season);
    run.request.password = inputs.password;
    run.request.protocolPath = ProtocolFile::pathForDocument(inputs.documentPath);
    return run;
}

RunRequest prepareActualLossRun(dao::Database& workingDatabase, const std::filesystem::path& programFolder,
                                const QString& documentPath, const std::optional<std::string>& password,
                                const ActualLossSettings& settings) {
    RunRequest request;
    request.programFolder = programFolder;
    request.programName = kEngineProgramName;
    request.arguments =
        actualLossArguments(QString::fromStdString(workingDatabase.path()), documentPath, settings);
    request.password = password;
    request.protocolPath = ProtocolFile::pathForDocument(documentPath);
    dropHeatLossTables(workingDatabase);
    return request;
}

} // namespace pelta::app

#include "app/runs/processarchive.h"

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"
#include "platform/text/numtext.h"

#include <filesystem>

namespace pelta::app {

namespace {
std::string timeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}
} // namespace

struct ProcessArchive::Impl {
    dao::Workspace workspace;
    dao::Database database{workspace};
};

std::string ProcessArchive::filePath(const std::string& server, const std::string& project) {
    return (std::filesystem::path(server) / project).string();
}

ProcessArchive::ProcessArchive(const std::string& server, const std::string& project)
    : impl_(std::make_unique<Impl>()) {
    const std::string path = filePath(server, project);
    std::error_code error;
    if (server.empty() || project.empty() || !std::filesystem::is_regular_file(path, error))
        throw ArchiveError("Архив не найден: сервер \"" + server + "\", проект \"" + project + "\"");
    try {
        dao::OpenOptions options;
        options.readOnly = true;
        impl_->database.open(path, options);
        if (!impl_->database.tableExists("archive"))
            throw ArchiveError("Файл " + path + " не является архивом: нет таблицы archive");
    } catch (const dao::DaoException& e) {
        throw ArchiveError("Архив " + path + " не открывается: " + e.description());
    }
}

ProcessArchive::~ProcessArchive() = default;

std::string ProcessArchive::readTagValue(const QDateTime& time, const std::string& tag) {
    try {
        dao::Recordset rs(impl_->database);
        rs.open("SELECT [value] FROM [archive] WHERE [tag]=? AND [time]=?",
                {dao::Variant(tag), dao::Variant(timeText(time))}, dao::RecordsetType::Snapshot);
        return rs.isEOF() ? std::string() : rs.value(0).toText();
    } catch (const dao::DaoException& e) {
        throw ArchiveError("Архив не читается: " + e.description());
    }
}

void ProcessArchive::create(const std::string& path, const std::vector<Row>& rows) {
    dao::Database::createDatabase(path);
    dao::Workspace workspace;
    dao::Database database(workspace);
    database.open(path);
    database.execute("CREATE TABLE [archive] ([tag] TEXT(255), [time] TEXT(19), [value] TEXT(255))");
    dao::Transaction transaction(workspace);
    for (const Row& row : rows)
        database.execute("INSERT INTO [archive] ([tag], [time], [value]) VALUES (?, ?, ?)",
                         {dao::Variant(row.tag), dao::Variant(timeText(row.time)), dao::Variant(row.value)});
    transaction.commit();
}

std::vector<double> fetchHourlyTemperatures(ProcessArchive& archive, const QDate& day,
                                            const std::string& tag) {
    std::vector<double> temperatures;
    QDateTime time(day, QTime(20, 0, 0));
    for (int hour = 0; hour < 24; ++hour) {
        temperatures.push_back(text::atofC(archive.readTagValue(time, tag)));
        time = time.addSecs(3600);
    }
    return temperatures;
}

} // namespace pelta::app

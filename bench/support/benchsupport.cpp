#include "bench/support/benchsupport.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace pelta::benchsupport {

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

double secondsSince(Clock::time_point start) {
    return secondsBetween(start, Clock::now());
}

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

long peakMemoryKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

BenchArguments::BenchArguments(int argc, char** argv, std::initializer_list<std::string_view> valueOptions) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool takesValue =
            std::find(valueOptions.begin(), valueOptions.end(), argument) != valueOptions.end();
        if (takesValue && i + 1 < argc)
            options_.emplace_back(argument, argv[++i]);
        else
            sizes_.push_back(std::atoi(argument.c_str()));
    }
}

const std::string* BenchArguments::find(std::string_view option) const {
    const std::string* value = nullptr;
    for (const auto& [name, given] : options_)
        if (name == option)
            value = &given;
    return value;
}

std::string BenchArguments::text(std::string_view option, const std::string& fallback) const {
    const std::string* value = find(option);
    return value ? *value : fallback;
}

int BenchArguments::integer(std::string_view option, int fallback) const {
    const std::string* value = find(option);
    return value ? std::atoi(value->c_str()) : fallback;
}

double BenchArguments::number(std::string_view option, double fallback) const {
    const std::string* value = find(option);
    return value ? std::atof(value->c_str()) : fallback;
}

std::vector<int> BenchArguments::sizes(std::vector<int> fallback) const {
    return sizes_.empty() ? fallback : sizes_;
}

long bareScan(const std::string& path, const std::vector<std::string>& tables) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return -1;
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    long rows = 0;
    double sink = 0;
    for (const std::string& table : tables) {
        const std::string sql = "SELECT * FROM \"" + table + "\"";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            continue;
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(statement, &sqlite3_finalize);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    sink += sqlite3_column_double(statement, c);
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
                    sink += static_cast<double>(text.size());
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
    // The sum is kept so that the reads are not optimised away.
    return sink < 0 ? -1 : rows;
}

} // namespace pelta::benchsupport

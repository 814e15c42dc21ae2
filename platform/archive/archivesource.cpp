#include "platform/archive/archivesource.h"

#include <ctime>
#include <stdexcept>

#include "platform/text/numtext.h"

namespace pelta::archive {

std::string formatArchiveTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return {};
    return text::formatC("%d-%02d-%02d %d:%02d:%02d.000", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                         tm.tm_hour, tm.tm_min, tm.tm_sec);
}

namespace {

std::string valueText(const ArchivedValue& archived) {
    switch (archived.type) {
    case ValueType::Real: {
        std::size_t consumed = 0;
        const double value = text::parseDouble(archived.value, &consumed);
        return consumed == 0 ? archived.value : text::formatC("%.2f", value);
    }
    case ValueType::Integer: {
        std::size_t consumed = 0;
        const long value = text::parseLong(archived.value, &consumed);
        return consumed == 0 ? archived.value : std::to_string(value);
    }
    case ValueType::Text:
        break;
    }
    return archived.value;
}

} // namespace

bool ArchiveSource::Open(const std::string& server, const std::string& project) {
    Close();
    server_ = server;
    project_ = project;
    openError_.clear();
    if (std::optional<std::string> error = connect(server, project)) {
        openError_ = std::move(*error);
        errorFlag_ = true;
        return false;
    }
    connected_ = true;
    return true;
}

std::string ArchiveSource::ReadTagValues(std::int64_t moment, const std::string& tag) {
    if (!connected_ || errorFlag_)
        return {};
    const std::string from = formatArchiveTime(moment - kReadWindowSeconds);
    const std::string to = formatArchiveTime(moment);
    try {
        const std::optional<ArchivedValue> found = lastValue(tag, from, to);
        if (!found) {
            lastError_ = "Нет значения тега " + tag + " с " + from + " по " + to;
            return {};
        }
        return valueText(*found);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return {};
    }
}

void ArchiveSource::Close() {
    if (!connected_)
        return;
    disconnect();
    connected_ = false;
}

std::string ArchiveSource::connectionText() const {
    return "Provider=" + provider + ";Catalog=" + project_ + ";Data Source=" + server_ + "\\WinCC";
}

} // namespace pelta::archive

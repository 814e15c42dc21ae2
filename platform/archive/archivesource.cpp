/*
 * Turns moments into archive time texts and back, and runs the open, read and close cycle that an
 * archive implementation plugs into. Open closes an earlier connection and calls connect;
 * ReadTagValues hands a window to lastValue and formats the result by its type. The archive is
 * asked only while connected_ is true and errorFlag_ is false. A successful Open leaves errorFlag_
 * as it was, so after a failure clearErrorFlag has to be called before reads work again.
 */
#include "platform/archive/archivesource.h"

#include <ctime>
#include <stdexcept>

#include "platform/text/numtext.h"

namespace pelta::archive {

namespace {

std::string formatUtc(const char* format, std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return {};
    // tm_year counts from 1900 and tm_mon from 0, so March 2011 is held as 111 and 2.
    return text::formatC(format, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec);
}

// Reads the whole number at `at` (at most `digits` digits) and moves past it.
std::optional<int> readNumber(std::string_view text, std::size_t& at, std::size_t digits) {
    const std::size_t start = at;
    int value = 0;
    // The digit limit keeps value far from overflow, and a shorter number ends at its separator:
    // "9:05" gives 9 with `at` left on the colon.
    while (at < text.size() && at - start < digits && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    if (at == start)
        return std::nullopt;
    return value;
}

bool readChar(std::string_view text, std::size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected)
        return false;
    ++at;
    return true;
}

} // namespace

std::string formatArchiveTime(std::int64_t seconds) {
    return formatUtc("%d-%02d-%02d %d:%02d:%02d.000", seconds);
}

std::string formatArchiveStamp(std::int64_t seconds) {
    return formatUtc("%04d-%02d-%02d %02d:%02d:%02d.000", seconds);
}

std::optional<std::int64_t> parseArchiveTime(std::string_view text) {
    std::size_t at = 0;
    const std::optional<int> year = readNumber(text, at, 4);
    if (!year || !readChar(text, at, '-'))
        return std::nullopt;
    const std::optional<int> month = readNumber(text, at, 2);
    if (!month || !readChar(text, at, '-'))
        return std::nullopt;
    const std::optional<int> day = readNumber(text, at, 2);
    if (!day || !readChar(text, at, ' '))
        return std::nullopt;
    const std::optional<int> hour = readNumber(text, at, 2);
    if (!hour || !readChar(text, at, ':'))
        return std::nullopt;
    const std::optional<int> minute = readNumber(text, at, 2);
    if (!minute || !readChar(text, at, ':'))
        return std::nullopt;
    const std::optional<int> second = readNumber(text, at, 2);
    // readNumber takes no sign, so hour, minute and second need no lower bound. A second of 60
    // passes as a leap second, and timegm carries it into the next minute.
    if (!second || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
        *second > 60)
        return std::nullopt;
    // A third digit or a zone letter after the seconds is refused, while whatever follows a dot is
    // ignored.
    if (at < text.size() && text[at] != '.')
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    // timegm reads the fields as UTC, matching gmtime_r above; mktime would shift the moment by
    // the local zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

namespace {

std::string valueText(const ArchivedValue& archived) {
    switch (archived.type) {
    case ValueType::Real: {
        std::size_t consumed = 0;
        const double value = text::parseDouble(archived.value, &consumed);
        // A text that no number could be read from comes back unchanged instead of as 0.00.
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
    // connected_ is still false here, so Close will not call disconnect after a failure: connect
    // has to release what it opened itself.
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
        const std::optional<ArchivedValue> found = lastValue(tag, moment - kReadWindowSeconds, moment);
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

/*
 * Turns telemetry values into display text and takes tags apart into item and factor. opcValueText
 * picks the form by value type, with numeric and formatG doing the number work and dateText the
 * dates. parseTagFactor and formatTagFactor convert between a tag and its parts.
 */
#include "platform/opc/opcvalue.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace pelta::opc {

namespace {

bool scalable(int type) {
    return type == vt::I2 || type == vt::I4 || type == vt::R4 || type == vt::R8 || type == vt::UI2 ||
           type == vt::UI4;
}

// Narrows the stored integer to the width and sign of its type first: 65535 gives -1 as I2 but
// 65535 as UI2. A double holds every 32-bit integer exactly, so nothing is lost.
double numeric(const TelemetryValue& value) {
    switch (value.type) {
    case vt::R4:
    case vt::R8:
        return value.real;
    case vt::UI2:
        return static_cast<double>(static_cast<std::uint16_t>(value.integer));
    case vt::UI4:
        return static_cast<double>(static_cast<std::uint32_t>(value.integer));
    case vt::I2:
        return static_cast<double>(static_cast<std::int16_t>(value.integer));
    default:
        return static_cast<double>(static_cast<std::int32_t>(value.integer));
    }
}

// Days since 30.12.1899 to a civil date (proleptic Gregorian).
std::string dateText(double oleDate) {
    // The floor drops the time of day. For 45000.75 this gives 19431, then z = 738899, era 5, doe
    // 8414, yoe 23, doy 14 and mp 0, which is 15.03.2023.
    const long long days = static_cast<long long>(std::floor(oleDate)) - 25569; // to days since 1.1.1970
    long long z = days + 719468;
    // The shift makes division round down for negative z as well: -1 falls in era -1, not 0.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // The years counted above begin in March, so January and February belong to the next civil
    // year.
    if (month <= 2)
        ++year;
    char text[80];
    std::snprintf(text, sizeof text, "%02lld.%02lld.%lld", day, month, year);
    return text;
}

} // namespace

std::string formatG(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string opcValueText(const TelemetryValue& value, double factor) {
    std::string text;
    // Scaling changes the form too: an I4 of 1234567 shows in full with factor 1, but as
    // 2.46913e+06 with factor 2.
    if (factor != 1.0 && scalable(value.type)) {
        text = formatG(numeric(value) * factor);
    } else {
        switch (value.type) {
        case vt::I2:
        case vt::I4:
        case vt::UI2:
        case vt::UI4:
            text = std::to_string(static_cast<long long>(numeric(value)));
            break;
        case vt::R4:
        case vt::R8:
            text = formatG(value.real);
            break;
        case vt::Date:
            text = dateText(value.real);
            break;
        case vt::BStr:
            text = value.text;
            break;
        case vt::Bool:
            text = value.integer != 0 ? "On" : "Off";
            break;
        default:
            text = "vt" + std::to_string(value.type);
            break;
        }
    }
    if (text.size() > 255)
        text.resize(255);
    return text;
}

TagFactor parseTagFactor(const std::string& tag) {
    TagFactor parsed;
    const auto bar = tag.find('|');
    if (bar == std::string::npos) {
        parsed.item = tag;
        return parsed;
    }
    parsed.item = tag.substr(0, bar);
    const char* first = tag.data() + bar + 1;
    const char* last = tag.data() + tag.size();
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped here:
    // "Temp| +0.5" gives item "Temp" and factor 0.5.
    while (first < last && (*first == ' ' || *first == '\t'))
        ++first;
    if (first < last && *first == '+')
        ++first;
    double factor = 0.0;
    const auto result = std::from_chars(first, last, factor);
    // from_chars also reads "inf" and "nan", hence the finite check. An empty factor fails as
    // well, and factor keeps its default of 1.
    if (result.ec != std::errc() || !std::isfinite(factor)) {
        parsed.factorValid = false;
        return parsed;
    }
    parsed.factor = factor;
    return parsed;
}

std::string formatTagFactor(const std::string& item, double factor) {
    if (factor == 1.0)
        return item;
    // The factor is written with six significant digits, so 0.1234567 becomes 0.123457.
    return item + "|" + formatG(factor);
}

std::string browsePath(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names)
        path += (path.empty() ? "" : ".") + name;
    return path;
}

} // namespace pelta::opc

/*
 * Reads typed values out of one packed row record by 1-based field number. Every accessor ends up
 * in data(), which checks kind, field number, declared type and record length; its null becomes an
 * empty or zero value, so callers cannot tell a missing field from a blank one. Numbers that are
 * not finite raise RowRefused instead.
 */
#include "converter/core/oldrow.h"

#include "converter/core/converterror.h"

#include <cmath>
#include <cstring>

namespace pelta::converter {

const char* OldRow::data(int field, FieldType expected) const {
    if (kind_ < 0 || kind_ >= KindCount)
        return nullptr;
    const auto& fields = kindFields(kind_);
    if (field < 1 || field > static_cast<int>(fields.size()) ||
        fields[static_cast<std::size_t>(field - 1)].type != expected)
        return nullptr;
    const int offset = recordFieldOffset(kind_, field);
    const int size = expected == FieldType::Text    ? fields[static_cast<std::size_t>(field - 1)].width
                     : expected == FieldType::Short ? 2
                                                    : 4;
    // A field cut off by the end of a short record counts as missing as a whole.
    if (offset + size > static_cast<int>(packed_.size()))
        return nullptr;
    return packed_.data() + offset;
}

std::string OldRow::text(int field) const {
    const char* p = data(field, FieldType::Text);
    if (!p)
        return {};
    const int width = kindFields(kind_)[static_cast<std::size_t>(field - 1)].width;
    // A text filling its whole width has no NUL, so the width bounds the scan.
    return std::string(p, strnlen(p, static_cast<std::size_t>(width)));
}

char OldRow::letter(int field) const {
    const std::string t = text(field);
    return t.empty() ? '\0' : t[0];
}

std::int16_t OldRow::i16(int field) const {
    const char* p = data(field, FieldType::Short);
    if (!p)
        return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // Low byte first on any host: FF FF gives 65535, which the cast turns into -1.
    return static_cast<std::int16_t>(u[0] | (u[1] << 8));
}

float OldRow::f32(int field) const {
    const char* p = data(field, FieldType::Float);
    if (!p)
        return 0.0f;
    std::uint32_t bits = 0;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // Starts at the highest byte: 00 00 80 3F gives 0x3F800000, which is 1.0.
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | u[i];
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v))
        throw RowRefused("поле " + std::to_string(field) + ": значение вне диапазона");
    return v;
}

double OldRow::scaled(int mantissa, int exponent) const {
    // Mantissa 1.5 with exponent 3 gives 1500; a missing exponent reads as 0 and leaves the
    // mantissa unchanged.
    const double value = static_cast<double>(f32(mantissa)) * std::pow(10.0, i16(exponent));
    // A huge exponent makes the power infinite, and a zero mantissa times that is NaN, so it is
    // refused too.
    if (!std::isfinite(value))
        throw RowRefused("поля " + std::to_string(mantissa) + " и " + std::to_string(exponent) +
                         ": значение вне диапазона");
    return value;
}

} // namespace pelta::converter

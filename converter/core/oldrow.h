#pragma once
// One row of an old project: its kind and packed fields, read field by field.

#include "converter/core/oldlayout.h"

#include <cstdint>
#include <string>

namespace pelta::converter {

class OldRow {
public:
    OldRow() = default;
    // `packed` must hold at least packedLength(kind) bytes.
    OldRow(int kind, std::string packed) : kind_(kind), packed_(std::move(packed)) {}

    int kind() const { return kind_; }
    const std::string& packed() const { return packed_; }

    // Raw 866 bytes of a text field: its width, ending early at a NUL, blanks kept.
    std::string text(int field) const;
    // First byte of a text field, NUL when empty.
    char letter(int field) const;
    std::int16_t i16(int field) const;
    // Raises RowRefused for an infinite or NaN value.
    float f32(int field) const;
    // Float field `mantissa` times 10 to the short field `exponent`; raises
    // RowRefused when the product is not a finite double.
    double scaled(int mantissa, int exponent) const;

private:
    const char* data(int field, FieldType expected) const;

    int kind_ = -1;
    std::string packed_;
};

} // namespace pelta::converter

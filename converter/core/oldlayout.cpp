#include "converter/core/oldlayout.h"

#include <stdexcept>
#include <string>

namespace pelta::converter {

namespace {

// Compact layouts: "t", "s" or "f" (text, short, float) and the width.
constexpr std::array<std::string_view, KindCount> kLayouts = {
    "t18 t25 t20 t3 t5 t1 t8 t18",
    "t3 t10 f6 f6 t8",
    "t3 f4 f4 f4 f4 f4 f4 f4 f4 f4 f4 f4",
    "t3 f5 f5 f5 f5 f5 f5 f5 f5 f5 f5 f5 f5 f5 f5",
    "t3 t10 t1 f4 t3 t10 t1 f4 t3 t10 t1 f4 t3 t10 t1 f4 t3 t10 t1 f4 t3 t10 t1 f4",
    "t1 t1 t3 t10 t20 f4 t3 t3 s3 f7 f7 f5 f7 f7 f7 f7 f7 f7 f7 s3 f7 f7 f7 f5 f5 t3 t1 t1 t1 f6 s3 t1 f6 s3 "
    "t1 f6 s3 t1",
    "t1 t1 t3 t10 t1 t3 t10 t1 s1 s4 s4 f4 t1 f5 f4 t3 t3 f5 s3 t1 s2 f4",
    "t1 t3 t10 t1 t3 t10 t1 t1 f5 f3 f6 f9 f10 f14 f5 f6 s2 t20",
    "t1 t3 t10 t1 t3 t10 t1 t3 t10 t1 f5 f5 s5 f5 f6 s3 f6 s3",
    "t1 t3 t10 t1 t3 t10 t1 f5 f3 s5 f5 f6 s3 f6 s3",
    "t3 t10 t1 f5 f5 f5 f5 f5 f5 s1 f5 t1 f5 f5 s4",
    "t1 t3 t10 t1 t3 t10 t1 t3 t10 t1 f5 f5 s4 s4 f4 f6 f6 s3 t16",
    "t1 t3 t10 t1 t3 t10 t1 f5 f5 s3 f5 s3 t10",
    "t25 t5 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6",
    "t5 s2 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6",
    "t3 t10 t1 s1 f3 f3 f3 f3 f3 f3 s2 t1 f3 f3 f3 t1 s1 s1 f3 f3 f3 f3 f4 f4",
    "t72",
};

constexpr std::array<std::string_view, KindCount> kCodes = {
    "РС", "ЗН", "УР", "КВ", "УС", "ПТ", "УТ", "НС", "РД", "РР", "УП", "БП", "ЗД", "Н1", "Н2", "ДР", "**",
};

std::vector<FieldDescriptor> parseLayout(std::string_view layout) {
    std::vector<FieldDescriptor> fields;
    std::size_t pos = 0;
    while (pos < layout.size()) {
        std::size_t end = layout.find(' ', pos);
        if (end == std::string_view::npos)
            end = layout.size();
        const std::string_view item = layout.substr(pos, end - pos);
        const int width = std::stoi(std::string(item.substr(1)));
        const FieldType type = item[0] == 't'   ? FieldType::Text
                               : item[0] == 's' ? FieldType::Short
                                                : FieldType::Float;
        fields.push_back({type, width});
        pos = end + 1;
    }
    return fields;
}

const std::array<std::vector<FieldDescriptor>, KindCount>& allFields() {
    static const auto fields = [] {
        std::array<std::vector<FieldDescriptor>, KindCount> a;
        for (int k = 0; k < KindCount; ++k)
            a[k] = parseLayout(kLayouts[k]);
        return a;
    }();
    return fields;
}

int numberSize(FieldType t) {
    switch (t) {
    case FieldType::Short:
        return 2;
    case FieldType::Double:
        return 8;
    default:
        return 4;
    }
}

int advance(int offset, const FieldDescriptor& f) {
    if (f.type == FieldType::Text)
        return offset + f.width + (f.width > 1 ? 1 : 0);
    return ((offset + 1) & ~1) + numberSize(f.type);
}

} // namespace

const std::vector<FieldDescriptor>& kindFields(int kind) {
    if (kind < 0 || kind >= KindCount)
        throw std::out_of_range("record kind " + std::to_string(kind));
    return allFields()[static_cast<std::size_t>(kind)];
}

std::string_view kindCode(int kind) {
    return kind >= 0 && kind < KindCount ? kCodes[static_cast<std::size_t>(kind)] : std::string_view();
}

int recordFieldOffset(int kind, int field) {
    const auto& fields = kindFields(kind);
    int offset = 0;
    for (int i = 0; i + 1 < field && i < static_cast<int>(fields.size()); ++i)
        offset = advance(offset, fields[static_cast<std::size_t>(i)]);
    if (field >= 1 && field <= static_cast<int>(fields.size()) &&
        fields[static_cast<std::size_t>(field - 1)].type != FieldType::Text)
        offset = (offset + 1) & ~1;
    return offset;
}

int packedLength(int kind) {
    int offset = 0;
    for (const auto& f : kindFields(kind))
        offset = advance(offset, f);
    return offset;
}

int rowLength(int kind) {
    return (packedLength(kind) + 2 + 1) & ~1;
}

} // namespace pelta::converter

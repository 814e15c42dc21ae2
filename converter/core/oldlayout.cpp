#include "converter/core/oldlayout.h"

#include <stdexcept>
#include <string>

namespace pelta::converter {

namespace {

// Compact layouts: "t<width>" text, "s" short, "f" float.
constexpr std::array<std::string_view, KindCount> kLayouts = {
    "t18 t25 t20 t3 t5 t1 t8 t18",
    "t3 t10 f f t8",
    "t3 f f f f f f f f f f f",
    "t3 f f f f f f f f f f f f f f",
    "t3 t10 t1 f t3 t10 t1 f t3 t10 t1 f t3 t10 t1 f t3 t10 t1 f t3 t10 t1 f",
    "t1 t1 t3 t10 t20 f t3 t3 s f f f f f f f f f f s f f f f f t3 t1 t1 t1 f s t1 f s t1 f s t1",
    "t1 t1 t3 t10 t1 t3 t10 t1 s s s f t1 f f t3 t3 f s t1 s f",
    "t1 t3 t10 t1 t3 t10 t1 t1 f f f f f f f f s t20",
    "t1 t3 t10 t1 t3 t10 t1 t3 t10 t1 f f s f f s f s",
    "t1 t3 t10 t1 t3 t10 t1 f f s f f s f s",
    "t3 t10 t1 f f f f f f s f t1 f f s",
    "t1 t3 t10 t1 t3 t10 t1 t3 t10 t1 f f s s f f f s t16",
    "t1 t3 t10 t1 t3 t10 t1 f f s f s t10",
    "t25 t5 t3 t10 f f f t3 t10 f f f t3 t10 f f f t3 t10 f f f",
    "t5 s t3 t10 f f f t3 t10 f f f t3 t10 f f f t3 t10 f f f",
    "t3 t10 t1 s f f f f f f s t1 f f f t1 s s f f f f f f",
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
        if (item[0] == 't')
            fields.push_back({FieldType::Text, std::stoi(std::string(item.substr(1)))});
        else if (item[0] == 's')
            fields.push_back({FieldType::Short, 2});
        else
            fields.push_back({FieldType::Float, 4});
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

/*
 * Turns compact layout strings into field descriptors and derives from them where each field lies
 * in a packed row record. The strings are parsed once, on the first kindFields call, into a table
 * that stays for the whole run; offsets and lengths are recomputed from it at each call. Titles,
 * codes and layouts are parallel arrays indexed by record kind, so their order has to match
 * OldKind. A changed width or type can move the fields after it, so the layouts must keep matching
 * the rows already stored in project files.
 */
#include "converter/core/oldlayout.h"

#include "platform/text/codepage.h"

#include <stdexcept>
#include <string>

namespace pelta::converter {

namespace {

// Compact layouts: "t", "s" or "f" (text, short, float) and the width, then
// optionally "(minimum,maximum,default)" with empty parts unset and the allowed
// characters of a one-character field in double quotes.
constexpr std::array<std::string_view, KindCount> kLayouts = {
    "t18 t25 t20 t3 t5 t1\"ЗЛ\" t8 t18",
    "t3 t10 f6 f6 t8",
    "t3 f4(0.1,,1) f4(0.1,,1) f4(0.1,,1) f4(0.1,,1) f4(0.1,,1) f4(0.1,,1) f4(0.1,,1) f4(0.1,,1) f4(0.1,,1) "
    "f4(0.1,,1) f4(0.1,,1)",
    "t3 f5 f5(,,1) f5(,,1) f5(,,1) f5(,,1) f5(,,1) f5(,,1) f5(,,1) f5(,,1) f5(,,1) f5(,,1) f5(,,1) f5 f5",
    "t3 t10 t1\" ПО\" f4 t3 t10 t1\" ПО\" f4 t3 t10 t1\" ПО\" f4 t3 t10 t1\" ПО\" f4 t3 t10 t1\" ПО\" f4 t3 "
    "t10 "
    "t1\" ПО\" f4",
    "t1\" *\" t1\" О\" t3 t10 t20 f4 t3 t3 s3(0,100) f7(0,20000) f7(0,20000) f5(0,1) f7(0,20000) f7(0,20000) "
    "f7(0,20000) f7(0,20000) f7(0,20000) f7(0,20000) f7(0,20000) s3(0,99) f7(0,20000) f7(0,20000) "
    "f7(0,20000) "
    "f5(0,20000) f5(0,20000) t3 t1\" Н\" t1\" Н\" t1\" Н\" f6(0,10) s3(-10,5) t1\" СН\" f6(0,10) s3(-10,5) "
    "t1\" СН\" f6(0,10) s3(-10,5) t1\" СН\"",
    "t1\" *\" t1\" *\" t3 t10 t1\" ПО\" t3 t10 t1\" ПО\" s1(1,10,1) s4(1,9999,1) s4(10,1500,1000) f4(0,100) "
    "t1\" ШЕ\" f5(0,200) f4(0,50) t3 t3 f5(0,10) s3(-10,5) t1\" БКН\" s2 f4(0,50,1)",
    "t1\" *\" t3 t10 t1\"ПО\" t3 t10 t1\"ПО\" t1\" СИ\" f5 f3 f6 f9 f10 f14 f5 f6 s2 t20",
    "t1\" Н*\" t3 t10 t1\"ПО\" t3 t10 t1\"ПО\" t3 t10 t1\"ПО\" f5 f5 s5 f5 f6 s3 f6 s3",
    "t1\" Н*\" t3 t10 t1\"ПО\" t3 t10 t1\"ПО\" f5 f3 s5 f5 f6 s3 f6 s3",
    "t3 t10 t1\" ПО\" f5 f5 f5 f5 f5 f5 s1 f5 t1\"РЗ\" f5 f5 s4",
    "t1\" Н*У\" t3 t10 t1\"ПО\" t3 t10 t1\"ПО\" t3 t10 t1\" ПО\" f5 f5 s4(1,9999,1) s4(10,1500,1000) "
    "f4(0,100) "
    "f6(0,200) f6(0,10) s3(-10,5) t16",
    "t1\" *Ч\" t3 t10 t1\"ПО\" t3 t10 t1\"ПО\" f5 f5(0,100) s3(0,100) f5(0,10) s3(-10,5) t10",
    "t25 t5 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6",
    "t5 s2 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6 t3 t10 f6 f6 f6",
    "t3 t10 t1\"Э \" s1 f3(0.001,,2.2) f3(0.01,,1.5) f3(0,,5) f3(0,,6) f3(0,,3) f3(0,,4) s2(1,,25) "
    "t1\"12345\" "
    "f3(0,,3) f3(0,,3) f3(0) t1\"ОП\" s1 s1 f3(0) f3(0) f3(0) f3(0) f4(0) f4(0)",
    "t72",
};

constexpr std::array<std::string_view, KindCount> kTitles = {
    "1. Расчетная схема теплоснабжающей системы       - код РС",
    "2. Узел с заданным напором расч.схемы            - код ЗН",
    "3. Удельные расходы потребителей                 - код УР",
    "4. Коэф.вариации знач.параметров эл.расч.схемы   - код КВ",
    "5. Узлы расч.схемы без нагрузки теплопотребления - код УС",
    "6. Потребители тепловой энергии                  - код ПТ",
    "7. Участки трубопроводов расчетной схемы         - код УТ",
    "8. Насосы(насосные станции) расчетной схемы      - код НС",
    "9. Сетевые регуляторы давления                   - код РД",
    "10.Сетевые регуляторы расхода                    - код РР",
    "11.Узлы подпитки и прис.баков-аккумуляторов      - код УП",
    "12.Байпасы наружных трубопроводов                - код БП",
    "13.Задвижки на трубопроводах                     - код ЗД",
    "14.Зад.направление на расч.схеме                 - код Н1",
    "15.Зад.направление на расч.схеме (продолжение)   - код Н2",
    "16.Тепловой пункт потребителя                    - код ДР",
    "17.Строка комментарий                            - код **",
};

constexpr std::array<std::string_view, KindCount> kCodes = {
    "РС", "ЗН", "УР", "КВ", "УС", "ПТ", "УТ", "НС", "РД", "РР", "УП", "БП", "ЗД", "Н1", "Н2", "ДР", "**",
};

// Reads the string left to right with one shared position. "s4(1,9999,1)" gives a Short of width
// 4, minimum 1, maximum 9999 and default 1; "f4(0.1,,1)" leaves the maximum unset. Brackets and
// quotes must be closed, as they are in kLayouts.
std::vector<FieldDescriptor> parseLayout(std::string_view layout) {
    std::vector<FieldDescriptor> fields;
    std::size_t pos = 0;
    // Reads one limit up to the next comma or bracket, steps past that character and returns it,
    // so the caller knows whether more parts follow.
    auto number = [&](char stop, bool& set, double& value) {
        const std::size_t end = layout.find_first_of(stop == ',' ? ",)" : ")", pos);
        const std::string part(layout.substr(pos, end - pos));
        set = !part.empty();
        if (set)
            value = std::stod(part);
        pos = end + 1;
        return layout[end];
    };
    while (pos < layout.size()) {
        if (layout[pos] == ' ') {
            ++pos;
            continue;
        }
        FieldDescriptor f{layout[pos] == 't'   ? FieldType::Text
                          : layout[pos] == 's' ? FieldType::Short
                                               : FieldType::Float,
                          0};
        ++pos;
        while (pos < layout.size() && layout[pos] >= '0' && layout[pos] <= '9')
            f.width = f.width * 10 + (layout[pos++] - '0');
        if (pos < layout.size() && layout[pos] == '(') {
            ++pos;
            bool hasDefault = false;
            // The closing bracket may come early: "f3(0)" sets the minimum alone, and the maximum
            // and default keep their zeros.
            char end = number(',', f.hasMinimum, f.minimum);
            if (end == ',')
                end = number(',', f.hasMaximum, f.maximum);
            if (end == ',')
                number(')', hasDefault, f.defaultValue);
        }
        if (pos < layout.size() && layout[pos] == '"') {
            const std::size_t end = layout.find('"', pos + 1);
            // Held in code page 866, one byte per character, so NewRow can store the first one as
            // it is and a position in the list is a character.
            f.allowed = text::fromUtf8(text::CodePage::Cp866, layout.substr(pos + 1, end - pos - 1));
            pos = end + 1;
        }
        fields.push_back(f);
    }
    return fields;
}

// Built on the first call and not changed afterwards, so references handed out by kindFields stay
// valid.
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

// Offset just behind a field that starts at or after `offset`. Texts are not aligned; a number
// first skips to an even byte, so from 15 a float occupies 16 to 19 and gives 20. The width of a
// number counts shown digits and plays no part here.
int advance(int offset, const FieldDescriptor& f) {
    if (f.type == FieldType::Text)
        return offset + f.width + (f.width > 1 ? 1 : 0);
    return ((offset + 1) & ~1) + numberSize(f.type);
}

} // namespace

// Throws for a kind outside 0..16, unlike kindTitle and kindCode, which return an empty view.
const std::vector<FieldDescriptor>& kindFields(int kind) {
    if (kind < 0 || kind >= KindCount)
        throw std::out_of_range("record kind " + std::to_string(kind));
    return allFields()[static_cast<std::size_t>(kind)];
}

std::string_view kindTitle(int kind) {
    return kind >= 0 && kind < KindCount ? kTitles[static_cast<std::size_t>(kind)] : std::string_view();
}

std::string_view kindCode(int kind) {
    return kind >= 0 && kind < KindCount ? kCodes[static_cast<std::size_t>(kind)] : std::string_view();
}

// Adds up the fields before `field`, then aligns the start when the field itself is a number. For
// kind 1 the texts of 3 and 10 characters take 4 and 11 bytes, so field 3 starts at 16 instead of
// 15, and field 5 at 24.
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

// The 2 is the kind word and the 1 rounds up: kind 0 packs into 105 bytes, so its row takes 107,
// stored as 108.
int rowLength(int kind) {
    return (packedLength(kind) + 2 + 1) & ~1;
}

} // namespace pelta::converter

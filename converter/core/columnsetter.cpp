/*
 * Writes values into the pending row by column name. Every setter ends in setValue, which skips a
 * column whose number is negative. The two setters for old text get there through setUtf8Text, so
 * they share its Null rule and its error handling, while the number setters call setValue
 * directly.
 */
#include "converter/core/columnsetter.h"

#include "converter/core/oldtext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/recordset.h"
#include "platform/dao/variant.h"
#include "platform/text/numtext.h"

namespace pelta::converter {

double cutTo7Digits(double value) {
    return text::roundToSevenDigits(value);
}

void ColumnSetter::setValue(std::string_view column, const pelta::dao::Variant& v) {
    const int index = fieldNumber(column);
    if (index < 0)
        return;
    rs_.setValue(index, v);
}

void ColumnSetter::setTextField(std::string_view column, std::string_view oem) {
    setUtf8Text(column, oldColumnText(oem));
}

void ColumnSetter::setCharField(std::string_view column, char oem) {
    // The view points at the parameter itself, so it is valid only during this call; a NUL gives a
    // view of length 0.
    setTextField(column, std::string_view(&oem, oem == 0 ? 0 : 1));
}

void ColumnSetter::setUtf8Text(std::string_view column, std::string_view utf8) {
    try {
        setValue(column, utf8.empty() ? pelta::dao::Variant::null() : pelta::dao::Variant(utf8));
    } catch (const pelta::dao::DaoException&) {
    }
}

void ColumnSetter::setFieldInt(std::string_view column, std::int16_t value) {
    setValue(column, pelta::dao::Variant(static_cast<std::int32_t>(value)));
}

void ColumnSetter::setLongField(std::string_view column, std::int32_t value) {
    setValue(column, pelta::dao::Variant(value));
}

void ColumnSetter::setFieldDouble(std::string_view column, double value) {
    // For example, 1234567.8 is stored as 1234568.
    setValue(column, pelta::dao::Variant(cutTo7Digits(value)));
}

} // namespace pelta::converter

/*
 * Chooses which fields of a record are shown and stores the values typed for them.
 * writeChangedFields works in two passes over the cursor's current record: the first drops
 * unchanged edits and checks the others, the second stores them. The record must stay current
 * throughout, since each edit is compared with its present text.
 */
#include "results/recordfields.h"

#include "dbaccess/dbfile.h"
#include "dbaccess/valuetext.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/variant.h"
#include "platform/text/utf8.h"

namespace pelta::results {

bool isHiddenRecordField(const std::string& name) {
    for (const char* hidden : {"x1", "y1", "x2", "y2", "coord", "SHAPE"})
        if (text::equalNoCase(name, hidden))
            return true;
    return false;
}

std::vector<int> shownRecordFields(dbaccess::CDbFile& cursor, int lastFieldBefore) {
    std::vector<int> shown;
    // Field numbers start at 1: a last field of 3 starts the list at 4, and 0 or a negative number
    // starts it at 1.
    for (int field = std::max(lastFieldBefore, 0) + 1; field <= cursor.GetFieldCount(); ++field)
        if (!isHiddenRecordField(cursor.GetFieldName(field)))
            shown.push_back(field);
    return shown;
}

FieldWrite writeChangedFields(dbaccess::CDbFile& cursor, const std::vector<FieldEdit>& edits) {
    FieldWrite result;
    std::vector<const FieldEdit*> changed;
    for (const FieldEdit& edit : edits) {
        // Unchanged texts are dropped before the checks, so a stored value that would fail them
        // does not block the other edits.
        if (edit.field <= 0 || edit.text == cursor.GetFieldString(edit.field))
            continue;
        const std::string name = cursor.GetFieldName(edit.field);
        const int type = cursor.GetFieldType(edit.field);
        if (!edit.text.empty()) {
            dao::Variant value;
            if (!dbaccess::parseFieldText(edit.text, type, value)) {
                result.error = "Значение \"" + edit.text + "\" поля " + name + " не принято";
                return result;
            }
            const int width = cursor.GetFieldWidth(edit.field);
            // Cutting to the width and comparing counts characters, not bytes: five Cyrillic
            // letters fit a width of 5 although they take ten bytes in UTF-8.
            if (type == static_cast<int>(dao::DataType::Text) && width > 0 &&
                text::cutChars(edit.text, static_cast<std::size_t>(width)) != edit.text) {
                result.error = "Поле " + name + " вмещает не более " + std::to_string(width) + " знаков";
                return result;
            }
        }
        changed.push_back(&edit);
    }
    try {
        for (const FieldEdit* edit : changed) {
            if (!cursor.SetFieldText(edit->field, edit->text)) {
                result.error = "Значение \"" + edit->text + "\" поля " + cursor.GetFieldName(edit->field) +
                               " не принято";
                return result;
            }
            // After a failure in this pass, the count tells how many edits had been stored before
            // it.
            ++result.written;
        }
    } catch (const dao::DaoException& error) {
        result.error = error.what();
    }
    return result;
}

} // namespace pelta::results

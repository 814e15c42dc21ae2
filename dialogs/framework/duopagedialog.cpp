/*
 * Finds, reads and stores a page's row by two text keys rather than one. The overrides build the
 * same two-key condition from the current keys and pass it to the inherited SQL calls, so a change
 * of either key redirects the next read or write. FindOrInsertRow sets both key values itself, but
 * the second field's name must come from setSecondKey beforehand.
 */
#include "dialogs/framework/duopagedialog.h"

#include "platform/dao/daoexception.h"

namespace pelta::dialogs {

namespace {

// [field] = value, or an empty text or Null for an empty value.
void appendKey(dao::SqlText& q, const std::string& field, const std::string& value) {
    if (!value.empty()) {
        q.sql("(").field(field).sql(" = ").value(value).sql(")");
        return;
    }
    // The OR pair stays inside its own parentheses because twoKeyCondition joins the keys with
    // AND, which binds tighter: without them a row could match on one key alone.
    q.sql("(").field(field).sql(" = '' OR ").field(field).sql(" IS NULL)");
}

} // namespace

CDuoPageDialog::CDuoPageDialog(CDatabaseSet* databases, int templateId, QWidget* parent)
    : CPageDialog(databases, 0, templateId, parent) {
    setRecordText({});
}

void CDuoPageDialog::setSecondKey(std::string field, std::string value) {
    secondField_ = std::move(field);
    secondValue_ = std::move(value);
}

SqlCondition CDuoPageDialog::twoKeyCondition() const {
    // The keys are captured by value, so a condition already handed out keeps the row it was made
    // for when the page moves to other keys.
    return [first = keyFieldName, firstValue = recordText(), second = secondField_,
            secondValue = secondValue_](dao::SqlText& q) {
        q.sql("( ");
        appendKey(q, first, firstValue);
        q.sql(" AND ");
        appendKey(q, second, secondValue);
        q.sql(" )");
    };
}

bool CDuoPageDialog::SelectFieldInfo(int& typeCode, int& size, std::string& value, std::string& rule,
                                     const std::string& field) {
    return CDaoWork::SelectFieldInfo(typeCode, size, value, rule, pageDatabase, tableName, field,
                                     twoKeyCondition());
}

bool CDuoPageDialog::StoreField(const std::string& value, const std::string& field) {
    return UpdateField(value, pageDatabase, tableName, field, twoKeyCondition());
}

bool CDuoPageDialog::ReadTextField(std::string& value, const std::string& field) {
    return SelectField(value, pageDatabase, tableName, field, twoKeyCondition());
}

bool CDuoPageDialog::FindOrInsertRow(const std::string& firstValue, const std::string& secondValue) {
    if (!SelectDatabase(pageDatabase))
        return false;
    bool exists = false;
    try {
        dao::SqlText find("SELECT ");
        find.field(keyFieldName).sql(" FROM ").table(tableName).sql(" WHERE ");
        if (firstValue.empty())
            find.sql("(").field(keyFieldName).sql(" IS NULL OR ").field(keyFieldName).sql(" = '')");
        else
            find.sql("(").field(keyFieldName).sql(" = ").value(firstValue).sql(")");
        find.sql(" AND ").field(secondField_).sql(" = ").value(secondValue);
        if (!OpenRecordset(find)) {
            ReleaseDatabase();
            return false;
        }
        exists = recordset() && !recordset()->isEOF();
        CloseRecordset();
    } catch (const dao::DaoException&) {
        ReleaseDatabase(); // a name the schema does not know
        return false;
    }
    ReleaseDatabase();
    // The keys change after the search and before the insert, so the page points at the requested
    // row even when the result is false because the row exists or the insert failed. A failed
    // search leaves the old keys.
    setRecordText(firstValue);
    secondValue_ = secondValue;
    if (exists)
        return false;
    try {
        dao::SqlText insert("INSERT INTO ");
        insert.table(tableName).sql(" ( ").field(keyFieldName).sql(", ").field(secondField_);
        insert.sql(" ) VALUES ( ").value(firstValue).sql(", ").value(secondValue).sql(" )");
        return ExecuteSql(insert, pageDatabase);
    } catch (const dao::DaoException&) {
        return false;
    }
}

} // namespace pelta::dialogs

#pragma once
// CDuoPageDialog: a property page whose row is found by two text keys, the
// page's key field with its first value and a second key field with its
// value. An empty key value matches an empty text or Null, in reading,
// storing and finding. Everything else is the page base's.

#include <string>

#include "dialogs/framework/pagedialog.h"

namespace pelta::dialogs {

class CDuoPageDialog : public CPageDialog {
    Q_OBJECT
public:
    CDuoPageDialog(CDatabaseSet* databases, int templateId = kPageTemplate, QWidget* parent = nullptr);

    bool SelectFieldInfo(int& typeCode, int& size, std::string& value, std::string& rule,
                         const std::string& field) override;
    bool StoreField(const std::string& value, const std::string& field) override;
    bool ReadTextField(std::string& value, const std::string& field) override;

    // Finds the row of the two values, appending it (with only its two keys)
    // when there is none; the page then shows that row. True only when a row
    // was appended; false also when the table cannot be read.
    bool FindOrInsertRow(const std::string& firstValue, const std::string& secondValue);

    void setFirstKey(const std::string& value) { setRecordText(value); }
    const std::string& firstKey() const { return recordText(); }
    void setSecondKey(std::string field, std::string value);
    const std::string& secondKeyField() const { return secondField_; }
    const std::string& secondKey() const { return secondValue_; }

private:
    SqlCondition twoKeyCondition() const;

    std::string secondField_;
    std::string secondValue_;
};

} // namespace pelta::dialogs

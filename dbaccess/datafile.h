#pragma once
// The abstract table file: what grids, copies and reports need of any source of
// rows and columns. Rows and columns are numbered from 1.

#include <string>

namespace pelta::dbaccess {

class CDataFile {
public:
    virtual ~CDataFile() = default;

    // Makes row `n` current; 1 on success, 0 out of range or on failure.
    virtual int MoveTo(int n) = 0;
    // Writes column `n` from text; 0 when nothing was written.
    virtual int SetFieldText(int n, const std::string& text) {
        (void)n;
        (void)text;
        return 0;
    }
    // Reads column `n` of the current row as text; 0 on failure.
    virtual int GetFieldText(int n, std::string& text) = 0;
    virtual int GetFieldName(int n, std::string& name) {
        (void)n;
        name.clear();
        return 0;
    }
    virtual int GetFieldCount() = 0;
    // Display width of column `n` in characters.
    virtual int GetFieldWidth(int n) {
        (void)n;
        return 50;
    }
    virtual int GetRecordCount() = 0;
    // False for columns a grid must not offer for free editing.
    virtual bool IsPlainField(int n) {
        (void)n;
        return true;
    }
    virtual int DeleteRecord() { return 0; }
    // DAO field type of column `n` (0 when unknown).
    virtual int GetFieldType(int n) {
        (void)n;
        return 0;
    }
    virtual bool IsOpen() { return true; }
    virtual int GetFieldFlag(int n) {
        (void)n;
        return 0;
    }
};

} // namespace pelta::dbaccess

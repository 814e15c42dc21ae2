#pragma once
// The fields of one record as pelta's record dialog shows and writes them:
// which fields are shown, and the write of the changed values, checked all
// first so that a refused value leaves the edit buffer as it was.

#include <string>
#include <vector>

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::results {

// Geometry columns the record dialog never shows: "x1", "y1", "x2", "y2",
// "coord", "SHAPE", in any case.
bool isHiddenRecordField(const std::string& name);

// The numbers of the fields shown for the record of `cursor`, in order: the
// fields after `lastFieldBefore`, without the hidden names.
std::vector<int> shownRecordFields(dbaccess::CDbFile& cursor, int lastFieldBefore);

// A value typed for a field.
struct FieldEdit {
    int field = 0;
    std::string text;
};

// Stores into the cursor's edit buffer each edit whose text differs from the
// field's current text (an empty text stores Null). Every text is checked
// first: a text the field's type refuses, or a text longer than the field's
// width in characters, gives its message and nothing is stored. Returns the
// message (empty on success) and the number of fields stored.
struct FieldWrite {
    std::string error;
    int written = 0;
};
FieldWrite writeChangedFields(dbaccess::CDbFile& cursor, const std::vector<FieldEdit>& edits);

} // namespace pelta::results

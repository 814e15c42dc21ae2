#pragma once
// The cleaning rules of the numeric edit: which characters an integer or real
// number may hold as it is typed, and the number it becomes when the edit is
// left. Pure text functions, shared by every edit of the dialogs.

#include <string>

namespace pelta::dialogs {

enum class MaskMode : short {
    FreeText = 0,
    Integer = 1,
    Real = 2,
};

// Cleans `text` in place for `mode`; true when a character was removed. Free
// text is left alone. Digits stay; in real mode the first "," or "." becomes
// the point, a later one after a digit the exponent "e", and a sign follows
// the exponent; a sign (or, in integer mode, a "," or ".") stays at the start
// when `signs` allows it. In integer mode a "," or "." after a digit ends the
// number and the rest is dropped. Everything else is removed, bytes of
// multi-byte characters included.
bool FilterText(MaskMode mode, bool signs, std::string& text);

// The caret after a cleaning: as far from the end as it was before.
int caretAfterFilter(int newLength, int selectionEnd, int oldLength);

// The text of a number edit when it is left: free text and an empty text as
// they are, a number as it is shown ("%.15g" of what atof reads, so "1e"
// gives "1" and "007" gives "7"), and `previousText` where the number is out
// of range ("1e400").
std::string normalizeNumberText(MaskMode mode, const std::string& text, const std::string& previousText);

} // namespace pelta::dialogs

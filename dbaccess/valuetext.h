#pragma once
// Column values to text and back, as the table cursor reads and writes them.
// Numbers are written and read in the C locale whatever the process locale is.

#include <string>
#include <string_view>

#include "dbaccess/buildpolicy.h"
#include "platform/dao/variant.h"

namespace pelta::dbaccess {

// "Bool", "Byte", ..., "GUID"; "Unknown" for a number that is not a DAO type.
const char* daoTypeName(int daoType);
// "TRUE" or "FALSE".
const char* boolText(bool flag);

// The text of a value: "" for empty and Null, integers "%d", singles "%g",
// doubles "%lg" (six significant digits), currency with up to four decimals,
// dates by the policy's dateTextStyle ("17.08.2015", ...), booleans "TRUE"/"FALSE", bytes
// "0x%02hX", byte arrays "Array of VT_UI1"; trailing blanks removed.
std::string variantToText(const dao::Variant& value, BuildPolicy policy = programPolicy());
// Texts are UTF-8 throughout, so the wide form is the same conversion.
std::string variantToTextW(const dao::Variant& value, BuildPolicy policy = programPolicy());

// The name an OLE variant type number shows as text when it carries no value
// this layer can print: "VT_DISPATCH", "Array of VT_UI1", "Fish", ...
std::string variantTypeText(int variantType);

// A value of DAO type `daoType` from `text`: Integer "%hd", Long "%ld",
// Double "%lg", Date "day.month.year" (parsesDates), Text and Memo the text
// itself, Bool "%ld" (parsesBools); an empty variant for the other types
// and for a date that is not one. A number that does not scan gives 0.
dao::Variant textToVariant(std::string_view text, int daoType, BuildPolicy policy = programPolicy());

// As textToVariant, but false when the text gives no value of the type: no
// number at all, a number outside the type's range, an incomplete or
// impossible date, or a type that text does not convert into.
bool parseFieldText(std::string_view text, int daoType, dao::Variant& out,
                    BuildPolicy policy = programPolicy());

// A value for an ADO field type: 3 and 20 integers, 5 double, 8 and 202
// text; an empty variant for any other type.
dao::Variant textToVariantVt(std::string_view text, int adoType);

} // namespace pelta::dbaccess

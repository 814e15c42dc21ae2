#pragma once
// The Jet error numbers this layer raises (DaoException::errorCode()). Callers
// test them by name; the values are those of Jet 4.0 so that code written for
// DAO keeps its meaning.

namespace pelta::dao::jet {

inline constexpr int kReservedError = 3000;          // any SQLite failure without a closer number
inline constexpr int kInvalidArgument = 3001;        // bad argument to a layer call
inline constexpr int kTableExists = 3010;            // CREATE of a table whose name is taken
inline constexpr int kObjectExists = 3012;           // index or query definition name taken
inline constexpr int kIndexNotFound = 3015;          // not an index of this table
inline constexpr int kUpdateWithoutEdit = 3020;      // Update/CancelUpdate without AddNew or Edit
inline constexpr int kNoCurrentRecord = 3021;        // BOF/EOF or deleted record
inline constexpr int kDuplicateKey = 3022;           // unique index or primary key violated
inline constexpr int kFileNotFound = 3024;           // database file does not exist
inline constexpr int kDiskFull = 3026;               // no space left
inline constexpr int kReadOnly = 3027;               // write to a database or recordset opened read-only
inline constexpr int kWrongPassword = 3031;          // database password missing or not valid
inline constexpr int kNoTransaction = 3034;          // commit/rollback without BeginTrans
inline constexpr int kCannotOpen = 3049;             // damaged file
inline constexpr int kFileLocked = 3051;             // opened exclusively by another user (or busy at open)
inline constexpr int kTooFewParameters = 3061;       // unknown name in a query, unbound parameter
inline constexpr int kSyntaxError = 3075;            // syntax error in the query text
inline constexpr int kTableNotFound = 3078;          // table or query not found
inline constexpr int kInvalidName = 3125;            // name not valid for a table, field or index
inline constexpr int kFieldTooSmall = 3163;          // text longer than its field (characters)
inline constexpr int kFieldNotUpdatable = 3164;      // write to a counter or computed column
inline constexpr int kFieldDefinedTwice = 3191;      // field name used twice in one table
inline constexpr int kDatabaseExists = 3204;         // a new database file whose name is taken
inline constexpr int kRecordLocked = 3218;           // could not write: locked by another process
inline constexpr int kOperationNotSupported = 3251;  // e.g. Seek on a dynaset, Edit on a snapshot
inline constexpr int kItemNotFound = 3265;           // field or item not found in this collection
inline constexpr int kFieldRequired = 3314;          // Null in a required field
inline constexpr int kZeroLength = 3315;             // "" in a field that does not allow zero length
inline constexpr int kValidationRule = 3317;         // value breaks the field's validation rule
inline constexpr int kUnrecognizedFormat = 3343;     // not an SQLite database / not one of ours
inline constexpr int kNumericOverflow = 3349;        // number out of the field's range
inline constexpr int kPasswordNeedsExclusive = 3621; // password changed on a database opened shared
inline constexpr int kConversionError = 3421;        // value of the wrong type for the field
inline constexpr int kObjectClosed = 3420;           // recordset/database not open

} // namespace pelta::dao::jet

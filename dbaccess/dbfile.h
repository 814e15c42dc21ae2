#pragma once
// The table cursor: one database connection and one recordset, through which
// all four programs read and write their tables.
//
// A cursor opens a database file with its password, opens a dynaset on a table
// name or a SELECT text, moves by 1-based row number, finds a row by an integer
// key, reads and writes columns by 1-based number or by name (as text or
// typed), appends, edits, updates and deletes rows, and (stampsEdits) stamps
// every update with the user and the date. A child cursor shares its parent's
// database. Where the programs differ, the cursor's BuildPolicy says how.
//
// Failures of opening, moving, finding, deleting and reading as text are
// reported by the result; writes, Edit, AddNew, Update and the raw typed
// readers let the database layer's DaoException reach the caller.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/buildpolicy.h"
#include "dbaccess/datafile.h"
#include "dbaccess/schemerotation.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/dao/variant.h"

namespace pelta::dao {
class Database;
class Workspace;
} // namespace pelta::dao

namespace pelta::dbaccess {

class MapShape;

// Columns found by name at every recordset open; -1 when a table lacks one.
enum class WellKnown : int {
    Coord,      // COORD, polyline as coordinate text
    Shape,      // SHAPE blob
    ExtentMinX, // X1 or EMINX
    ExtentMaxX, // X2 or EMAXX
    ExtentMinY, // Y1 or EMINY
    ExtentMaxY, // Y2 or EMAXY
    ObjectText, // ObjectText
    Id,         // ID
    Colour,     // COLOR_F
    PointX,     // X
    PointY,     // Y
    Kod,        // reference set 0: kod, uzel, pr
    Uzel,
    Pr,
    Kod1, // set 1: first end of a two-node element
    Uzel1,
    Pr1,
    Kod2, // set 2: second end
    Uzel2,
    Pr2,
    KodP, // set 3: the element whose inner scheme holds the row
    UzelP,
    PrP,
    Kam,
    SupplyState,  // key_ut_p, or a common state mark
    ReturnState,  // key_ut_o, or a common state mark
    Operator,     // operator, edit stamp
    DateArchives, // date_archives, edit stamp
    TextX,        // X_TEXT
    TextY,        // Y_TEXT
    TextAngle,    // A_TEXT
    TextScale,    // COEF_TEXT
    TextAlign,    // align
    Count
};

// True when the cursor binds a column of that name (case ignored) to a role.
bool isWellKnownColumnName(std::string_view name);

// DAO's find types.
enum class FindType { First, Next, Previous, Last };

class CDbFile : public CDataFile {
public:
    // A cursor without a database, behaving as `policy` says.
    explicit CDbFile(BuildPolicy policy = programPolicy());
    // A child: shares the database, workspace and read-only flag of `parent`,
    // never closes that database, and reads as closed once the parent has
    // closed it.
    explicit CDbFile(CDbFile* parent);
    // A cursor over a database the caller owns and keeps open; the cursor
    // never closes it.
    explicit CDbFile(dao::Database& database, BuildPolicy policy = programPolicy());
    ~CDbFile() override;
    CDbFile(const CDbFile&) = delete;
    CDbFile& operator=(const CDbFile&) = delete;

    // Database ---------------------------------------------------------------

    // Opens `path` with `password` by the one open policy (databaseopen.h);
    // a policy with showsOpenErrors shows why an open failed. Returns 1
    // opened, 0 failed; the Jet number of the failure is GetLastDaoError().
    int OpenDatabase(const std::string& path, const std::string& password);
    // As above with the password kept for this database in the session.
    int OpenDatabase(const std::string& path);
    int CloseDatabase();
    int CloseRecordset();
    bool IsOpen() override;

    // Recordset --------------------------------------------------------------

    // Opens a table name, or a text beginning "SELECT " (any case, upper-cased
    // first), as a dynaset and binds it. Returns 1 or 0.
    int OpenRecordset(std::string_view tableOrSelect, bool readOnly = false, bool showErrors = true);
    // Opens a statement with bound values and checked names (the form for
    // anything that comes from outside).
    int OpenRecordset(const dao::SqlText& statement, bool readOnly = false, bool showErrors = false);
    // Opens a statement read-only for one walk from its first row to its last:
    // the rows come page by page as the moves reach them, without a pass that
    // counts them first (GetRecordCount still counts). `wholeTable`: the walk
    // takes most of the table's rows, so its pages are read without indexes
    // (see dao::ScanTableOption). Errors give 0.
    int OpenForwardRead(const dao::SqlText& statement, bool wholeTable = false);
    // Open by DAO type: type Table as a dynaset over "SELECT * FROM [name]",
    // other types as given with the see-changes option; with
    // passesRecordsetTextThrough the text as given. Errors give 0.
    int OpenRecordset(std::string_view text, dao::RecordsetType type);
    // The first field of the primary index of `table`; also makes it the key
    // column. Empty when the table has no primary index or does not open.
    std::string GetPrimaryKeyName(const std::string& table);
    int GetRecordCount() override;
    int MoveTo(int n) override;
    int MoveLast();
    bool FindByKey(int key, FindType findType = FindType::First);

    // Columns (1-based) ------------------------------------------------------

    int FindField(std::string_view name) const;
    int GetFieldCount() override;
    int GetFieldType(int n) override;
    int GetFieldWidth(int n) override;
    int GetFieldFlag(int n) override;
    int GetFieldName(int n, std::string& name) override;
    std::string GetFieldName(int n);
    int GetFieldSourceTable(int n, std::string& table);
    // The value as text; 0 and "<ERROR>" when it cannot be read, 0 and "" for n <= 0.
    int GetFieldText(int n, std::string& text) override;
    // By name: 0 and "" when the column is missing or cannot be read.
    int GetFieldText(std::string_view name, std::string& text);
    std::string GetFieldString(int n);
    std::string GetFieldString(std::string_view name);
    // Writes column n from text: "" stores Null, other text is converted to the
    // column's type. 0 for n <= 0 and for text that gives no value of the type
    // (nothing is written then); 1 otherwise.
    int SetFieldText(int n, const std::string& text) override;
    // Typed reads through the text; false when the text cannot be read or holds
    // no number (the output is 0 then).
    bool GetFieldBool(int n, int& value);
    bool GetFieldDouble(int n, double& value);
    bool GetFieldInt(int n, int& value);
    // First character of the text, " " when empty.
    std::string GetFieldChar(int n);
    // Raw typed reads of the value (converted by the value's own type).
    double GetDoubleValue(int n);
    double GetDoubleValue(std::string_view name);
    void GetDoubleValue(int n, double& value);
    std::int32_t GetFieldLong(int n);
    std::int32_t GetFieldLong(std::string_view name);
    std::int32_t GetFirstFieldLong();
    std::int32_t GetKeyValue();
    // Typed writes through the text.
    int SetFieldInt(int n, int value);
    int SetFieldLong(int n, long value);
    int SetFieldDouble(int n, double value);
    bool IsPlainField(int n) override;

    // Records ----------------------------------------------------------------

    int AddNew();
    int Edit();
    // Stamps the edit (stampsEdits), then writes the edit buffer.
    int Update();
    int DeleteRecord() override;
    // Writes the user's name into operator and today's date into date_archives.
    void StampEdit();
    // Copies columns 2..n of the current row; RestoreRecord writes them into the
    // edit buffer (after Edit or AddNew on the target row).
    void SaveRecord();
    void RestoreRecord();
    // Copies the row with key `sourceKey` of `table` onto the row with key
    // `targetKey`, except "ID", GUID, Long Binary and counter columns.
    bool CopyRecord(const std::string& table, int sourceKey, int targetKey);

    // Well-known columns -------------------------------------------------------
    // Reference sets: 0 kod/uzel/pr, 1 kod1/uzel1/pr1, 2 kod2/uzel2/pr2,
    // 3 kod_p/uzel_p/pr_p. Absent columns are skipped by every operation.

    // kod and uzel become the columns' text ("" when absent), pr the first
    // character of its text (" " when absent or empty).
    void GetNodeKey(int set, std::string& kod, std::string& uzel, std::string& pr);
    void GetNodeKey(std::string& kod, std::string& uzel, std::string& pr) { GetNodeKey(0, kod, uzel, pr); }
    // Writes kod and uzel as text ("" stores Null); pr only when it is " ", "О" or "П".
    void SetNodeKey(int set, const std::string& kod, const std::string& uzel, std::string_view pr);
    void SetNodeKey(const std::string& kod, const std::string& uzel, std::string_view pr) {
        SetNodeKey(0, kod, uzel, pr);
    }
    // Exchanges reference sets 1 and 2 of the current row (Edit .. Update).
    void SwapLineEnds();
    // True for a state column whose text is "*"; a common state column answers for both.
    void GetStateMarks(bool& supply, bool& ret);
    // The supply column for "П", the return column otherwise: "*" on, " " off.
    void SetStateMark(std::string_view pipe, bool on);

    // X and Y turned by `rotation`; an absent column leaves the caller's value.
    void GetPoint(double& x, double& y, const SchemeRotation& rotation);
    // Turns the point back and writes the columns "x" and "y".
    void SetPoint(double x, double y, const SchemeRotation& rotation);
    // The extent as a scheme rectangle (left min x, top −max y, right max x,
    // bottom −min y) turned by `rotation`; false when an extent column is absent.
    bool GetExtent(SchemeRect& rect, const SchemeRotation& rotation);
    bool GetExtentLong(SchemeRect& rect, const SchemeRotation& rotation);
    // Writes the four values as they are (the caller gives the table's orientation).
    void SetExtent(long minX, long minY, long maxX, long maxY);
    // Label placement; x, y, angle and alignment start at 0, a scale not above
    // 0 reads 1, an absent COEF_TEXT leaves the caller's scale.
    void GetTextPlacement(double& x, double& y, double& angle, double& scale, int& alignment);
    void SetTextPlacement(double x, double y, double angle, double scale, int alignment);
    // The COORD text, "" when the column is absent.
    void GetCoordText(std::string& text);

    // Geometry ---------------------------------------------------------------

    // Chooses the geographic-object column of a geodatabase table (pelta); the
    // choice ends at the next binding.
    void SetGeometryColumn(std::string_view name);
    int GetGeometryColumn() const { return geometryColumn_; }
    // The chosen geometry column, COORD or SHAPE is present.
    bool HasGeometry() const;
    // Reads the row's geometry: SHAPE, else COORD (turned by `rotation`, y
    // negated), else the chosen geometry column; the colour from COLOR_F.
    // False when there is none, or when a blob is damaged (the shape is then
    // empty and GetGeometryError() says why).
    bool GetShape(MapShape& shape, const SchemeRotation& rotation);
    const std::string& GetGeometryError() const { return geometryError_; }
    // Writes the shape's first point as an oriented-point record into the chosen
    // geometry column. False when there is no such column, the kind is neither
    // 1 nor 6, or the write failed (the reason is shown).
    bool SetPointShape(const MapShape& shape, int kind);

    // State ------------------------------------------------------------------

    BuildPolicy Policy() const { return policy_; }
    int GetLastDaoError() const { return lastDaoError_; }
    bool IsReadOnly() const { return readOnly_; }
    // Set by the owner for a user without edit rights: writes are refused (3027).
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool IsChild() const { return child_; }
    int GetCurrentRow() const { return currentRow_; }
    const std::string& GetSourceText() const { return sourceText_; }
    const std::string& GetDatabasePath() const { return databasePath_; }
    const std::string& GetFileTitle() const { return fileTitle_; }
    const std::string& GetFirstColumnName() const { return firstColumnName_; }
    const std::string& GetKeyColumnName() const { return keyColumnName_; }
    int GetKeyColumnNumber() const { return keyColumnNumber_; }
    bool IsIndexCurrent() const { return indexCurrent_; }
    // Number of a well-known column, -1 when the table lacks it.
    int WellKnownColumn(WellKnown column) const { return wellKnown_[static_cast<int>(column)]; }
    // The open database, null when none (or when a parent has closed it).
    dao::Database* GetDatabase() const;
    // The open recordset, null when none.
    dao::Recordset* GetRecordset() const;

private:
    struct SharedDatabase;
    struct ColumnDescriptor {
        std::int16_t width = 7; // characters: 7, or the size of a Text column
        std::int16_t type = 0;  // DAO field type
        std::uint8_t flag = 0;
    };

    // `count`: the record count is read at once (a pass over the rows' ids),
    // else when MoveTo first needs it.
    int BindFields(bool count = true);
    int KnownRecordCount();
    int OpenWithPolicy(const std::string& path, std::optional<std::string> password);
    void ShowError(const std::string& text) const;
    void RequireWritable() const;
    dao::Recordset& OpenRecordsetOrThrow() const;
    void BindWellKnownColumns();
    int OpenDynaset(const std::string& query, const dao::SqlText* statement, dao::RecordsetType type,
                    int options, bool showErrors, std::string_view source, bool count = true);

    BuildPolicy policy_;
    std::string sourceText_; // as the caller passed it
    std::string databasePath_;
    std::shared_ptr<SharedDatabase> database_;
    std::unique_ptr<dao::Recordset> recordset_;
    dao::Workspace* workspace_ = nullptr; // null: the default workspace
    std::string firstColumnName_;
    std::string fileTitle_;
    std::string keyColumnName_;
    bool indexCurrent_ = false; // FindByKey seeks on the current index
    std::array<int, static_cast<int>(WellKnown::Count)> wellKnown_;
    CDbFile* parent_ = nullptr;
    std::vector<dao::Variant> recordBuffer_; // columns 2..n of a saved row
    std::vector<ColumnDescriptor> columns_;
    int columnCount_ = 0;
    int currentRow_ = -1;
    int recordCount_ = 0; // -1 until counted
    int keyColumnNumber_ = 1;
    int lastDaoError_ = 0;
    int geometryColumn_ = -1; // chosen geographic-object column
    std::string geometryError_;
    bool readOnly_ = false;
    bool open_ = false;
    bool valueRefused_ = false; // SetFieldText refused a value since AddNew/Edit
    bool child_ = false;
};

// Writes the edit buffer of `cursor` (in Edit or AddNew) in one transaction;
// a refusal is shown and leaves the row as it was.
bool writeRecord(CDbFile& cursor);

} // namespace pelta::dbaccess

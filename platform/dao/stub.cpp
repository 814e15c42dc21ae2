// Temporary stubs so that code written against the interface links.
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/jetsql.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

namespace pelta::dao {
// Being noreturn, it lets functions with a result consist of this call alone, with no value to
// make up.
[[noreturn]] static void notYet() { throw DaoException(jet::kReservedError, "not implemented yet"); }
// An empty but complete type; Database::connection() below throws, so no caller receives one.
class Connection {};
// The argument is ignored: each data type gets the same name.
const char* dataTypeName(DataType) { return "TEXT"; }
// Sets the kind directly, as a null carries no value for setInt() or setReal() to store.
Variant Variant::null() { Variant v; v.kind_ = Kind::Null; return v; }
// The integer kinds share setInt() and differ in the tag they pass, which is what tells a Byte
// from a Short holding the same number.
Variant Variant::byteValue(std::uint8_t v) { Variant r; r.setInt(Kind::Byte, v); return r; }
Variant Variant::shortValue(std::int16_t v) { Variant r; r.setInt(Kind::Short, v); return r; }
Variant Variant::singleValue(float v) { Variant r; r.setReal(Kind::Single, v); return r; }
// The amount is a whole number of ten-thousandths, as the factor in currencyFromDouble() shows.
Variant Variant::currency(std::int64_t v) { Variant r; r.setInt(Kind::Currency, v); return r; }
// 1.5 becomes 15000; the cast drops what is left beyond the fourth decimal.
Variant Variant::currencyFromDouble(double v) { return currency(static_cast<std::int64_t>(v * 10000)); }
// A date is a real number under its own kind, so it goes through setReal() like a Single.
Variant Variant::date(double v) { Variant r; r.setReal(Kind::Date, v); return r; }
// b lives until the call returns, and setBinary() copies the bytes, so the result does not point
// into it.
Variant Variant::binary(std::vector<std::uint8_t> b) { return binary(b.data(), b.size()); }
Variant Variant::binary(const void* d, std::size_t n) { Variant r; r.setBinary(d, n); return r; }
// The bytes share text_ with texts and kind_ tells them apart. The length is passed explicitly, so
// zero bytes inside the data are kept.
void Variant::setBinary(const void* d, std::size_t n) { kind_ = Kind::Binary; text_.assign(static_cast<const char*>(d), n); }
// Variants can be built with the factories above but not converted: from here to toCurrency() each
// call throws.
bool Variant::isNumeric() const { notYet(); }
std::int64_t Variant::toInt64() const { notYet(); }
double Variant::toDouble() const { notYet(); }
bool Variant::toBool() const { notYet(); }
std::string Variant::toText() const { notYet(); }
double Variant::toDate() const { notYet(); }
std::int64_t Variant::toCurrency() const { notYet(); }
// Comparison throws too, so searching a container of variants by value ends in the exception.
bool Variant::operator==(const Variant&) const { notYet(); }
// The date functions throw instead of returning a made-up date that a caller could store.
double oleDateFromParts(const DateTimeParts&) { notYet(); }
DateTimeParts partsFromOleDate(double) { notYet(); }
std::string oleDateToIso(double) { notYet(); }
std::optional<double> oleDateFromText(std::string_view) { notYet(); }
double oleDateNow() { notYet(); }
double oleDateToday() { notYet(); }
std::string FieldDef::declaredType() const { notYet(); }
// Throws before the FieldDef is touched, so the caller's object stays as it was.
void parseDeclaredType(const std::string&, FieldDef&) { notYet(); }
int dataTypeSize(DataType) { notYet(); }
// The lookups throw where a caller may expect nullptr for an absent item, so its "not found"
// branch is not reached.
const FieldDef* TableDef::field(std::string_view) const { notYet(); }
const IndexDef* TableDef::index(std::string_view) const { notYet(); }
const IndexDef* TableDef::primaryIndex() const { notYet(); }
// sqltext.cpp defines this function, the two after it and bracketName() as well, so one program
// can link only one of the two files.
SqlText& SqlText::table(std::string_view) { notYet(); }
SqlText& SqlText::field(std::string_view) { notYet(); }
SqlText& SqlText::valueList(const std::vector<Variant>&) { notYet(); }
std::string bracketName(std::string_view) { notYet(); }
Workspace::Workspace() = default;
Workspace::~Workspace() = default;
// Built on the first call and shared by all later ones; a function-local static is initialized
// once even when threads race for it.
Workspace& Workspace::defaultWorkspace() { static Workspace ws; return ws; }
void Workspace::beginTrans() { notYet(); }
void Workspace::commitTrans() { notYet(); }
void Workspace::rollback() { notYet(); }
// Attaching and detaching do nothing and do not throw, so no list of databases is kept here.
void Workspace::attachDatabase(Database*) {}
void Workspace::detachDatabase(Database*) {}
Database::Database(Workspace& ws) : workspace_(ws) {}
// A database made without a workspace joins the shared default one.
Database::Database() : workspace_(Workspace::defaultWorkspace()) {}
Database::~Database() = default;
// Creating and opening throw, so no Database gets into the open state; the answers of close() and
// isOpen() below fit that.
void Database::createDatabase(const std::string&, const CreateOptions&) { notYet(); }
void Database::open(const std::string&, const OpenOptions&) { notYet(); }
void Database::open(const std::string&, bool, bool, std::string_view) { notYet(); }
// Returns quietly, so cleanup code can call it after a failed open().
void Database::close() {}
bool Database::isOpen() const { return false; }
// Answers false instead of throwing, so a check for read-only use passes and the caller goes on to
// the first call that throws.
bool Database::isReadOnly() const { return false; }
bool Database::isExclusive() const { return false; }
const std::string& Database::path() const { notYet(); }
std::string Database::name() const { notYet(); }
long Database::execute(std::string_view, int) { notYet(); }
long Database::execute(std::string_view, const Params&, int) { notYet(); }
long Database::execute(const SqlText&, int) { notYet(); }
std::vector<std::string> Database::tableNames() const { notYet(); }
bool Database::tableExists(std::string_view) const { notYet(); }
std::string Database::resolveTableName(std::string_view) const { notYet(); }
std::string Database::resolveFieldName(std::string_view, std::string_view) const { notYet(); }
// updatedTable() in rowupdater.cpp gets past its read-only test with these stubs and, given
// columns, stops here.
TableDef Database::tableDef(std::string_view) const { notYet(); }
void Database::createTable(const TableDef&) { notYet(); }
void Database::deleteTable(std::string_view) { notYet(); }
void Database::renameTable(std::string_view, std::string_view) { notYet(); }
void Database::appendField(std::string_view, const FieldDef&) { notYet(); }
void Database::createIndex(std::string_view, const IndexDef&) { notYet(); }
void Database::deleteIndex(std::string_view, std::string_view) { notYet(); }
std::vector<QueryDef> Database::queryDefs() const { notYet(); }
QueryDef Database::queryDef(std::string_view) const { notYet(); }
void Database::createQueryDef(const QueryDef&) { notYet(); }
void Database::deleteQueryDef(std::string_view) { notYet(); }
std::string Database::attach(const std::string&, std::string) { notYet(); }
void Database::detach(const std::string&) { notYet(); }
void Database::newPassword(std::string_view, std::string_view) { notYet(); }
bool Database::hasPassword() const { notYet(); }
std::int32_t Database::applicationId() const { notYet(); }
std::int32_t Database::userVersion() const { notYet(); }
void Database::setUserVersion(std::int32_t) { notYet(); }
std::int64_t Database::lastInsertRowId() const { notYet(); }
sqlite3* Database::handle() const { notYet(); }
// There is no connection to refer to, so the call must throw; RowUpdater's constructor makes it
// first of all.
Connection& Database::connection() const { notYet(); }
// Completed ahead of the destructor, because an owning pointer such as std::unique_ptr can delete
// only a complete type.
struct Recordset::Impl {};
// The database is ignored, so a Recordset can be constructed although each open() throws.
Recordset::Recordset(Database&) {}
Recordset::~Recordset() = default;
void Recordset::open(std::string_view, RecordsetType, int) { notYet(); }
void Recordset::open(std::string_view, const Params&, RecordsetType, int) { notYet(); }
void Recordset::open(const SqlText&, RecordsetType, int) { notYet(); }
// As with Database, closing is quiet and isOpen() is false, since no open() succeeds.
void Recordset::close() {}
bool Recordset::isOpen() const { return false; }
RecordsetType Recordset::type() const { notYet(); }
bool Recordset::canUpdate() const { notYet(); }
const std::string& Recordset::tableName() const { notYet(); }
const std::string& Recordset::sourceText() const { notYet(); }
long Recordset::recordCount() const { notYet(); }
bool Recordset::isBOF() const { notYet(); }
// Throws instead of reporting the end, so a loop over the records fails visibly and does not pass
// for an empty result.
bool Recordset::isEOF() const { notYet(); }
void Recordset::moveFirst() { notYet(); }
void Recordset::moveLast() { notYet(); }
void Recordset::moveNext() { notYet(); }
void Recordset::movePrev() { notYet(); }
void Recordset::move(long) { notYet(); }
long Recordset::absolutePosition() const { notYet(); }
void Recordset::setAbsolutePosition(long) { notYet(); }
int Recordset::fieldCount() const { notYet(); }
const FieldDef& Recordset::field(int) const { notYet(); }
int Recordset::fieldIndex(std::string_view) const { notYet(); }
int Recordset::requireField(std::string_view) const { notYet(); }
// Returns a reference, and no field value exists to refer to.
const Variant& Recordset::value(int) const { notYet(); }
void Recordset::setValue(int, const Variant&) { notYet(); }
void Recordset::setValueFromText(int, std::string_view) { notYet(); }
void Recordset::addNew() { notYet(); }
void Recordset::edit() { notYet(); }
void Recordset::update() { notYet(); }
void Recordset::cancelUpdate() { notYet(); }
void Recordset::deleteRecord() { notYet(); }
EditMode Recordset::editMode() const { notYet(); }
Bookmark Recordset::bookmark() const { notYet(); }
void Recordset::setBookmark(Bookmark) { notYet(); }
Bookmark Recordset::lastModified() const { notYet(); }
void Recordset::requery() { notYet(); }
std::vector<IndexDef> Recordset::indexes() const { notYet(); }
void Recordset::setIndex(std::string_view) { notYet(); }
const std::string& Recordset::index() const { notYet(); }
// seek() and the find calls throw instead of returning false, which would read as "no such
// record".
bool Recordset::seek(std::string_view, const std::vector<Variant>&) { notYet(); }
bool Recordset::findFirst(std::string_view, const Params&) { notYet(); }
bool Recordset::findLast(std::string_view, const Params&) { notYet(); }
bool Recordset::findNext(std::string_view, const Params&) { notYet(); }
bool Recordset::findPrev(std::string_view, const Params&) { notYet(); }
bool Recordset::noMatch() const { notYet(); }
// Throws before either resolver is used, so no names are looked up and no files attached.
TranslatedSql translateJetSql(std::string_view, const NameResolver&, const AttachResolver&) { notYet(); }
bool jetLike(std::string_view, std::string_view) { notYet(); }
int jetCompareNoCase(std::string_view, std::string_view) { notYet(); }
} // namespace pelta::dao

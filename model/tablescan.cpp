/*
 * Walks the rows of one selection and hands out single cells as text, numbers or flags. Opening
 * fills rows_ and columns_, Column turns names into numbers, and the typed readers all go through
 * Value, which answers null for a cell it cannot reach. Callers can therefore read optional
 * columns without checking first. Before an open, or after a failed one, the scan is simply at its
 * end.
 */
#include "model/tablescan.h"

#include "dbaccess/dbfile.h"
#include "dbaccess/valuetext.h"
#include "model/nodekey.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"

namespace pelta::model {

bool TableScan::Open(const dao::SqlText& statement) {
    // Dropped first, so a failed open leaves an empty scan and not the previous selection's rows.
    rows_ = nullptr;
    const int opened = pass_ == Pass::Counted ? cursor_.OpenRecordset(statement, true, false)
                                              : cursor_.OpenForwardRead(statement, pass_ == Pass::WholeTable);
    if (!opened)
        return false;
    rows_ = cursor_.GetRecordset();
    columns_ = rows_ ? rows_->fieldCount() : 0;
    return rows_ != nullptr;
}

bool TableScan::OpenTable(std::string_view table) {
    dao::SqlText statement("SELECT * FROM ");
    statement.table(table);
    return Open(statement);
}

bool TableScan::KeepRowIds(std::int64_t first, std::int64_t last) {
    if (!rows_ || pass_ != Pass::WholeTable)
        return false;
    return rows_->keepRowIds(first, last);
}

// If ids cannot be kept, part one of three returns true and reads everything, while parts two and
// three return false. Their rows_ is still set then, so a caller that ignores the result reads the
// same rows again.
bool TableScan::OpenPart(const dao::SqlText& statement, std::int64_t first, std::int64_t last, bool firstPart) {
    return Open(statement) && (KeepRowIds(first, last) || firstPart);
}

bool TableScan::AtEnd() const {
    return !rows_ || rows_->isEOF();
}

void TableScan::Next() {
    if (rows_ && !rows_->isEOF())
        rows_->moveNext();
}

int TableScan::Column(std::string_view name) const {
    return rows_ ? rows_->fieldIndex(name) : -1;
}

// The -1 that Column gives for an absent name is caught by the range check. The pointer refers to
// the recordset's own value, so use it before Next.
const dao::Variant* TableScan::Value(int column) const {
    if (!rows_ || column < 0 || column >= columns_)
        return nullptr;
    try {
        return &rows_->value(column);
    } catch (const dao::DaoException&) {
        return nullptr;
    }
}

std::string TableScan::Text(int column) const {
    const dao::Variant* value = Value(column);
    if (!value || value->isNullish())
        return {};
    if (value->kind() == dao::Variant::Kind::Text)
        return value->textRef();
    return dbaccess::variantToText(*value, cursor_.Policy());
}

// `holder` must outlive the view, since a value not stored as text is converted into it; for
// stored text it is left alone.
std::string_view TableScan::TextView(int column, std::string& holder) const {
    const dao::Variant* value = Value(column);
    if (!value || value->isNullish())
        return {};
    if (value->kind() == dao::Variant::Kind::Text)
        return value->textRef();
    holder = dbaccess::variantToText(*value, cursor_.Policy());
    return holder;
}

char32_t TableScan::Pipe(int column) const {
    std::string holder;
    return pipeOfText(TextView(column, holder));
}

double TableScan::Number(int column) const {
    const dao::Variant* value = Value(column);
    return value ? value->toDouble() : 0.0;
}

// `absent` covers a missing column and a null cell alike; a stored 0 still comes back as 0 when
// `absent` is -1.
std::int32_t TableScan::Integer(int column, std::int32_t absent) const {
    const dao::Variant* value = Value(column);
    return value && !value->isNullish() ? value->toLong() : absent;
}

// Only the first letter of a text decides: "True" and "t" give 1, "False" gives 0, and "12" goes
// through parseLong to 12. Other kinds are narrowed from 64 bits to int.
int TableScan::Flag(int column) const {
    const dao::Variant* value = Value(column);
    if (!value || value->isNullish())
        return 0;
    if (value->kind() == dao::Variant::Kind::Text) {
        const std::string& t = value->textRef();
        if (!t.empty() && (t[0] == 'T' || t[0] == 't'))
            return 1;
        if (!t.empty() && (t[0] == 'F' || t[0] == 'f'))
            return 0;
        return static_cast<int>(text::parseLong(t));
    }
    return static_cast<int>(value->toInt64());
}

} // namespace pelta::model

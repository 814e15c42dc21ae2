#pragma once
// Database::deleteTableAtCommit deletes a table of fewer pages than this at
// once, as deleteTable does (a rollback still keeps it): journaling the few
// pages the new rows then refill costs less than setting the table aside,
// which makes SQLite parse the whole schema three times.

namespace pelta::dao {

inline constexpr int kPagesDeletedAtOnce = 256;

} // namespace pelta::dao

#pragma once
// A hot rollback journal beside a database file: the journal of a writer that
// died before it committed, which SQLite rolls back into the file on its next
// read. SQLite cannot tell whose journal it is: one copied beside another file
// would write that file's pages into this one. So before anything reads the
// file, the journal is rolled back under watch: copies of the file and of the
// journal are kept beside them, the rolled-back file is checked, and a file
// the journal damaged is put back as it was found.

#include <string>

namespace pelta::dao {

// Rolls back a hot journal beside the SQLite file `path` under watch; returns
// at once when there is none, when a writer holds the file (the journal is
// live) or when the file is no plain SQLite file (an encrypted one is left to
// SQLite). Throws 3049 when the rolled-back file failed its check: the file
// is back as it was found, the journal is kept as a copy beside it and is no
// longer hot, and the message names both. Throws 3026 or 3049 when the copies
// cannot be made: then nothing has been rolled back.
void recoverHotJournal(const std::string& path);

} // namespace pelta::dao

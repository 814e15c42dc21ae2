#pragma once
// One read of a file from the first statement to the end of the scope: the
// statements in between share one lock and see the file as it was at the
// first of them, where each would otherwise lock and check the file on its
// own (a file read table after table). Writers of other connections wait
// for the scope's end. Nothing when a transaction of the file is running.

namespace pelta::dao {

class Database;

class ReadScope {
public:
    explicit ReadScope(Database& database);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    Database& database_;
    bool own_ = false;
};

} // namespace pelta::dao

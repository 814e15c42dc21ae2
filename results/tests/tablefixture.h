#pragma once
// Small databases for the table window's tests, in a folder removed afterwards.

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace pelta::results::testing {

class TableFixture {
public:
    TableFixture();
    std::string path(const std::string& name) const;
    // A database "<name>" with the table "Участок теплопровода" of `rows`
    // rows: nomer, name (text 50; row 3 holds "12"), dlina (double), kod1 (long).
    std::string pipeDatabase(const std::string& name, int rows) const;
    // A help database with "Help_<table>" rows of English, Name, Help,
    // HelpShiftF1, Stand_Razmer, Razm.
    struct HelpRow {
        std::string english, name, help, shiftF1, standRazmer, razm;
    };
    std::string helpDatabase(const std::string& name, const std::string& table,
                             const std::vector<HelpRow>& rows) const;

private:
    QTemporaryDir folder_;
};

} // namespace pelta::results::testing

#pragma once
// A small scheme database for the model tests: a copy of the template
// "Основная.mdb" of the build (made from data/schema) in a private folder,
// with rows and result tables added by the test.

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "dbaccess/dbfile.h"
#include "platform/dao/database.h"
#include "platform/dao/sqltext.h"
#include "platform/prompt/prompter.h"

namespace pelta::model {
class CNetworkGraph;
}

namespace pelta::model::testing {

// A prompter that answers every prompt with its default and keeps the texts.
class RecordingPrompter : public prompt::Prompter {
public:
    prompt::Answer messageBox(const std::string& text, const std::string&, prompt::Buttons, prompt::Icon,
                              prompt::Answer defaultAnswer) override {
        messages.push_back(text);
        return messageAnswer.value_or(defaultAnswer);
    }
    std::optional<std::string> inputText(const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> inputPassword(const std::string&) override { return std::nullopt; }
    std::optional<int> chooseItem(const std::string& text, const std::vector<std::string>& items,
                                  int) override {
        choices.push_back(text);
        chosenFrom = items;
        return choice;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::vector<std::string> messages;
    std::vector<std::string> choices;
    std::vector<std::string> chosenFrom;         // the items of the last choice
    std::optional<prompt::Answer> messageAnswer; // else each box's default
    std::optional<int> choice;                   // a choice is cancelled without one
};

// Every value a result may set (and the pipe data beside them), node by node
// in key order and link by link, as text: what two loads of one file compare.
std::string resultValues(const CNetworkGraph& graph);

class SchemeFixture {
public:
    // Copies the template; without `withOrganisation` its one organisation row
    // goes, so that a load has something to write.
    explicit SchemeFixture(bool withOrganisation = true);
    ~SchemeFixture();

    const std::string& path() const { return path_; }
    dao::Database& db() { return *db_; }
    // A cursor over the fixture's database for a model.
    dbaccess::CDbFile& cursor() { return *cursor_; }

    void exec(const std::string& sql, const dao::Params& params = {});
    // A node row: kod, uzel, pr, x, y (and owner kod_p, uzel_p when given).
    void addNode(const std::string& table, const std::string& kod, const std::string& uzel,
                 const std::string& pr, double x, double y, const std::string& kodP = {},
                 const std::string& uzelP = {});
    // A two-node element row; returns its nomer.
    int addElement(const std::string& table, const std::string& kod, const std::string& uzel1,
                   const std::string& pr1, const std::string& uzel2, const std::string& pr2,
                   const std::string& coord = {}, double dlina = 0.0, double diametr = 0.0);
    // A result table with the given (name, declared type) columns.
    void addTable(const std::string& name, const std::vector<std::pair<std::string, std::string>>& columns);
    // The file's bytes.
    std::string fileBytes() const;
    // Every table's rows as text, tables by name, rows by rowid: what a test
    // compares before and after a write that must leave the data as it was.
    std::string dump();
    // The values of `column` of the rows `where` selects (bound values), in rowid order.
    std::vector<std::string> column(const std::string& table, const std::string& column,
                                    const std::string& where = {}, const dao::Params& params = {});
    // Closes and reopens the database (a fresh read of what is stored).
    void reopen();
    // Closes the database (another connection writes the file meanwhile).
    void close();

private:
    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<dao::Database> db_;
    std::unique_ptr<dbaccess::CDbFile> cursor_;
};

// An auxiliary database ("Вспомогат.mdb") with only the tables a test gives it.
class AuxiliaryFile {
public:
    AuxiliaryFile();
    void exec(const std::string& sql, const dao::Params& params = {}) { db_.execute(sql, params); }
    // The tables B3, B4 (valve places 27, 39, 12; make-up 60; orifice 70) and an empty B5.
    void structure();
    // A B5 row.
    void element(const char* scheme, int place, const char* u1, const char* p1, const char* u2,
                 const char* p2, double x, double y, double x2, double y2);
    // "x y x2 y2" of each B5 row of `scheme`, in row order.
    std::vector<std::string> positions(const std::string& scheme);
    const std::string& path() const { return path_; }

private:
    QTemporaryDir dir_;
    std::string path_;
    dao::Database db_;
};

} // namespace pelta::model::testing

#pragma once
// The query composer: the user builds a statement over the tables of the
// scheme database and hands it back with the connection text it was built
// on. The scheme view asks an interface, so tests script the answers; the
// program's composer is a dialog of tables, columns with their captions,
// conditions, a sort order and the statement's own text.

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace pelta::dao {
class Database;
}

namespace pelta::app {

struct ComposedQuery {
    std::string statement;
    std::string connection;
};

class QueryComposer {
public:
    virtual ~QueryComposer() = default;
    // Starts from `statement` and `connection` over `table` of `database`;
    // the statement and connection text composed, none when the user cancels.
    virtual std::optional<ComposedQuery> compose(QWidget* parent, dao::Database& database,
                                                 const std::string& table, const std::string& statement,
                                                 const std::string& connection) = 0;
};

// The program's composer: a QueryComposerDialog.
std::unique_ptr<QueryComposer> makeDialogQueryComposer();

class QueryComposerDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kConditionRows = 4;

    QueryComposerDialog(dao::Database& database, const std::string& table, QWidget* parent = nullptr);

    // One condition row: column (its name), operator and value as typed.
    void setCondition(int row, const std::string& column, const std::string& op, const std::string& value);
    void setSort(const std::string& column, bool descending);
    std::string statement() const;
    QListWidget* tableList() const { return tables_; }

private:
    struct ConditionRow {
        QComboBox* column;
        QComboBox* op;
        QLineEdit* value;
    };
    void chooseTable(const QString& table);
    void rebuildStatement();
    // The column names of the chosen table, in order, and which are numbers.
    std::vector<std::string> columns_;
    std::vector<bool> numeric_;
    std::string table_;
    dao::Database& database_;
    QListWidget* tables_;
    QListWidget* columnList_;
    std::vector<ConditionRow> conditions_;
    QComboBox* sort_;
    QCheckBox* descending_;
    QPlainTextEdit* text_;
};

} // namespace pelta::app

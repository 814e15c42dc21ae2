#pragma once
// What the scheme view's table, query and node-search commands keep and
// what tests put in place of their dialogs (peltaviewtables.cpp).

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/gui/dialogs/querycomposer.h"

namespace pelta::app {

// One chooser of the commands: its template, caption and items.
struct TableChoice {
    int templateId = 0;
    QString caption;
    QStringList items;
};
// How a chooser ended: QDialog::Accepted with the chosen text, QDialog::Rejected,
// or the id of its extra button (1270).
struct TableChoiceAnswer {
    int code = 0;
    QString text;
};

// The input tables in the chooser's order (display name = table name).
const std::vector<std::string>& inputTableNames();
// The result tables in the chooser's order: table, display name, fixed request.
struct ResultTableEntry {
    const char* table;
    const char* name;
    const char* request; // "" none; "file:" names a query script in the program folder
};
const std::vector<ResultTableEntry>& resultTableEntries();

// The analysis reports over RASPAR_OUT: the name shown and its query.
struct AnalysisTable {
    const char* name;
    const char* sql;
};
const std::vector<AnalysisTable>& analysisTables();

struct TableCommandState {
    // The current query (what "Сохранить запрос" writes) and the composer's connection text.
    std::string queryText;
    std::string connectionText;
    // The composer; null: the dialog.
    std::unique_ptr<QueryComposer> composer;
    // Instead of the choosers (tests); empty: the dialogs.
    std::function<TableChoiceAnswer(const TableChoice&)> chooser;
    // Instead of the file dialogs (tests): true to save; empty: the dialogs.
    std::function<std::optional<QString>(bool save)> fileChooser;
};

} // namespace pelta::app

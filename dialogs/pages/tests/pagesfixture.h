#pragma once
// A scheme database made from the shipped template in a private folder, the
// program folder as the base folder (its reference databases give the
// lists), the library paths and the windows of the property pages.

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/editgrid.h"

namespace pelta::dialogs {
class CDeclaredPage;
class CPagedElementWindow;
} // namespace pelta::dialogs

namespace pelta::dialogs::testing {

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Jet statements on the scheme database, outside any window.
    void execute(const std::vector<std::string>& statements);
    std::string dump() const;
    // One stored value of the scheme database ("" for Null, "<none>" when no row).
    std::string stored(const std::string& table, const std::string& field, int nomer,
                       const std::string& keyField = "nomer") const;
    // The window set over the scheme, for pages made directly.
    CDatabaseSet& set();
    // Runs the element window of `kind` through the show worker; `inside`
    // runs in the window, which then ends with `end` unless `inside` ended it.
    int show(const std::string& kind, int& key, int end,
             const std::function<void(CPagedElementWindow&)>& inside = {});

    std::string base_;   // the program folder, with "/"
    std::string folder_; // the test's own folder
    std::string scheme_;
    std::vector<std::string> messages_;

private:
    std::unique_ptr<CDatabaseSet> set_;
};

// Commits `text` (with the code `code` of a drop-down) into the value cell of `row`.
void commit(CDeclaredPage& page, int row, const std::string& text, const std::string& code = {});
std::string cell(const CDeclaredPage& page, int row, int column = CEditGrid::kValueColumn);
// The colours of every second pixel of every second line: a blank picture has few.
int distinctColours(const QImage& image);
// Runs `run`; the first modal dialog that opens meanwhile goes to `check`
// and is then cancelled unless `check` ended it.
void whileModal(const std::function<void()>& run, const std::function<void(QDialog*)>& check);

} // namespace pelta::dialogs::testing

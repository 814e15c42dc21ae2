/*
 * Gives each test a private copy of the scheme template and points the library's process-wide
 * state at it. SetUp resets that state, copies the file, loads the tables, registers the windows
 * and collects messages; TearDown undoes the hooks in turn. execute, dump and stored each open a
 * connection of their own, so they work beside a window and its database set. The window helpers
 * rely on timers: they queue the work first, then enter a call that blocks in a modal window,
 * whose event loop runs the queued work.
 */
#include "dialogs/pages/tests/pagesfixture.h"

#include <QApplication>
#include <QSet>
#include <QTimer>
#include <filesystem>

#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/tests/gridfixture.h"
#include "dialogs/framework/tests/testenvironment.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/declaredpage.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

namespace pelta::dialogs::testing {

namespace stdfs = std::filesystem;

void PagesTest::SetUp() {
    gridApplication();
    strovaApp().createSharedResources();
    // The export session and the library tables outlive a fixture, so they are cleared here as
    // well as in TearDown and an earlier test cannot leak into this one.
    exportSession().reset();
    resetLibraryTables();
    base_ = std::string(PELTA_PROGRAM_DIR) + "/";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = (stdfs::path(privateHome()) / "pages" / test->name()).string();
    // A folder left by an earlier run has to go first, because copy_file fails when its target
    // exists.
    stdfs::remove_all(folder_);
    stdfs::create_directories(folder_);
    scheme_ = folder_ + "/scheme.mdb";
    stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / "Основная.mdb", scheme_);
    stdfs::permissions(scheme_, stdfs::perms::owner_write, stdfs::perm_options::add);
    // Installs the two functions the library calls to load its tables and to set its paths; they
    // stay until TearDown replaces them with empty ones.
    setLibraryLoading([](const std::string& kind, const std::string& base,
                         const std::string& db) { loadLibraryTables(kind, base, db); },
                      [](const std::string& kind, const std::string& base, const std::string& db) {
                          setLibraryPaths(kind, base, db);
                      });
    loadLibraryTables("Узел", base_, scheme_);
    setLibraryPaths("Узел", base_, scheme_);
    windowClasses().clear();
    registerPropertyPages(windowClasses());
    // The sink holds `this`, so TearDown has to remove it before the fixture object goes away.
    setMessageSink([this](const std::string& text) { messages_.push_back(text); });
}

// The set is closed first, while the library tables and hooks it was opened with are still there.
// It exists only if a test called set().
void PagesTest::TearDown() {
    if (set_)
        set_->Close();
    set_.reset();
    setMessageSink({});
    setLibraryLoading({}, {});
    exportSession().reset();
    resetLibraryTables();
    windowClasses().clear();
}

void PagesTest::execute(const std::vector<std::string>& statements) {
    dao::Database db;
    db.open(scheme_);
    for (const std::string& sql : statements)
        db.execute(sql);
}

// One line for each row, as table|value|value, with NULL written out so that it differs from empty
// text. Tables come by name and rows by rowid, so two dumps of the same data are equal strings.
std::string PagesTest::dump() const {
    // Through the data layer, which knows the collation of the text columns.
    dao::Database db;
    db.open(scheme_);
    std::string text;
    dao::Recordset tables(db);
    // Tables whose names begin with these two prefixes are left out, so a change in them does not
    // show up in a comparison.
    tables.open("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'pelta%' AND "
                "name NOT LIKE 'sqlite%' ORDER BY name");
    std::vector<std::string> names;
    for (; !tables.isEOF(); tables.moveNext())
        names.push_back(tables.value(0).toText());
    for (const std::string& table : names) {
        dao::Recordset rows(db);
        rows.open("SELECT * FROM [" + table + "] ORDER BY rowid");
        for (; !rows.isEOF(); rows.moveNext()) {
            text += table;
            for (int n = 0; n < rows.fieldCount(); ++n)
                text += "|" + (rows.value(n).isNullish() ? std::string("NULL") : rows.value(n).toText());
            text += "\n";
        }
    }
    return text;
}

std::string PagesTest::stored(const std::string& table, const std::string& field, int nomer,
                              const std::string& keyField) const {
    dao::Database db;
    db.open(scheme_);
    dao::Recordset rs(db);
    rs.open("SELECT [" + field + "] FROM [" + table + "] WHERE [" + keyField +
            "] = " + std::to_string(nomer));
    if (rs.isEOF())
        return "<none>";
    return rs.value(0).isNullish() ? std::string() : rs.value(0).toText();
}

// Opened on first use and then shared, so all windows a test builds directly work on one set.
// show() does not use it.
CDatabaseSet& PagesTest::set() {
    if (!set_) {
        set_ = std::make_unique<CDatabaseSet>();
        set_->Open("Узел", base_, scheme_);
    }
    return *set_;
}

int PagesTest::show(const std::string& kind, int& key, int end,
                    const std::function<void(CPagedElementWindow&)>& inside) {
    // Runs inside the modal window that the call below opens. `end` and `inside` are copied into
    // the timer.
    QTimer::singleShot(0, [end, inside] {
        auto* window = qobject_cast<CPagedElementWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        if (inside)
            inside(*window);
        // A window that is no longer visible was already ended by `inside`, and a second done()
        // would replace its end code.
        if (window->isVisible())
            window->done(end);
    });
    return showObjectFromName(kind.c_str(), base_.c_str(), scheme_.c_str(), &key, 0, nullptr);
}

// Grid rows count the heading as row 0, while the widget's rows start below it, so grid row 1 is
// widget row 0. The cell has to be made current first, because CommitEditorText names no cell of
// its own.
void commit(CDeclaredPage& page, int row, const std::string& text, const std::string& code) {
    page.grid()->setCurrentCell(row - 1, CEditGrid::kValueColumn);
    page.grid()->CommitEditorText(text, code);
}

std::string cell(const CDeclaredPage& page, int row, int column) {
    return page.grid()->GetCellText(row, column);
}

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Polls instead of firing once, because `run` may work for a while before its dialog opens.
void whileModal(const std::function<void()>& run, const std::function<void(QDialog*)>& check) {
    QTimer poll;
    bool answered = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        // Set before `check` runs: `check` may spin an event loop of its own, and the timer would
        // otherwise enter it again.
        answered = true;
        check(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start(5);
    run();
}

} // namespace pelta::dialogs::testing

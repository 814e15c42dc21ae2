// The windows of the kinds made of their pages: tabs in order, the order the
// pages are made in and what each is made with, the key a new element gets,
// and the generalised consumer's "Все нагрузки".

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTimer>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/elementkinds.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/libraryprofile.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/generic/generictablepage.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/pagedwindows.h"
#include "dialogs/pages/passportpages.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

// Reads the titles left to right, so a comparison against the list checks order as well as
// presence, and includes the result and map tabs when a window has them.
QStringList tabsOf(const CMainPageDialog& window) {
    QStringList tabs;
    for (int index = 0; index < window.tabs()->count(); ++index)
        tabs << window.tabs()->tabText(index);
    return tabs;
}

// Fixture for windows built from kind layouts. Tests swap page makers by page class name through
// registerKindPage. That registry lives outside the fixture, so whatever a test puts in it must be
// taken out again in TearDown.
class ElementWindows : public PagesTest {
protected:
    // The base fixture goes first, and the window classes are then entered in the same registry
    // that showObjectFromName and hasClass are tested against.
    void SetUp() override {
        PagesTest::SetUp();
        registerElementWindows(windowClasses());
    }
    // An empty maker drops the override for that page class, and an empty declarer does the same
    // for the consumer rows. Without this, a lambda holding references to a finished test's locals
    // would still be called by the next window. A test that overrides another page class must add
    // its name to this list.
    void TearDown() override {
        for (const char* page :
             {"CExtrParam_NASOS", "CMainDlg_OBOBPOTREB", "CArchive_NASOS", "CElDvig_NASOS"})
            registerKindPage(page, {});
        setGeneralConsumerRows({});
        PagesTest::TearDown();
    }
    // Builds a window the way the dispatch would, but without showing it. The class must be one of
    // the kind layouts, since the layout is dereferenced after the check. A null kind means the
    // layout's own; the generic window needs it passed in, and the consumer window ignores it.
    std::unique_ptr<CKindElementWindow> window(const char* windowClass, int key = 1,
                                               const char* kind = nullptr) {
        const KindWindowLayout* layout = findKindWindowLayout(windowClass);
        EXPECT_NE(layout, nullptr) << windowClass;
        // The consumer needs its own type, because tests cast the result to CObobPotrebMain to
        // reach the menu item and OnSysCommand.
        if (std::string(windowClass) == "CObobPotrebMain")
            return std::make_unique<CObobPotrebMain>(*layout, layout->kind, &set(), key);
        return std::make_unique<CKindElementWindow>(*layout, kind ? kind : layout->kind, &set(), key);
    }
};

// Each case lists only the kind's own tabs; the two session tabs are appended to the expectation,
// which proves they come last whatever the kind.
TEST_F(ElementWindows, EachWindowShowsItsTabsThenTheResultAndMapPages) {
    const QStringList passport = {"Основные", "Архив"};
    const struct {
        const char* windowClass;
        QStringList tabs;
    } cases[] = {
        {"CNasosMain", {"Основные", "Электродвигатель", "Коэффициенты аппроксимации", "Архив"}},
        {"CNasstanMain", passport},
        {"CObobPotrebMain",
         {"Основные", "Зависимое", "Независимое", "Вентиляция", "Паралл.ГВС", "Смешанная ГВС", "Послед.ГВС",
          "Предвкл.ГВС", "Открытая ГВС", "Перспектива"}},
        {"CObrkMain", {"Основные", "Дополнительные", "Архив"}},
        {"CPressMain", passport},
        {"CPressRegMain", passport},
        {"CRadiatorMain", passport},
        {"CRashRegMain", passport},
        {"CRegPerepMain", passport},
        {"CRasTempMain", {"Основные"}},
        {"CSysemTMain", {"Основные", "Температуры"}},
        {"CTermoMain", passport},
    };
    // Twelve cases plus the generic window make thirteen layouts. Adding a layout fails here until
    // its tabs are listed above, so no window goes untested by accident.
    ASSERT_EQ(kindWindowLayouts().size(), std::size(cases) + 1); // and CAnyMain
    // The two trailing tabs exist only because the session holds a result and an extra page. The
    // tab takes the second string of the extra page, so this entry gives "Карта".
    exportSession().result = ResultContext{"UT_Насос", 1, -1};
    exportSession().extraPages = {{"Слой", "Карта", 3}};
    for (const auto& c : cases) {
        auto made = window(c.windowClass);
        EXPECT_EQ(made->objectName(), QString::fromUtf8(c.windowClass));
        // For CRasTempMain, for example, this gives "Основные", "Результат расчета", "Карта".
        const QStringList expected = c.tabs + QStringList{"Результат расчета", "Карта"};
        EXPECT_EQ(tabsOf(*made), expected) << c.windowClass;
        // Every page of the kind stands in as the plain page of its table.
        for (QWidget* page : made->pages()) {
            ASSERT_NE(page, nullptr) << c.windowClass;
            static const QStringList built = {
                "CMainDlg_NASSTAN",   "CMainDlg_RADIATOR", "CDopoln_OBRK",      "CMainDlg_OBRK",
                "CMainDlg_PRESS",     "CMainDlg_TERMO",    "CMainDlg_RASTEMP",  "CMainDlg_SYSTEMT",
                "CWorkGraph_SYSTEMT", "CMainDlg_NASOS",    "CMainDlg_PRESSREG", "CMainDlg_RASHREG",
                "CMainDlg_REGPEREP",  "CElDvig_NASOS",     "CExtrParam_NASOS",  "CMainDlg_OBOBPOTREB"};
            if (built.contains(page->objectName()))
                continue; // built already
            // Every passport page is the kind's own.
            if (page->objectName().startsWith(QStringLiteral("CArchive_"))) {
                // Passport pages are recognised by the prefix of their object name, then checked
                // by type, so a plain page that merely carries the name does not pass.
                EXPECT_NE(qobject_cast<CArchivePage*>(page), nullptr) << page->objectName().toStdString();
                continue;
            }
            EXPECT_TRUE(page->property("standIn").toBool()) << page->objectName().toStdString();
        }
    }
    // The dispatch opens these windows in place of the stand-ins.
    for (const auto& c : cases)
        EXPECT_TRUE(windowClasses().hasClass(c.windowClass));
}

// Page order has two meanings here: the order of the tabs and the order of construction. The test
// replaces two of the pump's four pages with makers that record what they are given.
TEST_F(ElementWindows, ThePumpMakesItsPassportFirstAndItsFitsPageOnTheMainPage) {
    QWidget* mainSeen = nullptr;
    std::vector<int> keysSeen;
    registerKindPage("CExtrParam_NASOS", [&](const PageContext& context) {
        // The maker sees the finished main page, so it has to be built earlier than this one. The
        // pointer is compared with the window's first page below.
        mainSeen = context.mainPage;
        keysSeen.push_back(context.key);
        return std::make_unique<QWidget>();
    });
    registerKindPage("CArchive_NASOS", [&](const PageContext& context) {
        keysSeen.push_back(context.key);
        context.key = 999; // a page after the main page does not change the window's key
        return std::make_unique<QWidget>();
    });
    execute({"INSERT INTO [Насосный агрегат] (nomer) VALUES (5)"});
    auto made = window("CNasosMain", 5);
    // Construction order differs from tab order: the passport is made second yet its tab stands
    // last, after the motor and the fits page.
    EXPECT_EQ(made->buildOrder(), (std::vector<std::string>{"CMainDlg_NASOS", "CArchive_NASOS",
                                                            "CElDvig_NASOS", "CExtrParam_NASOS"}));
    EXPECT_EQ(mainSeen, made->pages()[0]);
    EXPECT_EQ(made->tabs()->widget(0), made->pages()[0]);
    // The passport maker runs first and records 5, then writes 999. The fits page is made later
    // and still records 5, so the write did not reach it.
    EXPECT_EQ(keysSeen, (std::vector<int>{5, 5}));
    EXPECT_EQ(made->GetResultKey(), 5);
    EXPECT_EQ(tabsOf(*made).back(), "Архив");
}

// The ten tabs share one page class, and only the load number in the context tells them apart.
TEST_F(ElementWindows, TheLoadPagesGetTheirNumbersAndTheKeyAfterTheTenth) {
    std::vector<int> loads;
    registerKindPage("CMainDlg_OBOBPOTREB", [&](const PageContext& context) {
        loads.push_back(context.loadNumber);
        // The context is const but its key is writable, which is how a page hands a key back to
        // the window.
        context.key += 1; // each load page may change the key; the window takes it after the tenth
        auto page = std::make_unique<QWidget>();
        // The number is kept on the widget so that the tab it ends up under can be checked after
        // construction.
        page->setProperty("loadNumber", context.loadNumber);
        return page;
    });
    auto made = window("CObobPotrebMain", 100);
    EXPECT_EQ(loads, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Starting from 100, ten pages add one each, giving 110. A key taken from the first page alone
    // would be 101.
    EXPECT_EQ(made->GetResultKey(), 110);
    const QStringList tabs = tabsOf(*made);
    EXPECT_EQ(made->tabs()->widget(tabs.indexOf("Основные"))->property("loadNumber").toInt(), 1);
    EXPECT_EQ(made->tabs()->widget(tabs.indexOf("Перспектива"))->property("loadNumber").toInt(), 10);
}

// Runs the real entry point with key -1, once ended by OK and once by Cancel. The table holds row
// 3, so the new element gets 4 both times.
TEST_F(ElementWindows, ANewElementGetsItsRowFromTheMainPageAndTheCallerTheKey) {
    execute({"INSERT INTO [Насосный агрегат] (nomer) VALUES (3)"});
    // Pages of the key in place of the pump dialogs' placeholders.
    for (const char* pageClass : {"CElDvig_NASOS", "CExtrParam_NASOS", "CArchive_NASOS"})
        registerKindPage(pageClass, [](const PageContext& context) -> std::unique_ptr<QWidget> {
            // The page is given the address of the context's key, not a copy, so it works on the
            // same number as the window.
            return std::make_unique<generic::CMainDlg_ANY2>(context.kind, context.databases, &context.key);
        });
    for (const int end : {kEndOk, kEndCancel}) {
        int key = -1;
        std::vector<int> pageKeys;
        // showObjectFromName blocks in a modal loop, so the check is queued beforehand and runs
        // inside that loop. It must end the dialog itself, or the call would not return.
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<CKindElementWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            for (QWidget* page : shown->pages())
                pageKeys.push_back(qobject_cast<CPageDialog*>(page)->recordNumber());
            shown->done(end);
        });
        EXPECT_EQ(showObjectFromName("Насосный агрегат", base_.c_str(), scheme_.c_str(), &key, 0, nullptr),
                  end);
        // The caller receives the key even after Cancel, when the row is gone, so the return code
        // and not the key tells whether the element exists.
        EXPECT_EQ(key, 4) << end;
        // Four pages, each already on record 4.
        EXPECT_EQ(pageKeys, std::vector<int>(4, 4)) << end;
        EXPECT_EQ(stored("Насосный агрегат", "nomer", 4) != "<none>", end == kEndOk) << end;
        // Removes the row kept by OK, so that the Cancel pass again starts from 3 as the highest
        // number and expects 4.
        if (end == kEndOk)
            execute({"DELETE FROM [Насосный агрегат] WHERE nomer = 4"});
    }
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(ElementWindows, TheGenericWindowHasOnePageForAnyTable) {
    auto made = window(kGenericWindow, 1, "Техники");
    EXPECT_EQ(tabsOf(*made), QStringList{"Основные"});
    EXPECT_EQ(made->pages()[0]->objectName(), "CMainDlg_ANY");
    auto* page = qobject_cast<CPageDialog*>(made->pages()[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tableName, "Техники");
    // A name that is no table of the scheme opens no page and says so.
    const std::string before = dump();
    // An empty name, an unknown one, and one whose bracket would end the quoted table name early.
    // The unchanged dump after the loop shows that none of them altered the data, though key -1
    // asks for a new element.
    for (const char* kind : {"", "Нет такой таблицы", "Техники] WHERE 1=1; --"}) {
        messages_.clear();
        auto refused = window(kGenericWindow, -1, kind);
        EXPECT_EQ(tabsOf(*refused), QStringList{}) << kind;
        EXPECT_EQ(refused->kind(), kind);
        // The messages are cleared on each pass, so this counts one message per refused window.
        ASSERT_EQ(messages_.size(), 1u) << kind;
        EXPECT_NE(messages_[0].find("Нет таблицы"), std::string::npos);
    }
    EXPECT_EQ(dump(), before);
}

// Reads the file from disk instead of asking the profile object, so it proves the value was
// written out. Trimming removes a carriage return, and the two markers tell a missing file from a
// missing entry.
std::string iniEntry(const std::string& file) {
    QFile ini(QString::fromStdString(file));
    if (!ini.open(QIODevice::ReadOnly))
        return "<no file>";
    for (const QByteArray& line : ini.readAll().split('\n'))
        if (line.trimmed().startsWith("IsDop"))
            return line.trimmed().toStdString();
    return "<none>";
}

// Toggles the item twice, once through the menu action and once through the system command, and
// checks four things each time: the check mark, the global flag, the profile file and the rows of
// the pages.
TEST_F(ElementWindows, AllLoadsTwiceGivesEveryPageItsFirstRowsAndKeepsTheProfile) {
    // A declarer as the consumer pages will have: more rows with every load shown.
    setGeneralConsumerRows([](int mode, CEditGrid& grid, CComboWindow*) {
        EXPECT_EQ(mode, 2);
        const int rows = getShowAllLoads() ? 5 : 2;
        // One row more than the data rows, for the header. Rows() counts the header and rowCount()
        // does not, hence the plain 5 and 2 expected below.
        grid.SetSize(4, rows + 1);
        const char* fields[] = {"kod", "uzel", "pr", "sost", "pr_otkl"};
        for (int row = 1; row <= rows; ++row)
            grid.AddFieldRow(2, row, EditorNumber, fields[row - 1], 0);
    });
    // The plain pages of the table in place of the consumer's own, which declare their own tabs.
    registerKindPage("CMainDlg_OBOBPOTREB", {});
    // Both the stored value and the flag in memory start at 0, so an earlier test cannot leave the
    // item checked.
    libraryProfile().writeInt(kSettingsSection, "IsDop", 0);
    libraryProfile().sync();
    setShowAllLoads(0);
    auto made = window("CObobPotrebMain", 1);
    auto& consumer = static_cast<CObobPotrebMain&>(*made);
    QAction* item = consumer.showAllLoadsAction();
    EXPECT_EQ(item->text(), "Все нагрузки");
    EXPECT_FALSE(item->isChecked());
    item->trigger(); // through the window menu, as the user chooses it
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(getShowAllLoads(), 1);
    EXPECT_EQ(iniEntry(libraryProfile().fileName()), "IsDop=1");
    for (QWidget* page : made->pages())
        EXPECT_EQ(qobject_cast<CPageDialog*>(page)->grid()->rowCount(), 5);

    consumer.OnSysCommand(CObobPotrebMain::kShowAllLoads);
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(getShowAllLoads(), 0);
    EXPECT_EQ(iniEntry(libraryProfile().fileName()), "IsDop=0");
    std::vector<int> after;
    for (QWidget* page : made->pages())
        after.push_back(qobject_cast<CPageDialog*>(page)->grid()->rowCount());
    EXPECT_EQ(after, std::vector<int>(10, 2));

    // The next window starts from the profile.
    auto next = window("CObobPotrebMain", 1);
    // The last toggle stored 0, so a window made now starts unchecked.
    EXPECT_FALSE(static_cast<CObobPotrebMain&>(*next).showAllLoadsAction()->isChecked());
}

// The fixture leaves the declarer empty, so a toggle has to rebuild each page from its own rows.
// Two toggles must bring back the same counts.
TEST_F(ElementWindows, WithoutADeclarerTheLoadPagesRefillTheirOwnRows) {
    auto made = window("CObobPotrebMain", 1);
    std::vector<int> first;
    for (QWidget* page : made->pages())
        first.push_back(qobject_cast<CPageDialog*>(page)->grid()->rowCount());
    // The comparison below would mean little if the pages were empty from the start.
    ASSERT_GT(first[0], 1);
    auto& consumer = static_cast<CObobPotrebMain&>(*made);
    consumer.OnSysCommand(CObobPotrebMain::kShowAllLoads);
    consumer.OnSysCommand(CObobPotrebMain::kShowAllLoads);
    for (std::size_t index = 0; index < made->pages().size(); ++index)
        EXPECT_EQ(qobject_cast<CPageDialog*>(made->pages()[index])->grid()->rowCount(), first[index]);
}

TEST_F(ElementWindows, ThePumpCommandsMoveToTheWindowMenu) {
    // The expectations on the request sit inside the callback, so without this counter a command
    // that never ran would pass unnoticed.
    int runs = 0;
    // Commands are registered by window class, before the window is made. The callback gets the
    // kind and key of the window it was chosen in.
    addWindowCommand("CRasTempMain", "Проверка…", [&runs](QWidget*, const WindowRequest& request) {
        ++runs;
        EXPECT_EQ(request.kind, "Расчетные температуры");
        EXPECT_EQ(request.key, 1);
    });
    auto made = window("CRasTempMain", 1);
    QAction* found = nullptr;
    for (QAction* action : made->windowMenu()->actions())
        if (action->text() == "Проверка…")
            found = action;
    ASSERT_NE(found, nullptr);
    found->trigger();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace pelta::dialogs::testing

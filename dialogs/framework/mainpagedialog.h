#pragma once
// CMainPageDialog: the modal window of one element record. A tab strip holds
// the property pages (the kind's own pages, then the calculation-result page,
// the extra map pages and the scheme page that the host configured), and a
// row of buttons ends it: OK 1, "Отмена" 2, "Таблица" 2005, "Отчет" 2006;
// "Помощь" and Shift+F1 show the help of the current page's current row.
// The window runs inside its database set's transaction, which the show
// worker commits after OK and rolls back otherwise. A window-menu button at
// the left of the button row carries the commands a window frame's system
// menu would.
//
// Every kind's window derives from it, constructs its pages and hands them
// to AddPages. The result page reads its rows on a connection of its own,
// outside the transaction, when the window is made.

#include <QDialog>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QPushButton;
class QToolButton;

namespace pelta::dialogs {

class CCoolTabCtrl;
class CDatabaseSet;
class COutDialog;
struct AddTableEntry;

// Makes the map-object page of one entry of the host's list (map database
// path, table, record key); null leaves the entry out. Installed by the
// library that builds the page; without it the window shows a stand-in.
using MapPageFactory = std::function<QWidget*(CDatabaseSet* databases, const AddTableEntry& entry)>;
void setMapPageFactory(MapPageFactory factory);

class CMainPageDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 274;
    // Controls and commands.
    static constexpr int kHelpButton = 88;
    static constexpr int kTabStrip = 97;
    static constexpr int kTableButton = 185;
    static constexpr int kReportButton = 186;
    static constexpr int kFieldSettings = 371;
    static constexpr int kMinimumWidth = 300;
    static constexpr int kMinimumHeight = 200;
    // Map pages made from the host's list at most.
    static constexpr int kMaxMapPages = 20;

    // One listed page of AddPages.
    struct NamedPage {
        QWidget* page = nullptr;
        QString caption;
    };

    CMainPageDialog(CDatabaseSet* databases, int key, int templateId = kTemplate, QWidget* parent = nullptr);
    ~CMainPageDialog() override;

    // The tabs, in this order, null pages skipped: the main page ("Основные"),
    // the extra page ("Дополнительные"), the passport page ("Архив"), the
    // listed pages, then the result page, the map pages and the scheme page.
    // The window takes the pages over.
    void AddPages(QWidget* mainPage, QWidget* extraPage, QWidget* passportPage,
                  const std::vector<NamedPage>& pages = {});

    int GetResultKey() const { return resultKey_; }
    void setResultKey(int key) { resultKey_ = key; }
    CDatabaseSet* databases() const { return databases_; }

    CCoolTabCtrl* tabs() const { return tabs_; }
    QPushButton* button(int id) const;
    QToolButton* windowMenuButton() const { return menuButton_; }
    QMenu* windowMenu() const { return menu_; }
    COutDialog* resultPage() const { return resultPage_; }
    const std::vector<QWidget*>& mapPages() const { return mapPages_; }
    QWidget* schemePage() const { return schemePage_; }
    QWidget* currentPage() const;

    // A dragged window rectangle kept at least 300 x 200 pixels.
    static QRect OnSizing(const QRect& dragged);
    // The client size of the window's template in pixels.
    static QSize templateSize();

    virtual void OnHelpButton();
    virtual void OnTableButton();
    virtual void OnReportButton();
    // Places the tab strip and the buttons for a client area of cx x cy.
    virtual void OnSize(int cx, int cy);
    // A command of the window menu.
    virtual void OnSysCommand(int command);
    // Esc and the close box end the window with 2.
    void reject() override;

protected:
    // The tab strip's place that OnSize keeps its left and top from.
    QRect tabPlace() const { return tabRect_; }
    void setTabPlace(const QRect& place) { tabRect_ = place; }
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addPage(QWidget* page, const QString& caption);
    void makeResultPage();
    void makeMapPages();
    QPushButton* makeButton(int id, const QString& caption, int x);

    CDatabaseSet* databases_;
    int resultKey_;
    CCoolTabCtrl* tabs_;
    QToolButton* menuButton_;
    QMenu* menu_;
    std::vector<QPushButton*> buttons_;
    COutDialog* resultPage_ = nullptr;
    std::vector<QWidget*> mapPages_;
    QWidget* schemePage_ = nullptr;
    QRect tabRect_; // the tab strip's place in the client area
};

} // namespace pelta::dialogs

/*
 * Builds the element window and runs it until a button, Esc or the close box ends it with a result
 * code. The constructor makes the strip, the buttons and the menu, then the result, map and scheme
 * pages, which stay hidden until AddPages puts them behind the kind's own pages; AddPages is
 * therefore to be called once, after construction. Resizing goes through OnSize, which works from
 * the strip's remembered rectangle. Help and field settings act on the page that is current at
 * that moment.
 */
#include "dialogs/framework/mainpagedialog.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>

#include "dbaccess/databaseopen.h"
#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/peltaimports.h"
#include "dialogs/framework/resultpage.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Being local to the function, the factory is constructed on first use, so it can be installed
// even during static initialisation of another library.
MapPageFactory& mapPageFactory() {
    static MapPageFactory factory;
    return factory;
}

// Dialog units of the template's 8-point font in pixels at 96 dpi: 6/4
// across and 13/8 down, rounded half up as the platform's MulDiv does.
int unitsAcross(int units) {
    // Adding 2 before the division rounds half up: 7 units are 10.5 pixels and give 44 / 4 = 11.
    // This holds for non-negative units only.
    return (units * 6 + 2) / 4;
}
int unitsDown(int units) {
    // The same with eighths: 4 units are 6.5 pixels and give 56 / 8 = 7.
    return (units * 13 + 4) / 8;
}

// The template's controls, in dialog units.
constexpr int kTemplateWidth = 567;
constexpr int kTemplateHeight = 242;
constexpr int kTabLeft = 7;
constexpr int kTabTop = 7;
constexpr int kTabWidth = 552;
constexpr int kTabHeight = 208;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonLine = 220;

constexpr int kOk = 1;
constexpr int kCancel = 2;

} // namespace

CMainPageDialog::CMainPageDialog(CDatabaseSet* databases, int key, int templateId, QWidget* parent)
    : QDialog(parent), databases_(databases), resultKey_(key) {
    setProperty("templateId", templateId);
    setSizeGripEnabled(true);
    strovaApp().createSharedResources();
    tabs_ = new CCoolTabCtrl(this);
    tabs_->setObjectName(QStringLiteral("pages"));
    tabs_->setGeometry(unitsAcross(kTabLeft), unitsDown(kTabTop), unitsAcross(kTabWidth),
                       unitsDown(kTabHeight));
    tabs_->SetBackgroundBitmap(strovaApp().pageBrush().textureImage());
    // OnSize takes its margins from this rectangle, so it must be set before the first resize
    // event arrives.
    tabRect_ = tabs_->geometry();

    // The last argument is the left edge in dialog units. It lasts for the report and table
    // buttons; OnSize moves the other three to the right edge.
    makeButton(kReportButton, QStringLiteral("Отчет"), 11);
    makeButton(kTableButton, QStringLiteral("Таблица"), 66);
    makeButton(kHelpButton, QStringLiteral("Помощь"), 390);
    QPushButton* ok = makeButton(kOk, QStringLiteral("OK"), 446);
    makeButton(kCancel, QStringLiteral("Отмена"), 507);
    // Enter in a page does not end the window: no button is the default.
    for (QPushButton* b : buttons_)
        b->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { done(kEndOk); });
    connect(button(kCancel), &QPushButton::clicked, this, [this] { done(kEndCancel); });
    // The lambdas call the virtual handlers at the time of the click, so a derived window's
    // override is reached although the connection is made in the base constructor.
    connect(button(kHelpButton), &QPushButton::clicked, this, [this] { OnHelpButton(); });
    connect(button(kTableButton), &QPushButton::clicked, this, [this] { OnTableButton(); });
    connect(button(kReportButton), &QPushButton::clicked, this, [this] { OnReportButton(); });
    // A shortcut works for the whole window by default, so it also fires while a field inside a
    // page has the focus.
    auto* help = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { OnHelpButton(); });

    // The commands of the window frame's menu.
    menu_ = new QMenu(this);
    QAction* fields = menu_->addAction(QStringLiteral("Настройка отображаемых полей"));
    fields->setData(kFieldSettings);
    // The command number travels in the action's data. A derived window can add an action with its
    // own number and handle it in OnSysCommand; an action without a number is ignored.
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().isValid())
            OnSysCommand(action->data().toInt());
    });
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("windowMenu"));
    menuButton_->setText(QStringLiteral("Окно"));
    menuButton_->setToolTip(QStringLiteral("Команды окна"));
    menuButton_->setMenu(menu_);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    // 66 is the left edge of the table button: 66 + 50 units are 174 pixels, so this button starts
    // at 184, ten pixels after it. Change the two places together.
    menuButton_->setGeometry(unitsAcross(66 + kButtonWidth) + 10, unitsDown(kButtonLine),
                             unitsAcross(kButtonWidth), unitsDown(kButtonHeight));

    makeResultPage();
    makeMapPages();
    const ExportSession& session = exportSession();
    // The qualified name is needed: inside the class, the member schemePage() hides the free
    // function that makes the page. The result may be null, and AddPages then skips the tab.
    schemePage_ = dialogs::schemePage(this, session.scheme.document, session.scheme.data);
    if (schemePage_)
        schemePage_->hide();

    strovaApp().pageCtlColor(*this);
    applyCoolLook(*this);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(templateSize());
}

// The strip, buttons and menus held by raw pointer are children of the window, so Qt deletes them
// with it.
CMainPageDialog::~CMainPageDialog() = default;

QSize CMainPageDialog::templateSize() {
    return {unitsAcross(kTemplateWidth), unitsDown(kTemplateHeight)};
}

// Only the right and bottom edges give way, whichever edge was dragged. QRect's right edge is
// inclusive, hence the -1: a rectangle with left 100 and width 250 gets right 399, which is a
// width of 300.
QRect CMainPageDialog::OnSizing(const QRect& dragged) {
    QRect kept = dragged;
    if (kept.width() < kMinimumWidth)
        kept.setRight(kept.left() + kMinimumWidth - 1);
    if (kept.height() < kMinimumHeight)
        kept.setBottom(kept.top() + kMinimumHeight - 1);
    return kept;
}

QPushButton* CMainPageDialog::makeButton(int id, const QString& caption, int x) {
    auto* b = new CCoolButton(caption, this);
    b->setObjectName(id == kHelpButton ? QStringLiteral("help") : QStringLiteral("ctl%1").arg(id));
    // button() finds a button by this property, not by its object name.
    b->setProperty("controlId", id);
    b->setGeometry(unitsAcross(x), unitsDown(kButtonLine), unitsAcross(kButtonWidth),
                   unitsDown(kButtonHeight));
    buttons_.push_back(b);
    return b;
}

// Gives null for an id that makeButton was never called with, so callers with an uncertain id have
// to test the result.
QPushButton* CMainPageDialog::button(int id) const {
    for (QPushButton* b : buttons_)
        if (b->property("controlId").toInt() == id)
            return b;
    return nullptr;
}

void CMainPageDialog::makeResultPage() {
    const ResultContext& result = exportSession().result;
    // Without a configured table resultPage_ stays null, and addPage later leaves the tab out.
    if (result.table.empty())
        return;
    // Its own connection, outside the window's transaction, read here and
    // closed again: a statement left open would hold the commit up.
    const std::string path = databases_ ? databases_->databasePath() : getDatabasePath();
    std::unique_ptr<dao::Database> results = std::make_unique<dao::Database>();
    try {
        dao::OpenOptions options;
        options.readOnly = true;
        options.password = dbaccess::sessionPassword(path);
        results->open(path, options);
        // The returned definition is not used. The call makes a table that cannot be looked up
        // fail here, inside the try, so that the page gets no database at all.
        results->tableDef(results->resolveTableName(result.table));
    } catch (const dao::DaoException&) {
        results.reset(); // the page shows what it can: nothing
    }
    // The page receives a bare pointer to a connection that is destroyed when this method returns,
    // so it must do its reading in its constructor and not keep the pointer.
    resultPage_ =
        new COutDialog(this, results.get(), result.table, result.table, result.key, result.secondKey);
    resultPage_->hide();
}

void setMapPageFactory(MapPageFactory factory) {
    mapPageFactory() = std::move(factory);
}

void CMainPageDialog::makeMapPages() {
    for (const AddTableEntry& entry : exportSession().mapPages()) {
        // The limit counts pages made, not entries read: if the factory declines 3 of the first 23
        // entries, the 20 pages come from those 23.
        if (static_cast<int>(mapPages_.size()) >= kMaxMapPages)
            break;
        if (mapPageFactory()) {
            if (QWidget* page = mapPageFactory()(databases_, entry)) {
                page->setParent(this);
                // The caption waits in a property because the tab is made only later, in AddPages,
                // which reads it back.
                page->setProperty("caption", qs(entry.second));
                page->hide();
                mapPages_.push_back(page);
            }
            continue;
        }
        // A stand-in: the table and the value of the entry.
        auto* page = new CAutoCreateDialog(kPageTemplate, this);
        page->setObjectName(QStringLiteral("CMainDlg_MAP"));
        page->setProperty("caption", qs(entry.second));
        auto* form = new QFormLayout(page);
        form->addRow(QStringLiteral("Таблица:"), new QLabel(qs(entry.first), page));
        form->addRow(QStringLiteral("Значение:"), new QLabel(QString::number(entry.value), page));
        strovaApp().pageCtlColor(*page);
        page->hide();
        mapPages_.push_back(page);
    }
}

void CMainPageDialog::addPage(QWidget* page, const QString& caption) {
    if (!page)
        return;
    // The strip takes captions of 99 characters at most.
    if (!tabs_->InsertItem(tabs_->count(), caption.left(CCoolTabCtrl::kMaxCaption), page)) {
        delete page;
        return;
    }
    // initialise runs only after the page is in the strip; pages of other types get no such call.
    if (auto* element = qobject_cast<CPageDialog*>(page))
        element->initialise();
}

void CMainPageDialog::AddPages(QWidget* mainPage, QWidget* extraPage, QWidget* passportPage,
                               const std::vector<NamedPage>& pages) {
    // Each page is inserted at the end of the strip, so the order of these calls is the order of
    // the tabs.
    addPage(mainPage, qs(libraryString(StringMainTab)));
    addPage(extraPage, qs(libraryString(StringExtraTab)));
    addPage(passportPage, qs(libraryString(StringPassportTab)));
    for (const NamedPage& named : pages)
        addPage(named.page, named.caption);
    addPage(resultPage_, QStringLiteral("Результат расчета"));
    for (QWidget* map : mapPages_)
        addPage(map, map->property("caption").toString());
    addPage(schemePage_, QStringLiteral("Схема"));
    if (tabs_->count() > 0)
        tabs_->setCurrentIndex(0);
    tabRect_ = tabs_->geometry();
}

QWidget* CMainPageDialog::currentPage() const {
    return tabs_->currentWidget();
}

void CMainPageDialog::OnHelpButton() {
    // These defaults stay when the current page is of neither type below, or when there is no
    // page: qobject_cast of null gives null.
    std::string help = kNoHelp;
    std::string topic = kNoHelp;
    QWidget* page = currentPage();
    if (auto* dao = qobject_cast<CDaoDialog*>(page))
        dao->GetRowHelp(help, topic);
    else if (auto* result = qobject_cast<COutDialog*>(page))
        result->GetRowHelp(help, topic);
    showHelpWindow(help, topic, this);
}

void CMainPageDialog::OnTableButton() {
    done(kEndTable);
}

void CMainPageDialog::OnReportButton() {
    done(kEndReport);
}

void CMainPageDialog::OnSysCommand(int command) {
    if (command != kFieldSettings)
        return;
    // The settings need the table and help names that a CPageDialog carries, so on other pages the
    // command does nothing.
    auto* page = qobject_cast<CPageDialog*>(currentPage());
    if (!page || !databases_)
        return;
    CFiltr settings(this, page->databasePath, page->tableName,
                    databases_->filePath(page->helpDatabase).string(), page->helpTableName);
    // The result of exec is not looked at, and the page on screen is not rebuilt here after the
    // settings close.
    settings.exec();
}

void CMainPageDialog::OnSize(int cx, int cy) {
    QPushButton* ok = button(kOk);
    QPushButton* cancel = button(kCancel);
    QPushButton* help = button(kHelpButton);
    if (!tabs_ || !ok || !cancel || !help)
        return;
    // Left and top are read from the last rectangle and written back unchanged, so repeated
    // resizing does not make the strip drift.
    const int left = tabRect_.left();
    const int top = tabRect_.top();
    // The strip ends 40 pixels above the bottom and the buttons start 30 above it, which leaves a
    // gap of 10. For the template's 851 x 393 client area and a strip at 11, 11 the strip becomes
    // 829 x 342 and the buttons go to y = 363.
    tabs_->setGeometry(left, top, cx - 2 * left, cy - top - 40);
    const int y = cy - 30;
    // The three buttons are laid out from the right edge with gaps of 10. At width 851, margin 11
    // and buttons 75 wide, cancel starts at 765, OK at 680 and help at 595.
    const int cancelX = cx - left - cancel->width();
    const int okX = cx - left - (cancel->width() + ok->width() + 10);
    const int helpX = okX - 10 - help->width();
    cancel->move(cancelX, y);
    ok->move(okX, y);
    help->move(helpX, y);
    // The buttons on the left, like the menu button, keep their x and follow only the bottom edge.
    for (const int id : {kReportButton, kTableButton})
        if (QPushButton* b = button(id))
            b->move(b->x(), y);
    menuButton_->move(menuButton_->x(), y);
    tabRect_ = tabs_->geometry();
    update();
}

void CMainPageDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CMainPageDialog::keyPressEvent(QKeyEvent* event) {
    // A key press comes here when the focused child has left it unhandled. Enter is consumed so
    // that QDialog does not look for a default button to click; other keys go on, and Esc ends in
    // reject.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMainPageDialog::reject() {
    // QDialog's own reject would end with 0; this gives Esc and the close box the same code as the
    // cancel button.
    done(kEndCancel);
}

} // namespace pelta::dialogs

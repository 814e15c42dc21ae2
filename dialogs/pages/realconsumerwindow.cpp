/*
 * Joins a drawing of the consumer's connection scheme with the tabbed pages of its record and
 * keeps the two in agreement. The constructor makes the scheme controls first, then the main page
 * on which most other pages are built, and loads the equipment once the pages stand in the window.
 * Picks in the drawing arrive at OnSchemeElementPicked and go on to the equipment trees and the
 * stored state; calls towards the drawing do nothing while there is no view. A scheme change runs
 * in a transaction, and the dependent pages are reloaded only after its commit. Layout is
 * incremental: OnSize moves controls by the change from the last width.
 */
#include "dialogs/pages/realconsumerwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/progresswindow.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/windowcommands.h"
#include "dialogs/pages/buildingpages.h"
#include "dialogs/pages/connectionschemepicker.h"
#include "dialogs/pages/consumerpages.h"
#include "dialogs/pages/elementwindows.h"
#include "dialogs/pages/pageregistry.h"
#include "dialogs/reference/referencedata.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/workspace.h"
#include "platform/prompt/prompter.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

bool mayEdit() {
    return exportSession().isEdit != 0;
}

// Dialog units of the template's font in pixels, as the framework counts them.
int across(int units) {
    // Adding half the divisor rounds to the nearest pixel: 7 units give 44 / 4 = 11, and the
    // template width of 637 gives 956.
    return (units * 6 + 2) / 4;
}
int down(int units) {
    // The same rounding with other factors: 8 units give 108 / 8 = 13 pixels.
    return (units * 13 + 4) / 8;
}
QRect unitsRect(int x, int y, int w, int h) {
    return {across(x), down(y), across(w), down(h)};
}

// The template's size in dialog units. The width also seeds lastCx_, so it must match the
// positions used in makeSchemeArea.
constexpr int kTemplateWidth = 637;
constexpr int kTemplateHeight = 349;

// The controls that keep their distance from the right edge.
constexpr int kRightControls[] = {
    CRealPotrebMain::kCollapse,      CRealPotrebMain::kSchemeNumber,   CRealPotrebMain::kPickScheme,
    CRealPotrebMain::kSchemeLabel,   CRealPotrebMain::kAutomationText, CRealPotrebMain::kAutomated,
    CRealPotrebMain::kThreeWayValve, CRealPotrebMain::kSettings,       CRealPotrebMain::kShowInstruments,
    CRealPotrebMain::kShowFlow,      CRealPotrebMain::kLabelFont};
// The controls the collapsed window hides.
constexpr int kCollapsedControls[] = {
    CRealPotrebMain::kSchemeLabel,   CRealPotrebMain::kAutomationText, CRealPotrebMain::kPickScheme,
    CRealPotrebMain::kSchemeNumber,  CRealPotrebMain::kSchemeFrame,    CRealPotrebMain::kAutomated,
    CRealPotrebMain::kThreeWayValve, CRealPotrebMain::kShowFlow,       CRealPotrebMain::kShowInstruments,
    CRealPotrebMain::kSettings,      CRealPotrebMain::kLabelFont};

// One holder shared by all windows of this class, created on first use. While it is empty,
// CreateScheme builds a CSheme itself.
CRealPotrebMain::SchemeViewMaker& schemeViewMaker() {
    static CRealPotrebMain::SchemeViewMaker maker;
    return maker;
}

// The controlId property is what control() searches by; a widget made without this helper cannot
// be found for moving or hiding.
template <typename Widget> Widget* withId(Widget* widget, int id) {
    widget->setObjectName(controlName(id));
    widget->setProperty("controlId", id);
    return widget;
}

} // namespace

// Affects windows already open too, from their next CreateScheme call on. The constructor also
// consults the maker when deciding whether an idle OpenGL view is needed.
void CRealPotrebMain::setSchemeViewMaker(SchemeViewMaker maker) {
    schemeViewMaker() = std::move(maker);
}

// lastCx_ starts at the template width because the controls are first placed for that width; the
// closing OnSize then shifts them by the difference.
CRealPotrebMain::CRealPotrebMain(CDatabaseSet* databases, int key, QWidget* parent)
    : CMainPageDialog(databases, key, kTemplate, parent), lastCx_(across(kTemplateWidth)) {
    setObjectName(QString::fromUtf8(kWindowClass));
    setWindowTitle(QStringLiteral("Реальный потребитель "));
    // A scheme database that does not open fails the window before any page.
    if (databases)
        databases->database(SchemeDatabase);
    resize(across(kTemplateWidth), down(kTemplateHeight));
    setTabPlace(unitsRect(7, 166, 623, 157));
    // Must come before the pages start: the main page's OnInitDialog calls ShowConnectionScheme,
    // which uses the number field, label and check boxes without testing them.
    makeSchemeArea();

    auto progress = std::make_unique<ProgressWindow>(this);
    progress->show();
    progress->SetPos(5);
    // A borrowed pointer that lets StepProgress reach the bar while the pages load; the local
    // unique_ptr remains the owner.
    progress_ = progress.get();

    // Made before the pages that take its pointer. The building page is the one that does without
    // it.
    main_ = new CMainDlg_REPOTREB(databases, key);
    orifices_ = new CCalc_REPOTREB(main_, databases, key);
    passport_ = new CArchive_REPOTREB(main_, databases, key);
    building_ = new CBuilding_REPOTREB(databases, key);
    env_ = new CEnv_REPOTREB(main_, databases, key);
    calcEnv_ = new CCalcEnv_REPOTREB(main_, databases, key);
    loads_ = new CHeat_REPOTREB(main_, databases, key);
    setResultKey(key);

    windowMenu()->addSeparator();
    showAll_ = windowMenu()->addAction(QStringLiteral("Все нагрузки"));
    showAll_->setObjectName(QStringLiteral("showAllLoads"));
    showAll_->setData(kShowAllLoads);
    showAll_->setCheckable(true);
    showAll_->setChecked(getShowAllLoads() != 0);

    // Only the controls that change the record are disabled; collapsing, the view settings and the
    // font button stay usable.
    if (!mayEdit()) {
        pick_->setEnabled(false);
        automated_->setEnabled(false);
        threeWay_->setEnabled(false);
    }
    AddPages(main_, nullptr, nullptr,
             {{loads_, QStringLiteral("Нагрузки")},
              {orifices_, QStringLiteral("Дроссели")},
              {env_, QStringLiteral("Оборудование")},
              {building_, qs(libraryString(StringBuildingTab))},
              {passport_, qs(libraryString(StringPassportTab))},
              {calcEnv_, QStringLiteral("Расчет оборудования")}});
    // The equipment pages load once they stand in the window.
    env_->initialise();
    calcEnv_->initialise();
    // A window drawn without OpenGL is made again when its first view comes, and
    // loses its modality on the way: a consumer without a scheme yet keeps an
    // idle one from the start, so the drawing of the scheme the user chooses
    // comes into the window as it stands.
    if (!view_ && !schemeViewMaker()) {
        auto* idle = new QOpenGLWidget(frame_);
        idle->setObjectName(QStringLiteral("idleSchemeView"));
        idle->hide();
    }
    StepProgress(20);
    addWindowCommandsToMenu(*this, kWindowClass, kKind);
    progress->SetPos(100);
    // The bar is destroyed when the constructor returns, so the borrowed pointer is cleared first
    // and later StepProgress calls do nothing.
    progress_ = nullptr;
    OnSize(width(), height());
}

// Without a drawing the pointer is null, and deleting null has no effect.
CRealPotrebMain::~CRealPotrebMain() {
    // The drawing is written back while the pages still stand.
    delete view_.data();
}

// Places the controls at their template positions, all as direct children of the window, which
// control() depends on. Widths and right-hand positions are corrected later by OnSize.
void CRealPotrebMain::makeSchemeArea() {
    frame_ = withId(new QFrame(this), kSchemeFrame);
    frame_->setFrameShape(QFrame::Box);
    frame_->setGeometry(unitsRect(7, 6, 410, 150));
    auto* frameLayout = new QVBoxLayout(frame_);
    frameLayout->setContentsMargins(1, 1, 1, 1);

    auto* label = withId(new QLabel(QStringLiteral("Номер расчетной схемы:"), this), kSchemeLabel);
    label->setGeometry(unitsRect(493, 19, 89, 8));
    number_ = withId(new QLineEdit(this), kSchemeNumber);
    number_->setGeometry(unitsRect(585, 17, 30, 14));
    number_->setReadOnly(true);
    pick_ = withId(new CCoolButton(QStringLiteral("..."), this), kPickScheme);
    pick_->setGeometry(unitsRect(617, 17, 13, 14));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in another
    // control could open the picker.
    pick_->setAutoDefault(false);
    automated_ = withId(new QCheckBox(QStringLiteral("Автоматизированный"), this), kAutomated);
    automated_->setGeometry(unitsRect(501, 34, 90, 10));
    threeWay_ = withId(new QCheckBox(QStringLiteral("Наличие трехходового клапана"), this), kThreeWayValve);
    threeWay_->setGeometry(unitsRect(501, 46, 122, 10));
    automation_ = withId(new QLabel(QStringLiteral("Static"), this), kAutomationText);
    automation_->setGeometry(unitsRect(507, 69, 26, 8));
    // Hidden explicitly, so OnCollapse records it as hidden and expanding the window does not
    // bring it out.
    automation_->hide();
    auto* settings = withId(new QGroupBox(QStringLiteral("Настройка"), this), kSettings);
    settings->setGeometry(unitsRect(494, 88, 136, 63));
    instruments_ =
        withId(new QCheckBox(QStringLiteral("Показывать показания приборов"), this), kShowInstruments);
    instruments_->setGeometry(unitsRect(500, 102, 130, 10));
    flow_ = withId(new QCheckBox(QStringLiteral("Показывать течение воды"), this), kShowFlow);
    flow_->setGeometry(unitsRect(499, 113, 106, 10));
    auto* fontButton = withId(new CCoolButton(QStringLiteral("Шрифт надписей..."), this), kLabelFont);
    fontButton->setGeometry(unitsRect(499, 129, 124, 14));
    fontButton->setAutoDefault(false);
    collapse_ = withId(new CCoolButton(QStringLiteral("^"), this), kCollapse);
    collapse_->setGeometry(unitsRect(615, 166, 15, 10));
    collapse_->setAutoDefault(false);
    // The group box stays behind the check boxes it frames.
    settings->lower();
    // The template's small font, so that the texts fit the narrow column.
    QFont small = font();
    // A 10 point font becomes 8.5, while 8 points would give 6.8 and is held at 7. A font set in
    // pixels reports -1 points and also ends at 7.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.85));
    for (QWidget* w :
         {static_cast<QWidget*>(label), static_cast<QWidget*>(automated_), static_cast<QWidget*>(threeWay_),
          static_cast<QWidget*>(settings), static_cast<QWidget*>(instruments_), static_cast<QWidget*>(flow_),
          static_cast<QWidget*>(fontButton)})
        w->setFont(small);

    connect(pick_, &QPushButton::clicked, this, [this] { OnPickScheme(); });
    connect(collapse_, &QPushButton::clicked, this, [this] { OnCollapse(); });
    // The clicked signal comes from the user and not from setChecked, so code that sets these
    // boxes must call applyViewSettings itself.
    connect(instruments_, &QCheckBox::clicked, this, [this] { applyViewSettings(); });
    connect(flow_, &QCheckBox::clicked, this, [this] { applyViewSettings(); });
    // The view is tested at the time of the click, because CreateScheme may have replaced or
    // removed it since the connection was made.
    connect(fontButton, &QPushButton::clicked, this, [this] {
        if (view_)
            view_->ChooseFont();
    });
}

// Searches direct children only, so a widget inside the frame, such as the drawing with its id
// 8888, is not found. A child without the property reads as 0, which makes 0 unusable as an id.
QWidget* CRealPotrebMain::control(int id) const {
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->property("controlId").toInt() == id)
            return child;
    return nullptr;
}

// Returns the key parts the main page read at its start; they are empty until that read succeeds.
NodeKeyText CRealPotrebMain::consumerNode() const {
    if (!main_)
        return {};
    return {main_->nodeKod(), main_->nodeUzel(), main_->nodePr()};
}

// ------------------------------------------------------------ page requests

void CRealPotrebMain::ApplyToGroup(int group, int state) {
    if (view_)
        view_->ApplyToGroup(group, state != 0 ? 1 : 0);
}

CBuilding* CRealPotrebMain::consumerBuildingPage() {
    return building_;
}

// Has an effect only while the constructor runs, since progress_ is null afterwards.
void CRealPotrebMain::StepProgress(int delta) {
    if (progress_)
        progress_->Step(delta);
}

// The mark "А" ticks the first box and the digit "3" the second; any other mark, such as "Н" or a
// blank, clears both. done() turns the boxes back into a mark.
void CRealPotrebMain::ShowConnectionScheme(const std::string& cxema, const std::string& automation) {
    number_->setText(qs(cxema));
    automation_->setText(qs(automation));
    automated_->setChecked(automation == "А");
    threeWay_->setChecked(automation == "3");
}

// The old view is deleted before anything else, so a number without scheme files leaves the window
// with no drawing at all. The new view goes into the frame's layout and is then brought in line
// with the record and the view settings.
void CRealPotrebMain::CreateScheme(const std::string& number) {
    delete view_.data();
    view_ = nullptr;
    // The separator character keeps the parts apart: without it kod "1" with uzel "23" and kod
    // "12" with uzel "3" would give the same owner.
    const std::string owner = (databases() ? databases()->databasePath() : std::string()) + '\x1f' +
                              consumerNode().kod + '\x1f' + consumerNode().uzel;
    const std::optional<substation::SchemeFiles> files = substation::consumerSchemeFiles(number, owner);
    if (!files)
        return;
    const bool editable = mayEdit();
    if (schemeViewMaker()) {
        view_ = schemeViewMaker()(*files, editable, frame_);
    } else {
        // Without the right to edit, the drawing is given an empty path in place of the file to
        // write.
        view_ =
            new substation::CSheme(files->read, editable ? files->write : std::filesystem::path(), frame_);
    }
    // An installed maker may return no view; the window then carries on without one.
    if (!view_)
        return;
    view_->setParent(frame_);
    view_->setObjectName(QStringLiteral("Hi"));
    view_->setProperty("controlId", 8888);
    view_->setHost(this);
    view_->setEditable(editable);
    frame_->layout()->addWidget(view_);
    InitSchemeView();
    // Each new drawing starts with instruments off and flow on, whatever the user had chosen for
    // the previous one. Setting the boxes sends no clicked signal, hence the explicit call below.
    instruments_->setChecked(false);
    flow_->setChecked(true);
    applyViewSettings();
}

// Brings a fresh drawing up to the stored record: the open or closed state first, then diaphragms
// and valve states for this node key.
void CRealPotrebMain::InitSchemeView() {
    if (!view_ || !main_)
        return;
    view_->ApplyToGroup(0, main_->isConsumerClosed() ? 0 : 1);
    const NodeKeyText node = consumerNode();
    env_->ShowDiaphragmsOnScheme(node.kod, node.uzel, node.pr);
    env_->ShowValveStatesOnScheme(node.kod, node.uzel, node.pr);
    // A drawing made while the window is collapsed stays hidden until OnCollapse expands it.
    view_->setVisible(!collapsed_);
    view_->update();
}

void CRealPotrebMain::applyViewSettings() {
    if (!view_)
        return;
    view_->SetInstrumentMode(instruments_->isChecked() ? 1 : 0);
    view_->SetAnimate(flow_->isChecked() ? 1 : 0);
}

void CRealPotrebMain::SetElementState(int flag, int n, const std::string& s) {
    if (view_)
        view_->SetElementState(flag != 0 ? 1 : 0, n, s);
}

// The view takes the text last, so the arguments change order here; any nonzero flag is passed on
// as 1.
void CRealPotrebMain::SetElementText(int flag, const std::string& text, int n, const std::string& s) {
    if (view_)
        view_->SetElementText(flag != 0 ? 1 : 0, n, s, text);
}

void CRealPotrebMain::SelectSchemeElement(int n, const std::string& s) {
    if (view_)
        view_->SelectElement(n, s);
}

// Answers 1 even when there is no view to show the value, so the result does not tell whether
// anything was drawn.
int CRealPotrebMain::SetSchemeInstrumentValue(int n, const std::string& s, int value) {
    if (view_)
        view_->SetInstrumentValue(value != 0 ? 1 : 0, n, s);
    return 1;
}

int CRealPotrebMain::SetSchemeDeviceValue(int n, const std::string& s, int value) {
    if (view_)
        view_->SetDeviceValue(value != 0 ? 1 : 0, n, s);
    return 1;
}

// The flags are separate bits, tested one after another, so a single pick can trigger several of
// these steps.
void CRealPotrebMain::OnSchemeElementPicked(const substation::PickRecord& pick) {
    using substation::PickRecord;
    number_->setFocus();
    const int n = pick.userNumber;
    const std::string& s = pick.userString;
    // A single click marks the entry in both equipment trees, so whichever page is opened next
    // already shows it.
    if (pick.flags & PickRecord::Click) {
        env_->SelectTreeEntry(n, s, false);
        calcEnv_->SelectTreeEntry(n, s, false);
    }
    if (pick.flags & PickRecord::DoubleClick) {
        // A double click goes to one tree only: the calculation page's if that page is current,
        // otherwise the equipment page's.
        CEnvir_REPOTREB* page = currentPage() == calcEnv_ ? static_cast<CEnvir_REPOTREB*>(calcEnv_)
                                                          : static_cast<CEnvir_REPOTREB*>(env_);
        page->SelectTreeEntry(n, s, true);
    }
    if (pick.flags & PickRecord::InstrumentShown)
        calcEnv_->SelectTreeEntry(n, s, true);
    // Group 0 stands for the consumer itself, as in InitSchemeView, so switching it also stores
    // the closed state. Other groups only report the state of their tree entry.
    if (pick.flags & PickRecord::SwitchedOff) {
        if (pick.group == 0)
            main_->setConsumerClosed(true);
        env_->ReportTreeEntryState(n, s, true);
    }
    if (pick.flags & PickRecord::SwitchedOn) {
        if (pick.group == 0)
            main_->setConsumerClosed(false);
        env_->ReportTreeEntryState(n, s, false);
    }
}

// ---------------------------------------------------------- scheme change

void CRealPotrebMain::OnPickScheme() {
    if (!main_ || !mayEdit())
        return;
    std::string cxema;
    main_->ReadTextField(cxema, "cxema");
    // Null covers two cases that part below: an empty number may still open the picker, while a
    // number without a known layout ends here.
    const RealConsumerLayoutRow* current = findRealConsumerField(cxema);
    // A consumer just placed has no scheme yet: the picker starts from its own values.
    if (!current && !text::trim(cxema).empty())
        return;
    // No value means that no scheme was chosen, and the record stays as it is.
    const std::optional<std::string> chosen = runConnectionSchemePicker(current, this);
    if (chosen)
        ChangeScheme(*chosen);
}

// Equipment, scheme number and loads are changed together or not at all. The pages are refreshed
// only after the commit; on refusal the equipment and the shown number are set back, and the
// result is false.
bool CRealPotrebMain::ChangeScheme(const std::string& number) {
    if (!main_ || !env_ || !databases() || !mayEdit())
        return false;
    std::string old;
    main_->ReadTextField(old, "cxema");
    // Must be asked before the change, because the record's cxema holds the new number afterwards.
    const bool hadLayout = findRealConsumerField(old) != nullptr;
    bool changed = false;
    try {
        // Leaving the try block without a commit undoes the stores, so the code after it already
        // reads the old values.
        dao::Transaction change(databases()->workspace());
        // The loads are touched only once the equipment has loaded. If either step answers false,
        // commit is never reached.
        if (env_->LoadEquipment(number) && main_->applyConnectionScheme(number, "Н")) {
            // The stored values are read back and compared before the commit, so a number or mark
            // that was stored in altered form also counts as refused.
            std::string cxema, automation;
            main_->ReadTextField(cxema, "cxema");
            main_->ReadTextField(automation, "pr_avtomat");
            if (cxema == number && automation == "Н") {
                change.commit();
                changed = true;
            }
        }
    } catch (const dao::DaoException& e) {
        prompt::prompter().messageBox(e.description(), "Strova", prompt::Buttons::Ok, prompt::Icon::Error,
                                      prompt::Answer::Ok);
    }
    if (!changed) {
        // Everything went back with the savepoint: the lists and the drawing follow.
        // The drawing of the refused scheme goes without writing its file.
        if (env_->GetTree()->schemeNumber() != old) {
            if (view_)
                view_->setEditable(false);
            // Reached only if the equipment tree had already moved to another scheme; a refusal
            // before that point leaves tree and drawing alone.
            env_->RestoreScheme(old);
        }
        // applyConnectionScheme may already have shown the new number, so the restored one is read
        // and shown again.
        std::string cxema, automation;
        main_->ReadTextField(cxema, "cxema");
        main_->ReadTextField(automation, "pr_avtomat");
        ShowConnectionScheme(cxema, automation);
        return false;
    }
    // Comes before the refreshes because the orifice and loads pages take their rows from the tab
    // map and lists rebuilt here.
    main_->loadConsumerLayout();
    // A consumer that had no scheme had no rows on its main page either.
    if (!hadLayout) {
        main_->declareRealConsumerRows(CMainDlg_REPOTREB::kMainTab, main_->combo(), main_->grid());
        main_->SetupHeader();
    }
    orifices_->Refresh();
    loads_->Refresh();
    calcEnv_->ReloadEquipment(number);
    return true;
}

// ------------------------------------------------------------------ layout

void CRealPotrebMain::OnSize(int cx, int cy) {
    // A resize can arrive before makeSchemeArea has made the frame; then only the base class
    // handles it.
    if (frame_) {
        // The tabs get half the height, up to kMaxPageArea, and the frame the rest less 7 pixels
        // above and below. At height 600 with the limit not reached, the tabs take 300 and the
        // frame 286.
        const int m = std::min(cy / 2, kMaxPageArea);
        const int h = cy - m - 14;
        frame_->setGeometry(7, 7, cx - 230, h);
        // Going from width 956 to 1000 moves the right-hand controls by 44. lastCx_ must be
        // updated on each pass, or the same shift would be applied again.
        const int dx = cx - lastCx_;
        if (dx != 0)
            for (const int id : kRightControls)
                if (QWidget* w = control(id))
                    w->move(w->x() + dx, w->y());
        // The texts of the column reach to the right edge.
        for (const int id : {kAutomated, kThreeWayValve, kShowInstruments, kShowFlow})
            if (QWidget* w = control(id))
                w->resize(std::max(w->width(), cx - 6 - w->x()), w->height());
        // The label ends 3 pixels before the number field, and its width cannot fall below zero.
        if (QWidget* label = control(kSchemeLabel))
            label->resize(std::max(0, number_->x() - 3 - label->x()), label->height());
        const QRect place = tabPlace();
        // When collapsed, the tabs start at the top edge and fill the full height.
        const int top = collapsed_ ? 0 : cy - m;
        setTabPlace(QRect(place.left(), top, cx - 2 * place.left(), cy - top));
        // Sits one pixel above the tabs and is kept from going above the window. Only y is set
        // here, since the button's x has already moved with the right-hand controls.
        collapse_->move(collapse_->x(), collapsed_ ? 0 : std::max(0, top - collapse_->height() - 1));
        lastCx_ = cx;
    }
    CMainPageDialog::OnSize(cx, cy);
    // When collapsed, the button and the tabs both start at y 0, so the button has to be raised to
    // stay reachable.
    if (collapse_)
        collapse_->raise();
}

// Collapsing hides the scheme column and remembers which controls were shown; expanding restores
// exactly those. Either way OnSize then divides the area anew from collapsed_.
void CRealPotrebMain::OnCollapse() {
    if (!collapsed_) {
        hidden_.clear();
        for (const int id : kCollapsedControls)
            if (QWidget* w = control(id)) {
                // isVisible is false for all controls while the window itself is not shown, so the
                // control's own hidden flag is consulted as well.
                hidden_.emplace_back(w, w->isVisible() || !w->isHidden());
                w->hide();
            }
        collapseY_ = collapse_->y();
        collapsed_ = true;
        collapse_->setText(QStringLiteral("v"));
    } else {
        collapsed_ = false;
        collapse_->setText(QStringLiteral("^"));
        for (const auto& [w, shown] : hidden_)
            w->setVisible(shown);
        hidden_.clear();
        if (view_) {
            // A drawing created while the window was collapsed was hidden on its own account, so
            // showing the frame alone would not reveal it.
            view_->show();
            view_->raise();
        }
    }
    OnSize(width(), height());
}

// ---------------------------------------------------------- menu and end

void CRealPotrebMain::OnSysCommand(int command) {
    if (command != kShowAllLoads) {
        CMainPageDialog::OnSysCommand(command);
        return;
    }
    // The switch must change before the rows are declared, because shownOnTab consults the
    // show-all setting when it picks the "f_" fields.
    toggleShowAllLoads(showAll_);
    if (main_ && loads_) {
        main_->declareRealConsumerRows(CHeat_REPOTREB::kLoadsTab, loads_->combo(), loads_->grid());
        loads_->SetupHeader();
    }
}

// The boxes are stored only when the window ends with OK, and before the base class finishes, so
// the mark belongs to the work being ended.
void CRealPotrebMain::done(int result) {
    if (result == kEndOk && main_) {
        if (mayEdit()) {
            // If both boxes are ticked, the first one wins. With neither ticked a blank is stored,
            // which also replaces the "Н" set by ChangeScheme.
            const char* mark = automated_->isChecked() ? "А" : threeWay_->isChecked() ? "3" : " ";
            main_->StoreField(mark, "pr_avtomat");
        } else if (databases() && databases()->transactionDepth() > 0) {
            // A window that may not edit keeps nothing: its level starts again empty.
            try {
                // Rolling back and beginning again drops the changes but keeps the transaction
                // depth the same for the base class.
                databases()->Rollback();
                databases()->BeginTrans();
            } catch (const dao::DaoException&) {
            }
        }
    }
    CMainPageDialog::done(result);
}

// ------------------------------------------------------------ registration

void registerRealConsumerPages(WindowClasses& classes) {
    // The first three pages are made from databases and key alone; the kind pages below also take
    // the main page from their context.
    PageRegistry& registry = pageRegistry();
    registry.registerPage("CMainDlg_REPOTREB",
                          [](CDatabaseSet* databases, int& key) -> std::unique_ptr<QWidget> {
                              return std::make_unique<CMainDlg_REPOTREB>(databases, key);
                          });
    registry.registerPage("CBuilding_REPOTREB",
                          [](CDatabaseSet* databases, int& key) -> std::unique_ptr<QWidget> {
                              return std::make_unique<CBuilding_REPOTREB>(databases, key);
                          });
    registry.registerPage("CBuilding_HEATSOURCE",
                          [](CDatabaseSet* databases, int& key) -> std::unique_ptr<QWidget> {
                              return std::make_unique<CBuilding_HEATSOURCE>(databases, key);
                          });
    // The pages of the consumer's layout are made on the window's main page.
    registerKindPage("CCalc_REPOTREB", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        // The cast yields null if the context's main page is of another class, and the page is
        // constructed with that null.
        return std::make_unique<CCalc_REPOTREB>(qobject_cast<CMainDlg_REPOTREB*>(context.mainPage),
                                                context.databases, context.key);
    });
    registerKindPage("CHeat_REPOTREB", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        return std::make_unique<CHeat_REPOTREB>(qobject_cast<CMainDlg_REPOTREB*>(context.mainPage),
                                                context.databases, context.key);
    });
    registerKindPage("CCharPoints_POTREB", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        return std::make_unique<CCharPoints_POTREB>(qobject_cast<CMainDlg_REPOTREB*>(context.mainPage),
                                                    context.databases, context.key);
    });
    registerKindPage("CArchive_REPOTREB", [](const PageContext& context) -> std::unique_ptr<QWidget> {
        return std::make_unique<CArchive_REPOTREB>(qobject_cast<CMainDlg_REPOTREB*>(context.mainPage),
                                                   context.databases, context.key);
    });
    classes.registerClass(CRealPotrebMain::kWindowClass,
                          [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
                              // The window is built from the parts of the request, and the request
                              // is then attached to it before the run is handed over to the
                              // caller.
                              auto run = std::make_unique<DialogWindowRun<CRealPotrebMain>>(
                                  request.databases, request.key, static_cast<QWidget*>(request.parent));
                              keepWindowRequest(run->window(), request);
                              return run;
                          });
}

} // namespace pelta::dialogs

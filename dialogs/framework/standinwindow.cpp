/*
 * Builds and registers the element window used for window classes that have none of their own. Its
 * build step makes the page about the request, puts the page of the element's row or the pages of
 * a derived class before it, and then records the request in the window's properties. Extra
 * buttons come from a process-wide command list that is read while the page is made, so a command
 * must be added before the window it is meant for is created. The request and the export session
 * supply the values shown.
 */
#include "dialogs/framework/standinwindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/controls/coolstyle.h"
#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/elementfieldspage.h"
#include "dialogs/framework/elementkinds.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/helpdialogs.h"
#include "dialogs/framework/peltaimports.h"
#include "dialogs/framework/progresswindow.h"
#include "dialogs/framework/resultpage.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"

namespace pelta::dialogs {

namespace {

// The window of a real consumer, which shows its load progress.
constexpr const char* kRealConsumerWindow = "CRealPotrebMain";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Several entries may name the same class; their buttons stand in the order they were added.
struct ClassCommand {
    std::string windowClass;
    QString caption;
    StandInCommand command;
};

std::vector<ClassCommand>& classCommands() {
    static std::vector<ClassCommand> commands;
    return commands;
}

} // namespace

// The empty maker sends build to its branch for the page over the element table.
StandInElementWindow::StandInElementWindow(const WindowRequest& request)
    : CMainPageDialog(request.databases, request.key, kTemplate, static_cast<QWidget*>(request.parent)) {
    build(request, {});
}

// The derived object does not exist yet while this constructor runs, and the page maker may need
// it, so the call to build is left to the derived class.
StandInElementWindow::StandInElementWindow(const WindowRequest& request, BuildLater)
    : CMainPageDialog(request.databases, request.key, kTemplate, static_cast<QWidget*>(request.parent)) {}

void StandInElementWindow::build(const WindowRequest& request,
                                 const std::function<StandInPages()>& makePages) {
    setObjectName(qs(request.windowClass));
    // Every window reads its element's row from the scheme database: a file
    // that does not open fails the window here, as the kind's own would.
    if (request.databases)
        request.databases->database(SchemeDatabase);

    // The window of a real consumer shows how far its pages have loaded.
    std::unique_ptr<ProgressWindow> progress;
    if (request.windowClass == kRealConsumerWindow) {
        // The window has both a Qt parent and this owner. Deleting a child takes it off its
        // parent's list, so it is not deleted twice.
        progress = std::make_unique<ProgressWindow>(this);
        progress->show();
        progress->SetPos(5);
        // A borrowed pointer, through which the page maker can move the progress on; the local
        // unique_ptr stays the owner.
        progress_ = progress.get();
    }
    QWidget* record = makeRecordPage(request);
    if (makePages) {
        StandInPages pages = makePages();
        // Set after the maker has run, so the request's key replaces one that the maker may have
        // set.
        setResultKey(request.key);
        pages.named.push_back({record, QStringLiteral("Окно")});
        AddPages(pages.main, nullptr, pages.passport, pages.named);
    } else {
        std::unique_ptr<ElementFieldsPage> fields;
        if (request.databases && !request.kind.empty()) {
            // The page of the element's row, when the scheme has the table.
            fields = std::make_unique<ElementFieldsPage>(request.databases, request.kind, request.key);
            // No rows means there is nothing to show: the page is dropped and the record page
            // becomes the main one.
            if (fields->grid()->rowCount() == 0)
                fields.reset();
        }
        if (progress)
            progress->SetPos(50);
        if (fields) {
            // The key must be read before the next line, where release leaves `fields` null.
            // runWindow later writes the result key back to its caller.
            setResultKey(fields->key());
            AddPages(fields.release(), nullptr, nullptr, {{record, QStringLiteral("Окно")}});
        } else {
            AddPages(record, nullptr, nullptr);
        }
    }
    if (progress)
        progress->SetPos(100);
    // Cleared before the progress window is destroyed at the end of build, so progress() does not
    // return a dangling pointer.
    progress_ = nullptr;
    // A title that the pages have already set is kept.
    if (windowTitle().isEmpty())
        setWindowTitle(request.kind.empty()
                           ? qs(request.windowClass)
                           : qs(request.kind) + QStringLiteral(" — ") + qs(request.windowClass));

    // Comes last because the map pages and the scheme page are read from the window, which gets
    // its pages from AddPages.
    keepWindowRequest(*this, request);
}

// The properties are a snapshot: later changes of the session, such as the reset of its help
// database after an element window, do not reach them.
void keepWindowRequest(CMainPageDialog& window, const WindowRequest& request) {
    const ExportSession& session = exportSession();
    window.setProperty("windowClass", qs(request.windowClass));
    window.setProperty("kind", qs(request.kind));
    window.setProperty("key", request.key);
    window.setProperty("workspaceName",
                       request.databases ? qs(request.databases->workspaceName()) : QString());
    window.setProperty("resultTable", qs(session.result.table));
    window.setProperty("helpDatabase", session.helpDatabase);
    window.setProperty("isEdit", session.isEdit);
    window.setProperty("showAllLoads", session.showAllLoads);
    window.setProperty("mapPages", static_cast<int>(window.mapPages().size()));
    window.setProperty("hasSchemePage", window.schemePage() != nullptr);
}

// Builds the page as a hidden child of the window. The session's values are read once here, so the
// texts do not follow later changes.
QWidget* StandInElementWindow::makeRecordPage(const WindowRequest& request) {
    const ExportSession& session = exportSession();
    auto* page = new CAutoCreateDialog(kPageTemplate, this);
    page->setObjectName(QStringLiteral("windowPage"));
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto row = [&](const char* caption, const QString& value) {
        form->addRow(QString::fromUtf8(caption), new QLabel(value, page));
    };
    row("Окно:", qs(request.windowClass));
    row("Вид объекта:", qs(request.kind));
    row("Ключ записи:", QString::number(request.key));
    if (request.databases) {
        row("База данных:", qs(request.databases->databasePath()));
        row("Рабочая область:", qs(request.databases->workspaceName()));
    }
    row("Таблица результатов:", qs(session.result.table));
    row("Справка:", session.helpDatabase == kMapHelpDatabase ? QStringLiteral("Help_Map.mdb")
                                                             : QStringLiteral("Help_Основная.mdb"));
    row("Редактирование:", session.isEdit ? QStringLiteral("разрешено") : QStringLiteral("только просмотр"));
    form->addRow(new QLabel(QStringLiteral("Страницы свойств этого вида объектов еще не построены."), page));

    auto* opcRow = new QHBoxLayout;
    auto* opcButton = new CCoolButton(QStringLiteral("Переменная OPC…"), page);
    opcButton->setObjectName(QStringLiteral("opcButton"));
    opcItem_ = new QLabel(page);
    opcItem_->setObjectName(QStringLiteral("opcItem"));
    // Decided once, when the page is made; the tooltip tells the user why the button is off.
    opcButton->setEnabled(canChooseOpcVariable());
    if (!opcButton->isEnabled())
        opcButton->setToolTip(
            QStringLiteral("Программа, загрузившая библиотеку, не дает выбрать переменную OPC"));
    connect(opcButton, &QPushButton::clicked, this, [this] { opcItem_->setText(chooseOpcVariable()); });
    opcRow->addWidget(opcButton);
    opcRow->addWidget(opcItem_, 1);
    layout->addLayout(opcRow);

    auto* commandRow = new QHBoxLayout;
    // The property list needs both a database and a kind, since the kind names the table and, with
    // "Help_" before it, the help table.
    if (request.databases && !request.kind.empty()) {
        auto* fields = new CCoolButton(QStringLiteral("Список свойств объекта…"), page);
        fields->setObjectName(QStringLiteral("fieldDisplay"));
        // The request is copied because clicks come during runModal, long after the constructor
        // that got the reference. Its database pointer is not deepened by the copy, so the set
        // must outlive the window, as it does in runWindow.
        connect(fields, &QPushButton::clicked, this, [this, request] {
            // Read at the click and not captured, so the help database current at that moment is
            // used.
            const int helpDatabase = exportSession().helpDatabase;
            CFiltr settings(this, request.databases->databasePath(), request.kind,
                            request.databases->filePath(helpDatabase).string(), "Help_" + request.kind);
            settings.exec();
        });
        commandRow->addWidget(fields);
    }
    for (const ClassCommand& entry : classCommands()) {
        if (entry.windowClass != request.windowClass)
            continue;
        auto* button = new QPushButton(entry.caption, page);
        // The command is copied into the button, because adding another command may move the
        // entries of the list and leave a reference to this one dangling.
        connect(button, &QPushButton::clicked, this,
                [this, request, command = entry.command] { command(this, request); });
        commandRow->addWidget(button);
    }
    commandRow->addStretch();
    layout->addLayout(commandRow);
    layout->addStretch();
    // Must follow the creation of all the labels: the call makes transparent only those it finds,
    // and a later one would hide the pattern.
    strovaApp().pageCtlColor(*page);
    applyCoolLook(*page);
    // A child that is not hidden explicitly appears together with its parent, so the page stays
    // hidden until AddPages has placed it.
    page->hide();
    return page;
}

// Nothing checks for duplicates: adding the same command twice gives two buttons.
void addStandInCommand(const std::string& windowClass, const QString& caption, StandInCommand command) {
    classCommands().push_back({windowClass, caption, std::move(command)});
}

// Returns copies in the order of adding, which stay valid when the list grows; a class without
// commands gives an empty list.
std::vector<std::pair<QString, StandInCommand>> standInCommands(const std::string& windowClass) {
    std::vector<std::pair<QString, StandInCommand>> commands;
    for (const ClassCommand& entry : classCommands())
        if (entry.windowClass == windowClass)
            commands.emplace_back(entry.caption, entry.command);
    return commands;
}

void registerStandInWindows(WindowClasses& classes) {
    auto factory = [](const WindowRequest& request) -> std::unique_ptr<ElementWindow> {
        return std::make_unique<DialogWindowRun<StandInElementWindow>>(request);
    };
    std::vector<std::string> names = {kGenericWindow, kFormDescribedWindow, kUnvisualWindow};
    for (const ElementKind& kind : kElementKinds)
        names.emplace_back(kind.windowClass);
    for (const std::string& name : names)
        if (!classes.hasClass(name))
            classes.registerClass(name, factory);
}

} // namespace pelta::dialogs

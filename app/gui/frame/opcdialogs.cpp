/*
 * Connects the program's windows to one telemetry session shared by the whole process. The
 * settings command runs the session's dialogs through the Qt adapter and, once connected, gives
 * the scheme views a tag source that looks up the current reader on each call. The tag dialog
 * reaches the reader and the item chooser through callbacks; it edits a tag as an item and a
 * factor and joins the two again for the reader and for its result. The session is created on
 * first use, over a network loaded from a fixture file or built in.
 */
#include "app/gui/frame/opcdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <iostream>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/dialogs/dialogbuttons.h"
#include "app/gui/schemeview/peltaview.h"
#include "platform/opc/opcerror.h"
#include "platform/opc/opcvalue.h"
#include "platform/opc/simulatedserver.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::app {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A factor typed in an edit: a number in the C locale (a comma taken as the
// point); nothing when it is not one.
std::optional<double> typedFactor(const QLineEdit* edit) {
    return text::parseWholeDouble(edit->text().replace(',', '.').toStdString());
}

// Goes down the nodes depth first; a null parent marks the top level, whose items attach to the
// tree itself. Only leaves get an item id under UserRole, and COpcItemsDlg::accept tells a
// variable from a folder by that id alone.
void fillTree(QTreeWidget* tree, QTreeWidgetItem* parent, const std::vector<opc::BrowseNode>& nodes) {
    for (const opc::BrowseNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, qs(node.name));
        if (node.leaf())
            item->setData(0, Qt::UserRole, qs(node.itemId));
        fillTree(tree, item, node.children);
    }
}

} // namespace

// The user dialog -------------------------------------------------------------------

COpcUserDlg::COpcUserDlg(const opc::OpcUser& preset, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Пользователь"));
    auto* form = new QFormLayout;
    name_ = new QLineEdit(qs(preset.user));
    name_->setObjectName(QStringLiteral("1139"));
    domain_ = new QLineEdit(qs(preset.domain));
    domain_->setObjectName(QStringLiteral("1266"));
    password_ = new QLineEdit(qs(preset.password));
    password_->setObjectName(QStringLiteral("1267"));
    // Masks the text on screen only: text() still returns what was typed, and user() relies on
    // that.
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Имя"), name_);
    form->addRow(QStringLiteral("Домен"), domain_);
    form->addRow(QStringLiteral("Пароль"), password_);
    // Putting the layouts on the dialog makes it the parent of the fields, so Qt deletes them with
    // it and the member pointers own nothing.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancelButtons(this));
}

opc::OpcUser COpcUserDlg::user() const {
    // Filled by position: name, domain, password. All three are strings, so a swapped pair would
    // still compile.
    return {name_->text().toStdString(), domain_->text().toStdString(), password_->text().toStdString()};
}

// The item chooser -------------------------------------------------------------------

COpcItemsDlg::COpcItemsDlg(QWidget* parent, opc::TelemetryServer& server) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Выбор OPC-переменных"));
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("1268"));
    tree_->setHeaderHidden(true);
    // browse() returns before fillTree starts, so when it throws the tree stays empty. The dialog
    // opens all the same, with the reason above the tree.
    try {
        fillTree(tree_, nullptr, server.browse());
    } catch (const opc::OPCError& error) {
        browseError_ = qs(error.description());
    }
    auto* layout = new QVBoxLayout(this);
    if (!browseError_.isEmpty()) {
        auto* message =
            new QLabel(QStringLiteral("Не удалось получить список переменных сервера: ") + browseError_);
        message->setObjectName(QStringLiteral("browseError"));
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    layout->addWidget(tree_);
    layout->addWidget(okCancelButtons(this));
    resize(360, 420);
}

void COpcItemsDlg::accept() {
    // Only a leaf is a variable: a folder or no choice keeps the dialog open.
    const QTreeWidgetItem* item = tree_->currentItem();
    // Without UserRole data the variant is invalid and its string empty, so a folder and a missing
    // choice take the same branch.
    const QString itemId = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (itemId.isEmpty()) {
        prompt::prompter().messageBox("Выберите переменную сервера: папка дерева не является переменной",
                                      "Выбор OPC-переменных", prompt::Buttons::Ok, prompt::Icon::Warning,
                                      prompt::Answer::Ok);
        return;
    }
    // Stored before the base call closes the dialog, so result() is ready when exec() returns.
    result_ = itemId;
    QDialog::accept();
}

// The tag dialog ---------------------------------------------------------------------

COpcTagDlg::COpcTagDlg(const std::string& tag1, const std::string& tag2, OpcTagEnvironment environment,
                       QWidget* parent)
    : QDialog(parent), environment_(std::move(environment)), tags_{tag1, tag2} {
    setWindowTitle(QStringLiteral("Параметры OPC"));
    auto* grid = new QGridLayout;
    const int tagIds[2] = {3209, 3210}, chooseIds[2] = {1293, 1345}, valueIds[2] = {14122, 14123},
              factorIds[2] = {1400, 1401};
    for (int i = 0; i < 2; ++i) {
        // Splits the stored tag over two fields: "T1|2.5" shows T1 as the item and 2.5 as the
        // factor.
        const opc::TagFactor parsed = opc::parseTagFactor(tags_[i]);
        tagEdits_[i] = new QLineEdit(qs(parsed.item));
        tagEdits_[i]->setObjectName(QString::number(tagIds[i]));
        tagEdits_[i]->setMinimumWidth(220);
        factorEdits_[i] = new QLineEdit(qs(opc::formatG(parsed.factor)));
        factorEdits_[i]->setObjectName(QString::number(factorIds[i]));
        factorEdits_[i]->setMaximumWidth(70);
        valueEdits_[i] = new QLineEdit;
        valueEdits_[i]->setObjectName(QString::number(valueIds[i]));
        valueEdits_[i]->setReadOnly(true);
        auto* choose = new QPushButton(QStringLiteral("..."));
        choose->setObjectName(QString::number(chooseIds[i]));
        choose->setMaximumWidth(30);
        // The row index is captured by value, so each button keeps its own row after the loop has
        // moved on.
        connect(choose, &QPushButton::clicked, this, [this, i] { chooseTag(i); });
        // Each tag takes two grid rows: index 1 has its item and factor on row 2 and its value on
        // row 3.
        const int row = i * 2;
        grid->addWidget(new QLabel(QStringLiteral("Имя OPC тега%1").arg(i + 1)), row, 0);
        grid->addWidget(tagEdits_[i], row, 1);
        grid->addWidget(choose, row, 2);
        grid->addWidget(new QLabel(QStringLiteral("*")), row, 3);
        grid->addWidget(factorEdits_[i], row, 4);
        grid->addWidget(new QLabel(QStringLiteral("Значение OPC тега%1").arg(i + 1)), row + 1, 0);
        grid->addWidget(valueEdits_[i], row + 1, 1);
        // Connected only after the row's texts are set. OnTagEdited reads the edits of both rows,
        // so a signal during the first pass would reach pointers of the second row that are not
        // set yet.
        for (QLineEdit* edit : {tagEdits_[i], factorEdits_[i]})
            connect(edit, &QLineEdit::textChanged, this, [this] { OnTagEdited(); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(okCancelButtons(this));

    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    timer_.start(1000);
    // Filling the fields sent no signal to this dialog, so the first request for both tags is made
    // by hand.
    OnTagEdited();
}

// A factor that is not a number counts as 1 here, so the live values go on while the user is still
// typing; accept() refuses it. Item T1 with factor "2,5" gives "T1|2.5", and with an empty factor
// just "T1".
std::string COpcTagDlg::formattedTag(int index) const {
    return opc::formatTagFactor(tagEdits_[index]->text().toStdString(),
                                typedFactor(factorEdits_[index]).value_or(1.0));
}

// Runs at every change of an item or factor. The returned values are dropped: the calls name both
// tags to the reader before it is woken, and OnTimer does the showing.
void COpcTagDlg::OnTagEdited() {
    opc::COPCThread2* reader = environment_.reader ? environment_.reader() : nullptr;
    if (!reader)
        return;
    for (int i = 0; i < 2; ++i)
        reader->GetTagValue(formattedTag(i));
    reader->Wake();
}

// The reader is asked for at every tick and not kept, so the dialog holds no pointer to one that
// has gone. Without a reader the value fields keep their last text.
void COpcTagDlg::OnTimer() {
    opc::COPCThread2* reader = environment_.reader ? environment_.reader() : nullptr;
    if (!reader)
        return;
    reader->Wake();
    for (int i = 0; i < 2; ++i)
        valueEdits_[i]->setText(qs(reader->GetTagValue(formattedTag(i))));
}

// Setting the text fires textChanged, so OnTagEdited asks for the new tag at once. The factor is
// left as it was, and a cancelled choice changes nothing.
void COpcTagDlg::chooseTag(int index) {
    if (!environment_.chooseItem)
        return;
    if (const std::optional<QString> item = environment_.chooseItem(this))
        tagEdits_[index]->setText(*item);
}

// Checks the rows in order and stores each tag as it passes. tag1() and tag2() therefore count
// only once the dialog is accepted: with a bad second factor, the first tag is already replaced
// while the dialog stays open.
void COpcTagDlg::accept() {
    for (int i = 0; i < 2; ++i) {
        const std::optional<double> factor = typedFactor(factorEdits_[i]);
        if (!factor) {
            QMessageBox::warning(this, windowTitle(), QStringLiteral("Введите число."));
            factorEdits_[i]->setFocus();
            factorEdits_[i]->selectAll();
            return;
        }
        tags_[i] = opc::formatTagFactor(tagEdits_[i]->text().toStdString(), *factor);
    }
    QDialog::accept();
}

// The settings windows --------------------------------------------------------------

namespace {

// The system's chooser over `texts`; the chosen index.
std::optional<int> chooseOne(QWidget* parent, const QString& caption, const std::vector<std::string>& texts) {
    ChoiceDialog dialog(parent, ChoiceDialog::Plain, caption);
    for (const std::string& text : texts)
        dialog.addItem(qs(text));
    // OK with nothing chosen gives a negative index and is treated like a cancel, so callers get
    // either a usable index or nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenIndex() < 0)
        return std::nullopt;
    return dialog.chosenIndex();
}

} // namespace

std::optional<int> QtOpcSettingsUi::chooseComputer(const std::vector<std::string>& machines) {
    return chooseOne(parent_, QStringLiteral("Список компьютеров"), machines);
}

std::optional<opc::OpcUser> QtOpcSettingsUi::askUser(const opc::OpcUser& preset) {
    COpcUserDlg dialog(preset, parent_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.user();
}

std::optional<int> QtOpcSettingsUi::chooseServer(const std::vector<std::string>& descriptions) {
    return chooseOne(parent_, QStringLiteral("Список OPC-серверов"), descriptions);
}

void QtOpcSettingsUi::message(const std::string& text) {
    prompter_.messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Information, prompt::Answer::Ok);
}

// Qt keeps override cursors on a stack, so each call with true needs one with false, or the wait
// cursor stays.
void QtOpcSettingsUi::busy(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// The process's link ---------------------------------------------------------------

namespace {

// Keeps no reader of its own, so views that hold this source follow the session when its reader
// changes. Without a reader a tag reads as an empty string and Wake() does nothing.
class ReaderTagSource : public LiveTagSource {
public:
    std::string GetTagValue(const std::string& tag) override {
        opc::COPCThread2* reader = opcSession().reader();
        return reader ? reader->GetTagValue(tag) : std::string();
    }
    void Wake() override {
        if (opc::COPCThread2* reader = opcSession().reader())
            reader->Wake();
    }
};

// Falls back to the built-in network when no file is set or when loading it ends in a
// FixtureError, which is reported on stderr. opcSession() calls this once, so a changed setting
// has no effect until the program starts again.
std::shared_ptr<opc::TelemetryNetwork> simulatedNetwork() {
    const std::string path = profile::programProfile().getString("Settings", "OPCsimulation", "");
    if (!path.empty()) {
        try {
            return opc::SimulatedNetwork::fromFile(path);
        } catch (const opc::FixtureError& error) {
            std::cerr << "pelta: " << path << ": " << error.what() << '\n';
        }
    }
    return opc::SimulatedNetwork::sample();
}

} // namespace

opc::OpcSession& opcSession() {
    // The inner static is the session itself; the outer one makes the lambda run once, so the log
    // is set before any caller gets the session.
    static opc::OpcSession& session = []() -> opc::OpcSession& {
        static opc::OpcSession own(simulatedNetwork());
        // The protocol lines of the reader thread and the connections.
        own.setLog([](const std::string& line) { std::cerr << "pelta: " << line << std::endl; });
        return own;
    }();
    return session;
}

// The source lives as long as the process, so views can keep the pointer.
LiveTagSource& opcTagSource() {
    static ReaderTagSource source;
    return source;
}

void attachLiveTelemetry(QWidget* root) {
    if (!root || !opcSession().reader())
        return;
    // findChildren searches the whole subtree, so views nested in inner windows are found too.
    for (CPeltaView* view : root->findChildren<CPeltaView*>()) {
        view->setTagSource(&opcTagSource());
        view->Redraw();
    }
}

bool runOpcSettingsCommand(profile::Profile& profile, prompt::Prompter& prompter, QWidget* parent) {
    QtOpcSettingsUi ui(parent, prompter);
    const bool connected = opcSession().runSettings(ui, profile);
    // Runs whether or not a connection was made, so settings changed in a failed attempt are kept
    // as well.
    profile.sync();
    if (connected)
        attachLiveTelemetry(parent ? parent->window() : nullptr);
    return connected;
}

OpcTagEnvironment opcTagEnvironment() {
    OpcTagEnvironment environment;
    environment.reader = [] { return opcSession().reader(); };
    // Checked when the environment is built: without a server the callback stays null, which
    // chooseTag tests for. The reader callback is set in either case and may return null at any
    // later call.
    if (opcSession().server())
        environment.chooseItem = chooseOpcServerItem;
    return environment;
}

std::optional<QString> chooseOpcServerItem(QWidget* parent) {
    opc::TelemetryServer* server = opcSession().server();
    // Asked again here, since the server may have gone between building the environment and the
    // press of the button.
    if (!server)
        return std::nullopt;
    COpcItemsDlg dialog(parent, *server);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Not empty at this point, because the dialog accepts only an item that carries an id.
    return dialog.result();
}

} // namespace pelta::app

/*
 * Answers the program's prompts with modal Qt dialogs. The methods convert their UTF-8 strings,
 * run a dialog and convert the result back, with the enum functions translating between the prompt
 * values and those of QMessageBox. The input methods return an empty optional on cancel, so an
 * empty text confirmed with OK stays distinct from it. parent_ is a QPointer: once that window is
 * destroyed it reads as null and prompts open without a parent.
 */
#include "app/gui/dialogs/qtprompter.h"

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/dialogs/textinputdialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace pelta::app {

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QMessageBox::StandardButtons buttonsOf(prompt::Buttons buttons) {
    using B = QMessageBox;
    switch (buttons) {
    case prompt::Buttons::Ok:
        return B::Ok;
    case prompt::Buttons::OkCancel:
        return B::Ok | B::Cancel;
    case prompt::Buttons::YesNo:
        return B::Yes | B::No;
    case prompt::Buttons::YesNoCancel:
        return B::Yes | B::No | B::Cancel;
    case prompt::Buttons::RetryCancel:
        return B::Retry | B::Cancel;
    case prompt::Buttons::AbortRetryIgnore:
        return B::Abort | B::Retry | B::Ignore;
    }
    // Reached only by a value outside the enumeration.
    return B::Ok;
}

QMessageBox::StandardButton buttonOf(prompt::Answer answer) {
    switch (answer) {
    case prompt::Answer::Ok:
        return QMessageBox::Ok;
    case prompt::Answer::Cancel:
        return QMessageBox::Cancel;
    case prompt::Answer::Yes:
        return QMessageBox::Yes;
    case prompt::Answer::No:
        return QMessageBox::No;
    case prompt::Answer::Retry:
        return QMessageBox::Retry;
    case prompt::Answer::Abort:
        return QMessageBox::Abort;
    case prompt::Answer::Ignore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

// Takes the int from exec(), which for standard buttons is the button's own value. Ok and
// everything unlisted give Ok, so a new kind of button needs a case here as well as in buttonOf.
prompt::Answer answerOf(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return prompt::Answer::Cancel;
    case QMessageBox::Yes:
        return prompt::Answer::Yes;
    case QMessageBox::No:
        return prompt::Answer::No;
    case QMessageBox::Retry:
        return prompt::Answer::Retry;
    case QMessageBox::Abort:
        return prompt::Answer::Abort;
    case QMessageBox::Ignore:
        return prompt::Answer::Ignore;
    default:
        return prompt::Answer::Ok;
    }
}

QMessageBox::Icon iconOf(prompt::Icon icon) {
    switch (icon) {
    case prompt::Icon::Information:
        return QMessageBox::Information;
    case prompt::Icon::Warning:
        return QMessageBox::Warning;
    case prompt::Icon::Error:
        return QMessageBox::Critical;
    case prompt::Icon::Question:
        return QMessageBox::Question;
    // Leaves the switch to share the NoIcon return with values outside the enumeration.
    case prompt::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

prompt::Answer QtPrompter::messageBox(const std::string& text, const std::string& caption,
                                      prompt::Buttons buttons, prompt::Icon icon,
                                      prompt::Answer defaultAnswer) {
    QMessageBox box(iconOf(icon), caption.empty() ? QStringLiteral("ОРТАН-07") : qs(caption), qs(text),
                    buttonsOf(buttons), parent_);
    // The default should be among the answers that `buttons` offers; otherwise Qt picks the
    // default button itself.
    box.setDefaultButton(buttonOf(defaultAnswer));
    return answerOf(box.exec());
}

std::optional<std::string> QtPrompter::inputText(const std::string& prompt, const std::string& caption,
                                                 const std::string& initial) {
    TextInputDialog dialog(parent_, qs(caption), qs(prompt), qs(initial));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.inputText().toStdString();
}

std::optional<std::string> QtPrompter::inputPassword(const std::string& prompt) {
    // The two empty strings are the caption and the initial text.
    TextInputDialog dialog(parent_, QString(), qs(prompt), QString(), TextInputDialog::Password);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.inputText().toStdString();
}

// The result is a position in `items`. OK with no row chosen counts as a cancel.
std::optional<int> QtPrompter::chooseItem(const std::string& prompt, const std::vector<std::string>& items,
                                          int defaultIndex) {
    ChoiceDialog dialog(parent_, ChoiceDialog::Filtered, qs(prompt));
    for (const std::string& item : items)
        dialog.addItem(qs(item));
    // Follows the loop, since the index refers to rows already added.
    dialog.setChosenIndex(defaultIndex);
    // The index of the chosen row's own item, also among equal or prefixed names.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenIndex() < 0)
        return std::nullopt;
    return dialog.chosenIndex();
}

std::optional<std::string> QtPrompter::chooseFolder(const std::string& prompt, const std::string& initial) {
    const QString folder = QFileDialog::getExistingDirectory(parent_, qs(prompt), qs(initial));
    // A cancelled folder picker returns an empty string.
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}

} // namespace pelta::app

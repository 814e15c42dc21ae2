#include "app/gui/exportcommands.h"

#include <QFileDialog>
#include <QFileInfo>

#include "app/gui/peltaview.h"
#include "app/gui/schemedocument.h"
#include "app/shell/shellsettings.h"
#include "exchange/dxfexport.h"
#include "exchange/shapefile.h"
#include "exchange/textscheme.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::app {

namespace {

void showFailure(prompt::Prompter& prompter, const std::string& text) {
    prompter.messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Error, prompt::Answer::Ok);
}

// A save path with `suffix` added when the name has no extension; empty when cancelled.
QString askSavePath(QWidget* parent, const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

void exportSchemeDxfCommand(CPeltaView& view, const profile::Profile& profile, prompt::Prompter& prompter,
                            QWidget* parent) {
    const model::CSchemeModel* model = view.document().model();
    if (!model)
        return;
    const QString path = askSavePath(parent, QStringLiteral("Dxf-файлы (*.dxf)"), QStringLiteral("DXF"));
    if (path.isEmpty())
        return;
    exchange::DxfLabelSwitches labels;
    labels.nodeValues = profile.getInt(kSettingsSection, "IsPeltaInf", 0) != 0;
    for (std::size_t i = 0; i < labels.info.size(); ++i)
        labels.info[i] = profile.getInt(kSettingsSection, text::formatC("IsInfo%zu", i), 0) != 0;
    std::string error;
    if (!exchange::exportSchemeDxf(*model, path.toStdString(), labels, error))
        showFailure(prompter, error);
}

void exportSchemeShapeCommand(CPeltaView& view, prompt::Prompter& prompter, QWidget* parent) {
    const model::CSchemeModel* model = view.document().model();
    if (!model)
        return;
    const QString title = QFileInfo(view.documentPath()).completeBaseName();
    if (title.isEmpty()) {
        showFailure(prompter, "Схема ещё не сохранена в файле");
        return;
    }
    const QString folder =
        QFileDialog::getExistingDirectory(parent, QStringLiteral("Папка для файлов Shape"));
    if (folder.isEmpty())
        return;
    std::string error;
    if (!exchange::exportSchemeToShape(*model, folder.toStdString(), title.toStdString(), error))
        showFailure(prompter, error);
}

void writeSchemeTextCommand(CPeltaView& view, prompt::Prompter& prompter, QWidget* parent) {
    const model::CSchemeModel* model = view.document().model();
    if (!model)
        return;
    const QString path =
        askSavePath(parent, QStringLiteral("Расчетная схема (*.txt)"), QStringLiteral("TXT"));
    if (path.isEmpty())
        return;
    std::string error;
    if (!exchange::writeSchemeText(*model, path.toStdString(), error))
        showFailure(prompter, error);
}

} // namespace pelta::app

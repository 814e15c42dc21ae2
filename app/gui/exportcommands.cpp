/*
 * Runs the file and Excel commands of the scheme open in a view: each export takes the model from
 * the view's document, asks for a target where it needs one, hands the work to the exchange
 * library and shows that library's error text. An export that finds no model, or whose dialog is
 * cancelled, ends without a message. The table, heat loss and cooling time commands all end in
 * runExcelListCommand, which writes the table of selected nodes into the scheme database before it
 * runs a list file from the Excel folder. No state is kept between calls.
 */
#include "app/gui/exportcommands.h"

#include <algorithm>

#include <QFileDialog>
#include <QFileInfo>

#include "app/gui/choicedialog.h"
#include "app/gui/peltaview.h"
#include "app/gui/schemedocument.h"
#include "app/gui/selectiondialogs.h"
#include "app/shell/shellsettings.h"
#include "dbaccess/dbfile.h"
#include "exchange/dxfexport.h"
#include "exchange/excelexport.h"
#include "exchange/gui/workbookviewer.h"
#include "exchange/shapefile.h"
#include "exchange/textscheme.h"
#include "platform/fs/folders.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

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
    // The second test guards first(), which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// The folder "Excel" of the program folder, found without regard to case.
std::filesystem::path excelFolder(const std::filesystem::path& programFolder) {
    if (auto found = fs::findNoCase(programFolder, "Excel"))
        return *found;
    // With no match the plain path is still returned, so callers get a folder that may not exist
    // and have to cope with that; exportExcelTablesCommand then ends with its "no data" message.
    return programFolder / "Excel";
}

} // namespace

// An empty path from askSavePath means cancel and writes nothing. The label switches are read from
// the profile at each export, so a changed setting takes effect on the next one.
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
    // The keys are IsInfo0, IsInfo1 and so on up to the size of the array. A missing key reads as
    // 0, which leaves that label off.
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
    // Only the last suffix is dropped, so "net.v2.dat" gives "net.v2". A document without a path
    // gives an empty title, and the layer files would have no name, hence the stop below before a
    // folder is asked for.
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

// Returns true only when a workbook was written. A missing model, database or graph gives false
// without a message; the later failures are told to the user here, so callers need not report them
// again.
bool runExcelListCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                         const std::string& listName, prompt::Prompter& prompter) {
    model::CSchemeModel* model = view.document().model();
    dao::Database* db = model && model->schemeDb ? model->schemeDb->GetDatabase() : nullptr;
    // The db test has to come first: db is null whenever model is null, so model->graph is read
    // only through a valid pointer.
    if (!db || !model->graph)
        return false;
    std::string error;
    // Done before the list runs, so a failure here ends the command before any workbook is begun.
    if (!exchange::writeSelectedNodesTable(*db, *model->graph, error)) {
        showFailure(prompter, "Таблица выделенных узлов не создается: " + error);
        return false;
    }
    exchange::ExcelExportOptions options;
    options.outputFolder = exchange::workbookFolder();
    // The callback returns nothing, so a workbook that is written but cannot be opened is reported
    // here, with its path for the user to find it.
    options.viewer = [&prompter](const std::string& path) {
        std::string why;
        if (!exchange::openWorkbookInExcel(path, why))
            showFailure(prompter, "Книга записана в " + path + ", но не открывается: " + why);
    };
    const exchange::ExcelExportResult result =
        exchange::runExcelExport(*model, excelFolder(programFolder), listName, options);
    if (!result.written)
        showFailure(prompter, result.message);
    return result.written;
}

void exportExcelTablesCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                              prompt::Prompter& prompter, QWidget* parent) {
    model::CSchemeModel* model = view.document().model();
    if (!model)
        return;
    const std::filesystem::path folder = excelFolder(programFolder);
    std::vector<std::string> titles;
    std::error_code error;
    // The error code form turns a folder that cannot be opened into an empty range instead of an
    // exception. The extension is compared in lower case, so "A.LST" is listed, while the ".lst2"
    // files of the heat loss and cooling commands are not.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && text::toLower(entry.path().extension().string()) == ".lst")
            titles.push_back(entry.path().stem().string());
    // Directory iteration has no defined order; sorting gives the same list each time.
    std::sort(titles.begin(), titles.end());
    if (titles.empty()) {
        showFailure(prompter, "Нет данных");
        return;
    }
    // The callback captures locals by reference. That holds because the dialog is run by exec()
    // and destroyed before they are.
    ExportTablesDialog dialog(parent, QStringLiteral("Выберите таблицу"), [&](const std::string& title) {
        return exchange::runExcelExportFile(*model, folder, title + ".lst");
    });
    for (const std::string& title : titles)
        dialog.addItem(QString::fromStdString(title));
    // An accepted dialog can still have no chosen row, which the negative index shows.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenIndex() < 0)
        return;
    // stem() took the extension off the titles, so it is put back to name the list file.
    runExcelListCommand(view, programFolder, dialog.chosenText().toStdString() + ".lst", prompter);
}

void exportHeatLossesCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                             prompt::Prompter& prompter, QWidget* parent) {
    ChoiceDialog dialog(parent, ChoiceDialog::Plain, QStringLiteral("Выберите таблицу"));
    dialog.addItem(QStringLiteral("Нормируемые тепловые потери"));
    dialog.addItem(QStringLiteral("Фактические тепловые потери"));
    if (dialog.exec() != QDialog::Accepted || dialog.chosenIndex() < 0)
        return;
    // The index follows the order of the addItem calls above: 0 is the normative table, 1 the
    // actual one. Reordering the items means swapping the file names too.
    runExcelListCommand(view, programFolder,
                        dialog.chosenIndex() == 0 ? "OUT_Тепловые потери.lst2"
                                                  : "OUT_Тепловые потери фактические.lst2",
                        prompter);
}

void exportCoolingTimeCommand(CPeltaView& view, const std::filesystem::path& programFolder,
                              prompt::Prompter& prompter) {
    runExcelListCommand(view, programFolder, "OUT_Время остывания.lst2", prompter);
}

void openAnalysisWorkbookCommand(const profile::Profile& profile, prompt::Prompter& prompter) {
    const std::string path = profile.getString(kSettingsSection, "path_excel", "");
    if (path.empty()) {
        showFailure(prompter, "Книга анализа работы системы не задана (База измеренных данных)");
        return;
    }
    std::string error;
    if (!exchange::openWorkbookInExcel(path, error))
        showFailure(prompter, error);
}

} // namespace pelta::app

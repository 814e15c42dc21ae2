// Commands of the scheme view over whole scheme files and their results:
// merging other scheme files into this one, saving the node results under a
// name and the analysis of a result table by bounds; and the result views'
// windows the program installs.
#include <QFileDialog>
#include <QFileInfo>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/resultwindows.h"
#include "app/gui/schemeview/schemedocument.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/savedresults.h"
#include "model/schememodel.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

namespace {

// A function-local static is created on the first call, so a window can be installed during
// program start in whatever order the static objects are built. It stays empty until
// setObjectResultWindow fills it.
ObjectResultWindow& installedResultWindow() {
    static ObjectResultWindow window;
    return window;
}

ModeAnalysisWindow& installedAnalysisWindow() {
    static ModeAnalysisWindow window;
    return window;
}

// The view's result dialog over the installed window: a cursor on the
// view's scheme database, open on the result table.
class InstalledResultDialog : public ObjectResultDialog {
public:
    // The dialog keeps a window function of its own, so installing another one later does not
    // change dialogs already handed out.
    explicit InstalledResultDialog(ObjectResultWindow window) : window_(std::move(window)) {}
    // Opens a cursor on the result table and passes it to the window function. A scheme view as
    // parent lends its open database; otherwise the database is opened by its path. If the table
    // does not open, no window appears. The cursor is local, so the window function must be done
    // with it when it returns.
    void show(QWidget* parent, const std::string& database, const std::string& caption,
              const std::string& table, int supplyRow, int returnRow) override {
        auto* view = qobject_cast<CPeltaView*>(parent);
        model::CSchemeModel* network = view ? view->document().model() : nullptr;
        if (network && network->schemeDb) {
            dbaccess::CDbFile child(network->schemeDb);
            if (child.OpenRecordset(table, true, false))
                window_(parent, child, caption, table, supplyRow, returnRow);
            // With a scheme database at hand the path is not tried, even when the table failed to
            // open.
            return;
        }
        dbaccess::CDbFile cursor;
        if (cursor.OpenDatabase(database) && cursor.OpenRecordset(table, true, false))
            window_(parent, cursor, caption, table, supplyRow, returnRow);
    }

private:
    ObjectResultWindow window_;
};

std::string trimmed(std::string text) {
    // "A1  " has its last non-blank at index 1 and is cut from index 2. For a blank or empty text
    // the search gives npos, and adding 1 wraps it to 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace

void setObjectResultWindow(ObjectResultWindow window) {
    installedResultWindow() = std::move(window);
}

// Returns null while no window function is installed, so the caller has to check.
std::unique_ptr<ObjectResultDialog> installedObjectResultDialog() {
    if (!installedResultWindow())
        return nullptr;
    return std::make_unique<InstalledResultDialog>(installedResultWindow());
}

void setModeAnalysisWindow(ModeAnalysisWindow window) {
    installedAnalysisWindow() = std::move(window);
}

// The function returned may be empty; schemeFileCommandEnabled and AnalyseMode test it before use.
const ModeAnalysisWindow& modeAnalysisWindow() {
    return installedAnalysisWindow();
}

// The position in this list is what the table choosers return, and AnalyseMode uses it as an
// index. The first text is shown to the user, the second is the table's name in the database.
const std::vector<AnalysedTable>& analysedResultTables() {
    static const std::vector<AnalysedTable> tables = {
        {"Участки теплопроводов", "UT_OUT"},
        {"Потребители", "PT_OUT"},
        {"Насосные агрегаты", "NS_OUT"},
        {"Сетевые регуляторы", "RS_OUT"},
        {"Байпасы наружных теплопроводов", "BP_OUT"},
        {"Задвижки", "ZD_OUT"},
        {"Регулирующая арматура", "ZD2_OUT"},
        {"Узлы", "US_OUT"},
    };
    return tables;
}

bool CPeltaView::isSchemeFileCommand(int commandId) {
    return commandId == viewcommand::mergeSchemes || commandId == viewcommand::saveResult ||
           commandId == viewcommand::modeAnalysis;
}

// Tells whether a command can run now. On a refusal the text goes to `reason` when the caller
// passed one. On success, and for an unknown command, `reason` is left unchanged.
bool CPeltaView::schemeFileCommandEnabled(int commandId, QString* reason) const {
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromUtf8(why);
        return false;
    };
    if (!document_->model())
        return refuse("сеть схемы не загружена");
    switch (commandId) {
    case viewcommand::mergeSchemes:
        // refuse returns false and runs only when the left side is false, so the reason is written
        // just for a real refusal.
        return CanEdit() || refuse("нет права изменять схему в этом режиме");
    case viewcommand::saveResult:
        return true;
    case viewcommand::modeAnalysis:
        return modeAnalysisWindow() || refuse("окно анализа режима не входит в эту сборку");
    default:
        return false;
    }
}

// Starts the command without asking schemeFileCommandEnabled; the methods called check their own
// preconditions.
void CPeltaView::runSchemeFileCommand(int commandId) {
    switch (commandId) {
    case viewcommand::mergeSchemes:
        MergeSchemes();
        break;
    case viewcommand::saveResult:
        SaveResult();
        break;
    case viewcommand::modeAnalysis:
        AnalyseMode();
        break;
    default:
        break;
    }
}

// Merges the chosen scheme files into this one, one after another, and reads the network again
// after each successful merge. Files that fail are gathered and reported together at the end. The
// geobase is reopened once, after the last file.
void CPeltaView::MergeSchemes() {
    if (!CanEdit())
        return;
    QStringList files;
    if (mergeFileChooser_) {
        files = mergeFileChooser_();
    } else {
        QFileDialog dialog(this, QString(), QFileInfo(documentPath()).absolutePath(),
                           QStringLiteral("Файлы Zovevezaza (*.mdb)"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setOption(QFileDialog::ReadOnly, false);
        if (dialog.exec() == QDialog::Accepted)
            files = dialog.selectedFiles();
    }
    if (files.isEmpty())
        return;
    // The backup runs only after a Yes, and a failed backup stops the command before a row is
    // merged.
    if (prompter().messageBox("Объединить файлы?", "", prompt::Buttons::YesNo, prompt::Icon::Question,
                              prompt::Answer::No) != prompt::Answer::Yes ||
        !backupBeforeBulk())
        return;
    std::string notMerged;
    // The merge closes the geobase's layer tables; the geobase is opened again after it.
    SchemeGeobase* geobase = SchemeGeobase::of(this);
    for (const QString& file : files) {
        // Fetched anew for each file, because the reload at the end of the previous pass may have
        // replaced the model.
        model::CSchemeModel* network = document_->model();
        if (!network)
            break;
        // The geobase is lent to the model for this one call and taken back at once, whether or
        // not the merge succeeds.
        network->mapLayers = geobase ? &geobase->map : nullptr;
        const bool merged = network->MergeSchemeDatabase(file.toStdString());
        network->mapLayers = nullptr;
        if (!merged) {
            // The merge tells the rows it refused; a file that does not open is told here.
            if (!network->lastError.empty())
                tell(network->lastError);
            // A failed file is noted and the next one is tried; the network is not read again for
            // it.
            notMerged += "\n" + file.toStdString();
            continue;
        }
        // The merged rows are read into a fresh network; the inner scheme shown stays.
        const std::optional<model::NodeKey> inner = dropGraphPointers();
        // The view gave up its pointers into the graph just before, since the reload replaces what
        // they point at. If the reload fails the remaining files are left out, but the steps after
        // the loop still run.
        if (!document_->reload()) {
            ShowScheme(nullptr);
            break;
        }
        // The inner scheme is found again by its key, as pointers from before the reload are no
        // longer valid.
        showInnerSchemeAgain(inner);
    }
    if (geobase) {
        if (geobaseReopener_) {
            geobaseReopener_([] { return true; });
        } else {
            model::CSchemeModel* network = document_->model();
            dao::Database* database =
                network && network->schemeDb ? network->schemeDb->GetDatabase() : nullptr;
            // Without a database, or when loading fails, the map is closed. The layer list is
            // refreshed in either case.
            if (!database || !geobase->map.LoadSchemeGeobase(*database))
                geobase->map.CloseMap();
            geobase->layers.refresh();
        }
    }
    if (!notMerged.empty())
        tell("Не объединены файлы:" + notMerged);
    markModified();
    invalidateNetworkLayer();
    Redraw(true);
    emit commandStatesChanged();
}

// Asks for a name, checks it, confirms the replacement of an existing table and then saves.
// Cancelling or refusing at any of these steps returns before anything is written.
void CPeltaView::SaveResult() {
    model::CSchemeModel* network = document_->model();
    if (!network)
        return;
    const std::optional<std::string> name =
        prompter().inputText("Введите название результата расчета режима", "Сохранить расчет", "");
    if (!name)
        return;
    // The name becomes a table name: checked, and a table of it replaced only when the user agrees.
    if (const std::optional<std::string> problem = model::savedResultNameProblem(*name)) {
        tell(*problem);
        return;
    }
    dao::Database* database = network->schemeDb ? network->schemeDb->GetDatabase() : nullptr;
    if (const std::optional<std::string> existing =
            database ? model::savedResultTable(*database, *name) : std::nullopt;
        existing && prompter().messageBox("Таблица \"" + *existing + "\" уже есть. Заменить?",
                                          "Сохранить расчет", prompt::Buttons::YesNo, prompt::Icon::Question,
                                          prompt::Answer::No) != prompt::Answer::Yes)
        return;
    model::SaveResultsAs(*network, *name);
}

// Lets the user pick a result table and bounds, lists the rows that match and selects their nodes
// and links on the shown graph.
void CPeltaView::AnalyseMode() {
    model::CSchemeModel* network = model();
    model::CNetworkGraph* shown = graph();
    if (!network || !shown || !network->schemeDb || !modeAnalysisWindow())
        return;
    const std::vector<AnalysedTable>& tables = analysedResultTables();
    std::optional<std::size_t> chosen;
    if (analysisTableChooser_) {
        chosen = analysisTableChooser_();
    } else {
        ChoiceDialog chooser(this, ChoiceDialog::Plain, QStringLiteral("Выберите объект для анализа режима"));
        for (std::size_t i = 0; i < tables.size(); ++i)
            chooser.addItem(QString::fromUtf8(tables[i].name), static_cast<long long>(i));
        if (chooser.exec() == QDialog::Accepted && chooser.chosenIndex() >= 0)
            chosen = static_cast<std::size_t>(chooser.chosenIndex());
    }
    // Also turns away an index past the end of the table list, which an installed chooser could
    // return.
    if (!chosen || *chosen >= tables.size())
        return;
    const AnalysedTable& analysed = tables[*chosen];
    // The marks of an earlier analysis go as soon as a table is chosen.
    shown->ClearMarks();
    std::optional<std::vector<results::AnalysisCondition>> conditions;
    {
        // The inner block ends the cursor's life before the same table is opened again for the
        // list and the marks.
        dbaccess::CDbFile cursor(network->schemeDb);
        if (!cursor.OpenRecordset(analysed.table, true, false))
            return;
        conditions = modeAnalysisWindow()(window(), cursor, analysed.name, analysed.table);
    }
    if (!conditions)
        return;
    // One query feeds both the table window and the marking below, so the rows listed and the
    // objects marked follow the same conditions.
    const dao::SqlText query = results::analysisQuery(analysed.table, *conditions);
    OpenTableWindow(analysed.table, inlineSql(query), -1, 0, 0, false, false);
    try {
        dao::Recordset rows(*network->schemeDb->GetDatabase());
        rows.open(query, dao::RecordsetType::Snapshot);
        const int kod1 = rows.fieldIndex("kod1"), uzel1 = rows.fieldIndex("uzel1"),
                  pr1 = rows.fieldIndex("pr1");
        const int kod2 = rows.fieldIndex("kod2"), uzel2 = rows.fieldIndex("uzel2"),
                  pr2 = rows.fieldIndex("pr2");
        auto text = [&rows](int column) {
            // A column missing from the table or holding null reads as an empty text.
            return column < 0 || rows.value(column).isNullish() ? std::string()
                                                                : trimmed(rows.value(column).toText());
        };
        // The node of the row's key, else the same code and name with a blank kind.
        auto nodeOf = [&](int kod, int uzel, int pr) {
            model::ElementRecord* node = shown->FindNode(model::makeNodeKey(text(kod), text(uzel), text(pr)));
            return node ? node
                        : shown->FindNode(model::makeNodeKey(text(kod), text(uzel), model::kCommonPipe));
        };
        // A table without both kod1 and kod2 does not describe pairs of nodes, so nothing is
        // marked for it.
        for (; kod1 >= 0 && kod2 >= 0 && !rows.isEOF(); rows.moveNext()) {
            model::ElementRecord* a = nodeOf(kod1, uzel1, pr1);
            model::ElementRecord* b = nodeOf(kod2, uzel2, pr2);
            // A row is passed over when one of its nodes is not in the graph on screen.
            if (!a || !b)
                continue;
            a->selected = 1;
            b->selected = 1;
            // The walk goes on after a match, so parallel links between the two nodes are all
            // marked, provided their element index is 0.
            for (model::LinkRef ref = a->links; ref; ref = ref.next())
                if (ref.other() == b && ref.link->elementIndex == 0)
                    ref.link->selected = 1;
        }
    } catch (const dao::DaoException& failure) {
        // The failure is told and the method goes on, so marks set before it are still drawn.
        tell(failure.description());
    }
    // The marks change neither place nor scale, so the network image would be taken as current and
    // reused if its key were not cleared.
    invalidateNetworkLayer();
    Redraw(true);
}

} // namespace pelta::app

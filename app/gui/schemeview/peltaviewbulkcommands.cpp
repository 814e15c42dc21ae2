// The scheme view's bulk edits: lengths from the drawing, node-name prefixes,
// marks of the selected nodes, real consumers made generalised, scheme codes
// renamed, the whole scheme shifted, the file brought up to date, corrected
// loads, the season's valve states, the integrity check and the undo of the
// last of them. Each asks first, is refused without the edit right or inside
// an inner scheme, writes a backup copy of the database, then runs its one
// model operation and reloads or redraws.

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "app/gui/map/geobasemap.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/networktables.h"
#include "model/schememodel.h"
#include "model/schemewrite.h"
#include "model/sectionlink.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"
#include "view/tools/schemetools.h"
#include "view/tools/toolids.h"

namespace pelta::app {

namespace {

namespace c = viewcommand;

constexpr const char* kAskPrefix = "Внимание!\nПри выполнении этой операции ";
constexpr const char* kAskSuffix = "\nВыполнить операцию?";

// Joins the named change between the two halves of the text. The shift and the file repair pass an
// empty string, which leaves the bare warning followed by the question.
std::string warning(const std::string& what) {
    return kAskPrefix + what + kAskSuffix;
}

// A typed mark: C notation or a decimal comma, nothing after the number, finite.
std::optional<double> parseMark(std::string text) {
    // The comma becomes a dot before parsing, so "12,5" gives 12.5, while "1,234.5" turns into
    // "1.234.5", which is not one whole number and yields no value.
    std::replace(text.begin(), text.end(), ',', '.');
    return text::parseWholeDouble(text);
}

// The backup file of a scheme: one per scheme path in the folder.
std::filesystem::path backupPathFor(const std::string& folder, const std::string& schemePath) {
    // The stem keeps the file name readable and the hash of the full path keeps two schemes of the
    // same name apart: a/net and b/net both start with "net-" but differ in the number. std::hash
    // promises equal results within one run of the program only, which is enough because the path
    // is remembered in undoBackup_ and not worked out again later.
    const std::string name = std::filesystem::path(schemePath).stem().string();
    return std::filesystem::path(folder) / "undo" /
           (name + "-" + std::to_string(std::hash<std::string>{}(schemePath)) + ".backup");
}

// dlina of every line of the shown graph from its drawing, in one write; a
// line whose table keeps no length (a valve) is passed over.
bool setLengthsFromCoords(model::CSchemeModel& network, bool geographic) {
    // Lengths are measured before the write begins, so the write body just stores numbers that are
    // already known and the graph is not walked inside it.
    std::vector<std::pair<model::LinkRef, double>> lengths;
    // A line is reachable from both of its nodes. Keeping the reference with end 0 takes it once,
    // so a line between two nodes gives one entry in the list and not two.
    for (auto& [key, node] : network.graph->nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.end == 0)
                lengths.emplace_back(ref, model::linkLengthFromCoords(ref, geographic));
    std::vector<std::pair<model::SectionLink*, double>> written;
    if (!network.RunWrite("Длины участков не записаны", std::nullopt, [&](model::SchemeWrite& write) {
            // The list starts empty each time the body runs, so it holds just the lines passed by
            // the latest run and no line is collected twice.
            written.clear();
            for (const auto& [ref, dlina] : lengths) {
                const model::ElementTableEntry* entry = model::elementTableEntry(ref.link->elementIndex);
                if (!entry || !write.hasColumn(entry->table, "dlina"))
                    continue;
                // The supply and the return pipe of a line may be separate table rows, and both
                // get the same length. A row number of zero or less names no row and is skipped;
                // if both fields hold the same row, the second update repeats the first with the
                // same value.
                for (const std::int32_t row : {ref.link->supplyRow, ref.link->returnRow})
                    if (row > 0)
                        write.update(entry->table, {{"dlina", dao::Variant(dlina)}},
                                     {{"nomer", dao::Variant(row)}});
                written.emplace_back(ref.link, dlina);
            }
        }))
        return false;
    // The drawing's lengths reach the model only once they are stored.
    for (const auto& [link, dlina] : written)
        link->supplyData.dlina = link->returnData.dlina = dlina;
    return true;
}

// Puts the rows of the backup back into every table the scheme and the backup
// share, in one write of the model.
bool restoreRows(model::CSchemeModel& network, dao::Database& database, const std::string& backup) {
    // A table the backup lacks (made after it) keeps its rows.
    std::set<std::string> saved;
    std::string alias;
    try {
        dao::Database copy;
        // The backup is first opened as a database of its own, just to learn its table names, and
        // is closed again before it is attached to the scheme's database. A failure in either step
        // ends the restore before a single row is deleted.
        copy.open(backup, false, true, {});
        const std::vector<std::string> names = copy.tableNames();
        saved.insert(names.begin(), names.end());
        copy.close();
        alias = database.attach(backup);
    } catch (const dao::DaoException& e) {
        return network.Refuse("Схема не восстановлена: " + e.description());
    }
    std::vector<std::string> tables = database.tableNames();
    // With live tables A, B and C and a backup holding A and B, C leaves the list here. Without
    // this step C would be emptied below and then filled from a table that does not exist.
    std::erase_if(tables, [&](const std::string& table) { return !saved.count(table); });
    const bool restored =
        network.RunWrite("Схема не восстановлена", std::nullopt, [&](model::SchemeWrite& write) {
            // The rows of a table are deleted first and inserted afterwards, because old rows left
            // in place would stand beside the restored ones. SELECT * pairs columns by position,
            // so a table needs the same columns in the same order in the backup and in the scheme.
            for (const std::string& table : tables) {
                const std::string source = "[" + backup + "].[" + table + "]";
                dao::SqlText clear("DELETE FROM ");
                clear.table(table);
                write.execute(clear);
                dao::SqlText copy("INSERT INTO ");
                copy.table(table).sql(" SELECT * FROM " + source);
                write.execute(copy);
            }
        });
    // The detach runs whether the write succeeded or not, and its own failure does not change the
    // result, which was already settled in restored.
    try {
        database.detach(alias);
    } catch (const dao::DaoException&) {
        // the next attach of the file takes the alias again
    }
    return restored;
}

} // namespace

// The list has to agree with the cases of bulkCommandState and runBulkCommand. A command added
// here alone would be claimed as a bulk command, yet have no state and do nothing when run.
bool CPeltaView::isBulkCommand(int commandId) {
    switch (commandId) {
    case c::setLengths:
    case c::prefixNodeNames:
    case c::setGeodeticMarks:
    case c::realToGeneral:
    case c::renameSchemeCode:
    case c::checkIntegrity:
    case c::shiftScheme:
    case c::repairFile:
    case c::correctedLoads:
    case c::switchSeason:
    case c::editUndo:
        return true;
    default:
        return false;
    }
}

// The return value tells whether the command is known here; whether it can be used is in enabled.
// An unknown id returns false and leaves enabled as the caller set it. Without a loaded graph even
// the integrity check is disabled.
bool CPeltaView::bulkCommandState(int commandId, bool& enabled, bool& checked, QString* reason) const {
    auto state = [&](bool on, const char* why) {
        // The reason is filled in just for a disabled command and only if the caller asked for it,
        // so a string passed in keeps its old content when the command is enabled.
        enabled = on;
        if (reason && !on)
            *reason = QString::fromUtf8(why);
        return true;
    };
    checked = false;
    model::CSchemeModel* network = model();
    if (!network || !network->graph)
        return state(false, "сеть схемы не загружена");
    const bool edit = CanEdit();
    const bool main = !shownComposite_;
    const bool selected = network->AnyNodeSelected();
    switch (commandId) {
    case c::setLengths: {
        // The lookup takes a non-const view, hence the cast in this const method. Its result is
        // used below solely to decide whether the drawing counts as detailed.
        const bool geobase = SchemeGeobase::of(const_cast<CPeltaView*>(this)) != nullptr;
        if (!edit || !main)
            return state(false, "нужно право изменять схему и схема сети, а не внутренняя схема узла");
        if (!network->IsDetailed(geobase))
            return state(false, "схема нарисована не в масштабе");
        return state(switches_.isGeobaza != 0 || geographicWorld_,
                     "схема показана не над геобазой и не в географических координатах");
    }
    case c::setGeodeticMarks:
        return state(edit && main && selected, "нужно право изменять схему, схема сети и выделенные узлы");
    case c::correctedLoads:
        if (!additionalShown_)
            return state(false, "включите показ дополнительных схем (IsDop)");
        return state(edit && main && selected, "нужно право изменять схему, схема сети и выделенные узлы");
    case c::prefixNodeNames:
    case c::renameSchemeCode:
    case c::repairFile:
        return state(edit && main, "нужно право изменять схему и схема сети, а не внутренняя схема узла");
    case c::realToGeneral:
        return state(edit && main, "нужно право изменять схему и схема сети, а не внутренняя схема узла");
    case c::shiftScheme:
        // The shift is a tool that stays active between two presses of the command, so its button
        // shows as pressed while that tool is current.
        checked = tools_->currentTool() == view::tool::shiftScheme;
        return state(edit && main, "нужно право изменять схему и схема сети, а не внутренняя схема узла");
    case c::switchSeason:
        checked = summerSeason_;
        // Unlike the other edits, the season and the undo do not ask for the main scheme, so both
        // stay available while an inner scheme is shown.
        return state(edit, "нет права изменять схему в этом режиме");
    case c::checkIntegrity:
        return state(true, "");
    case c::editUndo:
        if (!edit)
            return state(false, "нет права изменять схему в этом режиме");
        // The path alone is not enough: the file may have been removed from the folder since it
        // was written, and then there is nothing to restore from.
        return state(!undoBackup_.empty() && std::filesystem::exists(undoBackup_),
                     "в этом сеансе не было групповых изменений схемы");
    default:
        return false;
    }
}

// Writes the copy that editUndo restores from and returns false if there is none, in which case
// the caller must not start its operation. The new copy takes the place of the former one for the
// same scheme, so the undo reaches back one bulk edit and no further.
bool CPeltaView::backupBeforeBulk() {
    model::CSchemeModel* network = document_->model();
    dao::Database* database = network && network->schemeDb ? network->schemeDb->GetDatabase() : nullptr;
    if (!database)
        return false;
    const std::string folder = environment_.dataFolder.empty() ? std::string(".") : environment_.dataFolder;
    const std::filesystem::path target = backupPathFor(folder, database->path());
    std::filesystem::path partial = target;
    partial += ".part";
    try {
        std::filesystem::create_directories(target.parent_path());
        // The copy is made under a ".part" name and renamed when complete. If copying fails
        // halfway, the previous backup is still whole under its own name; a ".part" left by an
        // earlier failure is cleared first.
        std::filesystem::remove(partial);
        database->copyTo(partial.string());
        std::filesystem::rename(partial, target);
    } catch (const std::exception& e) {
        // The overload with an error code is used because this is clean-up inside a handler: a
        // second exception here would hide the message about the first.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        const auto* dao = dynamic_cast<const dao::DaoException*>(&e);
        tell("Резервная копия схемы не записана, операция не выполнена: " +
             (dao ? dao->description() : std::string(e.what())));
        return false;
    }
    // Set only after the rename, so a failed copy leaves the earlier backup, if there was one, as
    // the target of the undo.
    undoBackup_ = target.string();
    return true;
}

void CPeltaView::reloadNetwork() {
    // Pointers into the graph must go before the reload replaces it, or they would refer to
    // destroyed nodes. The inner scheme is remembered by its node key, which still means something
    // in the new graph, and is shown again from that key.
    const std::optional<model::NodeKey> inner = dropGraphPointers();
    if (!document_->reload()) {
        ShowScheme(nullptr);
    } else {
        showInnerSchemeAgain(inner);
    }
    invalidateNetworkLayer();
    Redraw(true);
    emit commandStatesChanged();
}

// Asks for the state again, since the command may have become unavailable after its button was
// drawn. That also protects network: it may be null here, but then enabled is false and no case
// goes on to use it.
void CPeltaView::runBulkCommand(int commandId) {
    bool enabled = false, checked = false;
    bulkCommandState(commandId, enabled, checked, nullptr);
    if (!enabled && commandId != c::shiftScheme)
        return;
    model::CSchemeModel* network = model();
    // Anything but an explicit Yes counts as refusal, and No is the preselected answer, so
    // pressing Enter by habit does not start an operation.
    auto ask = [this](const std::string& text, const char* caption = "") {
        return prompter().messageBox(text, caption, prompt::Buttons::YesNo, prompt::Icon::Question,
                                     prompt::Answer::No) == prompt::Answer::Yes;
    };
    // Called only after the operation has succeeded. Pass true when the graph in memory no longer
    // matches the tables and must be read again, false when the model already holds the new values
    // and a redraw is enough.
    auto done = [this](bool reload) {
        markModified();
        if (reload) {
            reloadNetwork();
        } else {
            invalidateNetworkLayer();
            Redraw(true);
            emit commandStatesChanged();
        }
    };
    switch (commandId) {
    case c::setLengths:
        // The order matters here and in the other cases: && stops at the first No, so the backup
        // is not written, and the former one not replaced, until the user has agreed.
        if (!ask("Выполнить операцию?", "Установить длины") ||
            !ask(warning("длины всех участков будут изменены"), "Установить длины") || !backupBeforeBulk())
            return;
        // No reload is needed, because setLengthsFromCoords puts the stored lengths into the model
        // itself.
        if (setLengthsFromCoords(*network, geographicWorld_))
            done(false);
        return;
    case c::prefixNodeNames: {
        const std::optional<std::string> prefix =
            prompter().inputText("Введите текст префикса", "Ввод префикса имен узлов", "");
        if (!prefix || !ask(warning("все имена узлов будут изменены")) || !backupBeforeBulk())
            return;
        if (network->PrefixNodeNames(*prefix))
            done(true);
        return;
    }
    case c::setGeodeticMarks: {
        const std::optional<std::string> typed = prompter().inputText(
            "Введите геодезическую отметку", "Ввод геодезических отметок узлов на одной горизонтали", "0");
        // The picked area is done with whatever the answers.
        cancelTool();
        tools_->cancelEntry();
        std::optional<double> mark;
        if (typed) {
            mark = parseMark(*typed);
            if (!mark)
                tell("\"" + *typed + "\" не число: геодезические отметки не изменены");
        }
        if (mark &&
            ask(warning(text::formatC("все геодезические отметки в выбранной области будут "
                                      "установлены в %g",
                                      *mark))) &&
            backupBeforeBulk()) {
            using model::SelectedRowsTable;
            // %g in the question shows six significant digits, so 123.4567 reads as 123.457 there,
            // while the full typed value is written. Plain nodes receive it in two fields, geodz
            // and h; the other three classes in geodz alone.
            const dao::Variant value(*mark);
            const bool written =
                network->SetFieldOfSelectedObjects({SelectedRowsTable{model::RealConsumer, false},
                                                    SelectedRowsTable{model::GeneralConsumer, false},
                                                    SelectedRowsTable{model::PlainNode, false},
                                                    SelectedRowsTable{model::HeatSource, false}},
                                                   "geodz", value) &&
                network->SetFieldOfSelectedObjects({SelectedRowsTable{model::PlainNode, false}}, "h", value);
            if (written)
                markModified();
        }
        // The redraw happens on a refusal too, because the picked area was dropped above whatever
        // the answers were.
        invalidateNetworkLayer();
        Redraw(true);
        emit commandStatesChanged();
        return;
    }
    case c::realToGeneral:
        if (!ask(
                "ВНИМАНИЕ!!!  Выполнение команды может  уничтожить данные по реальным потребителям, если Вы  "
                "ошибочно нажали  кнопку ДА. В любом случае перед нажатием  ДА необходимо сделать "
                "страховочную копию редактируемого файла.") ||
            !ask("Вам предлагается повторная попытка  запустить команду преобразования потребителей. "
                 "Проверьте наличие страховочной копии файла  после первого предупреждения. Если копия "
                 "имеется, то запускайте команду на исполнение") ||
            !backupBeforeBulk())
            return;
        if (network->RealToGeneralConsumers())
            done(true);
        return;
    case c::renameSchemeCode: {
        // The codes on offer are the keys of schemeShown, sorted and without repeats by the set.
        std::set<QString> codes;
        for (const auto& [code, shown] : network->schemeShown)
            codes.insert(QString::fromStdString(code));
        std::optional<std::pair<std::string, std::string>> chosen;
        // A chooser set from outside takes the dialog's place. Its codes are used as given,
        // whereas the dialog's are trimmed, so a code of blanks typed there becomes empty and is
        // refused below.
        if (codeRenameChooser_) {
            chosen = codeRenameChooser_(codes);
        } else {
            view::CScroll::FrozenPicture frozen(*this);
            RenameSchemeCodeDialog dialog(codes, this);
            if (dialog.exec() == QDialog::Accepted)
                chosen = std::pair{dialog.currentCode().trimmed().toStdString(),
                                   dialog.newCode().trimmed().toStdString()};
        }
        if (!chosen)
            return;
        const std::string title = QApplication::applicationName().toStdString();
        // An empty code on either side stops the command before the question and the backup. If
        // both are empty, the message names the old one.
        if (chosen->first.empty() || chosen->second.empty()) {
            prompter().messageBox(chosen->first.empty() ? "Старый код должен быть заполнен"
                                                        : "Новый код должен быть заполнен",
                                  title, prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
            return;
        }
        if (!ask(warning("все коды расчетных схем " + chosen->first + " будут изменены на " +
                         chosen->second)) ||
            !backupBeforeBulk())
            return;
        if (network->RenameSchemeCode(chosen->first, chosen->second))
            done(true);
        return;
    }
    case c::checkIntegrity: {
        std::vector<std::string> differing;
        if (network->checkSchemeIntegrity(&differing)) {
            prompter().messageBox("Все нормально", "", prompt::Buttons::Ok, prompt::Icon::Information,
                                  prompt::Answer::Ok);
            return;
        }
        // The list of tables may stay empty although the check failed; the message is then the
        // single word without the heading about table structure.
        std::string message = "Ошибка";
        if (!differing.empty()) {
            message += "\nСтруктура таблиц отличается от шаблона:";
            for (const std::string& table : differing)
                message += "\n" + table;
        }
        prompter().messageBox(message, "", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
        return;
    }
    case c::shiftScheme: {
        if (!enabled)
            return;
        // This is the tool's own list, which it fills between the two presses, so clearing it here
        // empties the tool's points as well. Fewer than six means starting over: with four picked,
        // they are discarded and picking begins from the first point.
        std::vector<dbaccess::MapPoint>& points = tools_->shiftPoints;
        if (tools_->currentTool() != view::tool::shiftScheme || points.size() < 6) {
            // First press, or the points are not all picked: the tool waits for them.
            tools_->OnToolCommand(view::tool::shiftScheme);
            points.clear();
            emit statusPaneText(0, QStringLiteral("Выберите 1 точку откуда нужно передвинуть"));
            prompter().messageBox("Выберите 1 точку откуда нужно передвинуть", "", prompt::Buttons::Ok,
                                  prompt::Icon::Information, prompt::Answer::Ok);
            emit commandStatesChanged();
            return;
        }
        if (!ask(warning("")) || !backupBeforeBulk())
            return;
        // Pair i takes points 2i and 2i + 1, so pair 0 is made of points 0 and 1, and pair 2 of
        // points 4 and 5, the last that the check for six covers.
        model::CoordinatePairs pairs;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            pairs[i] = {points[2 * i], points[2 * i + 1]};
        if (!network->ShiftScheme(pairs))
            return;
        // The points and the tool are given up only after a successful shift. If the user answers
        // No or the model refuses, they remain, and the next press asks again without new picking.
        points.clear();
        tools_->OnToolCommand(view::tool::objectProperties);
        done(true);
        return;
    }
    case c::repairFile: {
        if (!ask(warning("")) || !backupBeforeBulk())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool repaired = network->RepairSchemeFile();
        // The cursor goes back to normal before the result is looked at, so the reload and redraw
        // do not run under the wait cursor.
        QApplication::restoreOverrideCursor();
        if (repaired)
            done(true);
        return;
    }
    case c::correctedLoads:
        if (!ask(warning("все нулевые значения Скорректированных нагрузок у потребителей будут заменены на "
                         "Расчетные значения")) ||
            !backupBeforeBulk())
            return;
        if (network->setZeroCorrectedLoadsReal() && network->setZeroCorrectedLoadsGeneral())
            done(false);
        return;
    case c::switchSeason: {
        if (!ask(std::string("Переключить все потребители на ") + (summerSeason_ ? "летний" : "зимний") +
                 " режим") ||
            !backupBeforeBulk())
            return;
        // This command may run inside an inner scheme, so it takes the document's model and not
        // the shown one. The flag flips only after the valve states were applied, and the reload
        // is needed only when an inner scheme is on screen.
        model::CSchemeModel* whole = document_->model();
        if (!whole->ApplyConsumerValveStates(!summerSeason_))
            return;
        summerSeason_ = !summerSeason_;
        done(shownComposite_.has_value());
        return;
    }
    case c::editUndo: {
        if (!ask("Вернуть схему в состояние до последнего группового изменения?", "Отменить"))
            return;
        model::CSchemeModel* whole = document_->model();
        dao::Database* database = whole && whole->schemeDb ? whole->schemeDb->GetDatabase() : nullptr;
        if (!database)
            return;
        // No backup is taken before the undo. On failure the file and its path are kept, so the
        // undo can be tried again; on success both are dropped and the command becomes disabled
        // until the next bulk edit.
        if (!restoreRows(*whole, *database, undoBackup_))
            return;
        whole->ClearChangeFlag();
        std::filesystem::remove(undoBackup_);
        undoBackup_.clear();
        done(true);
        return;
    }
    default:
        return;
    }
}

} // namespace pelta::app

// The scheme view's highlighting: the objects of a calculation scheme, a
// system object, a district, a heat source, a trunk line, a distribution
// network or an owner selected; sections and consumers coloured by the band
// of a result value; the chosen direction saved and a saved one selected.

#include <filesystem>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/dialogs/colorrangedialogs.h"
#include "app/gui/frame/mainframe.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/schemehighlight.h"
#include "dbaccess/dbfile.h"
#include "model/networkgraph.h"
#include "model/savedresults.h"
#include "model/schememodel.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::app {

namespace {

namespace c = command;

// Keeps the order and count of the texts, so a row index returned by a chooser can be used
// directly as an index into the source vector.
QStringList qlist(const std::vector<std::string>& texts) {
    QStringList items;
    for (const std::string& text : texts)
        items << QString::fromStdString(text);
    return items;
}

} // namespace

// Tells whether a highlight command can run now and, if not, puts the explanation into reason. The
// caller may pass null for reason when only the yes or no matters. On success reason is left
// untouched.
bool CPeltaView::highlightCommandEnabled(int commandId, QString* reason) const {
    // Returns false in every case, so a check can set the reason and leave the method in one
    // return statement.
    auto refuse = [reason](const char* why) {
        if (reason)
            *reason = QString::fromUtf8(why);
        return false;
    };
    switch (commandId) {
    case c::highlightTrunk:
    case c::highlightDistribution: {
        if (!registryMaps_)
            return refuse("реестр магистралей и распределительных сетей не загружен");
        // The registry maps supply their own explanation through why; it is passed on only when
        // the lookup reports that nothing is available.
        std::string why;
        const bool available = commandId == c::highlightTrunk ? registryMaps_->hasTrunkLines(&why)
                                                              : registryMaps_->hasDistributionNetworks(&why);
        if (!available && reason)
            *reason = QString::fromStdString(why);
        return available;
    }
    case c::saveDirection:
        // Tested before the path, so on a read-only scheme this reason is given even when no
        // direction is chosen either.
        if (IsSchemeReadOnly())
            return refuse("схема открыта только для чтения");
        // The right side is evaluated only when there is no graph or its path is empty; refuse
        // then sets the reason and makes the whole expression false.
        return (graph() && !graph()->pathRecords.empty()) || refuse("направление не выбрано");
    default:
        return true;
    }
}

// Colours sections (pipes true) or consumers (pipes false) by the value of a chosen field. The
// choice comes from rangeChooser_ when it is set, otherwise from a dialog, which needs a profile;
// with neither, nothing is chosen and only the marks are cleared.
void CPeltaView::ColourByValue(bool pipes) {
    model::CNetworkGraph* shown = graph();
    dao::Database* database = schemeDatabase();
    if (!shown || !database)
        return;
    shown->ClearMarks();
    const RangeDialogKind kind = pipes ? RangeDialogKind::Pipes : RangeDialogKind::Consumers;
    std::optional<std::pair<std::string, RangeGroups>> chosen;
    if (rangeChooser_) {
        chosen = rangeChooser_(kind);
    } else if (environment_.profile) {
        // The dialog is owned here although the view is its parent, so it is destroyed when this
        // block ends. The field and ranges are therefore taken out into chosen right after it is
        // accepted.
        std::unique_ptr<ColourRangeDialog> dialog;
        if (pipes)
            dialog =
                std::make_unique<CColorRangeDlg>(*environment_.profile, helpDatabasePath(), "UT_OUT", this);
        else
            dialog =
                std::make_unique<CColorRange3Dlg>(*environment_.profile, helpDatabasePath(), "PT_OUT", this);
        dialog->setPrompter(&prompter());
        if (dialog->exec() == QDialog::Accepted)
            chosen = std::pair{dialog->field(), dialog->ranges()};
    }
    // Pipes read groups[0] and groups[1], consumers only groups[0], so the required size differs:
    // a single group is enough for consumers but leaves pipes uncoloured. An empty field name also
    // colours nothing.
    if (chosen && !chosen->first.empty() && chosen->second.size() >= (pipes ? 2u : 1u)) {
        const RangeGroups& groups = chosen->second;
        // Colours of another graph (the network read again, another scheme shown) are gone.
        if (colours_.graph() != shown)
            colours_.reset(shown);
        if (pipes)
            colourSectionsByValue(*shown, *database, chosen->first, groups[0], groups[1], colours_);
        else
            colourConsumersByValue(*shown, *database, chosen->first, groups[0], colours_);
    }
    // Runs after a cancelled choice too, because the marks were already cleared above and the view
    // has to show that.
    invalidateNetworkLayer();
    Redraw(true);
}

// Runs one highlight command: most cases ask for an item, mark the matching nodes or links on the
// shown graph and then call done. Without a graph or an open database nothing happens.
void CPeltaView::runHighlightCommand(int commandId) {
    model::CSchemeModel* scheme = model();
    model::CNetworkGraph* shown = graph();
    dao::Database* database = schemeDatabase();
    if (!shown || !database)
        return;
    // A chooser of the texts of a column; the text chosen, or none.
    auto chooseText = [&](int templateId, const QString& caption,
                          const std::vector<std::string>& texts) -> std::optional<std::string> {
        // The result is looked up by index in the caller's vector, not taken from the displayed
        // text. Code 1 means the choice was accepted; any other code or an index out of range
        // counts as no choice.
        const Choice choice = chooseItem(templateId, caption, qlist(texts));
        if (choice.code != 1 || choice.index < 0 || choice.index >= static_cast<int>(texts.size()))
            return std::nullopt;
        return texts[static_cast<std::size_t>(choice.index)];
    };
    auto column = [&](const char* table, const char* name) { return columnTexts(*database, table, name); };
    // Called only after something was chosen. The cases below also clear marks only after the
    // choice, so cancelling a chooser keeps the current highlight.
    auto done = [this] {
        invalidateNetworkLayer();
        Redraw(true);
    };
    switch (commandId) {
    case c::highlightScheme:
        if (const auto code =
                chooseText(ChoiceDialog::Filtered, QStringLiteral("Выберите Расчетную схему для выделения"),
                           column("Расчетная схема", "kod_rs"))) {
            selectNodesWithLinks(*shown,
                                 [&](const model::ElementRecord& node) { return node.key.kod == *code; });
            done();
        }
        break;
    // Works in two steps: first the kind of object, then one of the names that the scheme database
    // holds for that kind.
    case c::highlightSystemObject: {
        std::string auxiliary = scheme->auxiliaryDatabasePath;
        if (auxiliary.empty())
            if (auto* frame = qobject_cast<MainFrame*>(window()))
                auxiliary = (frame->programFolder() / "Вспомогат.mdb").string();
        std::vector<std::string> kinds;
        // On an exception kinds stays empty and the chooser still opens, with no rows.
        try {
            dao::Database source;
            source.open(auxiliary, false, true, "");
            kinds = systemObjectKinds(source);
        } catch (const dao::DaoException&) {
            // An auxiliary database that does not open lists nothing.
        }
        const Choice kind = chooseItem(ChoiceDialog::ListOnly,
                                       QStringLiteral("Выберите Объект ситемы теплоснабжения"), qlist(kinds));
        if (kind.code != 1 || kind.index < 0)
            break;
        // Kinds are numbered from 1 while rows count from 0, so the first row asks for kind 1. The
        // order of the kinds list must therefore stay as systemObjectKinds gives it.
        const auto name = chooseText(ChoiceDialog::ListOnly, QStringLiteral("Выберите %1").arg(kind.text),
                                     schemesOfObjectKind(*database, kind.index + 1));
        if (!name)
            break;
        const SchemeCodeMap names = schemeNames(*database);
        // Nodes carry a scheme code, not a name, so each code is translated first. Schemes sharing
        // the chosen name are all selected; a node whose code has no entry is skipped.
        selectNodesWithLinks(*shown, [&](const model::ElementRecord& node) {
            const auto found = names.find(node.key.kod);
            return found != names.end() && found->second == *name;
        });
        done();
        break;
    }
    case c::highlightDistrict: {
        // Must come before schemeDistrict is read below, since the selection matches links against
        // that map.
        scheme->LoadSchemesAndSources();
        if (const auto district = chooseText(ChoiceDialog::Filtered,
                                             QStringLiteral("Выберите Район эксплуатации для выделения"),
                                             column("Район эксплуатации", "name_rn"))) {
            shown->ClearMarks();
            selectLinksInGroup(*shown, scheme->schemeDistrict, *district);
            done();
        }
        break;
    }
    case c::highlightSource: {
        scheme->LoadSchemesAndSources();
        if (const auto source = chooseText(ChoiceDialog::Filtered,
                                           QStringLiteral("Выберите Источник для выделения его участков"),
                                           column("Источник тепла", "kod_ist"))) {
            shown->ClearMarks();
            selectLinksInGroup(*shown, scheme->schemeSource, *source);
            done();
        }
        break;
    }
    case c::highlightTrunk:
        // Checked again here because this method does not consult highlightCommandEnabled, and
        // registryMaps_ is dereferenced below.
        if (!registryMaps_)
            break;
        if (const auto trunk =
                chooseText(ChoiceDialog::Filtered, QStringLiteral("Выберите Магистраль для выделения"),
                           column("Магистраль", "name_magistral"))) {
            shown->ClearMarks();
            selectLinksInGroup(*shown, registryMaps_->trunkLines(), *trunk);
            done();
        }
        break;
    case c::highlightDistribution:
        if (!registryMaps_)
            break;
        if (const auto net =
                chooseText(ChoiceDialog::Filtered, QStringLiteral("Выберите Распредсеть для выделения"),
                           column("Распределительная сеть", "name_raspred"))) {
            shown->ClearMarks();
            // Unlike a trunk line, a distribution network is matched by nodes, not by links.
            selectNodesInGroup(*shown, registryMaps_->distributionNetworks(), *net);
            done();
        }
        break;
    case c::highlightOwner:
        if (const auto owner = chooseText(ChoiceDialog::Filtered,
                                          QStringLiteral("Выберите Балансовую принадлежность для выделения"),
                                          column("Организация", "name"))) {
            selectOwnerSections(*shown, *database, *owner);
            done();
        }
        break;
    case c::saveDirection: {
        const std::optional<std::string> name =
            prompter().inputText("Введите название направления", "Название направления", "");
        if (!name)
            break;
        // An empty result is treated like "does not exist", so the question is asked only when the
        // name is known to be taken.
        const std::optional<bool> exists = model::directionExists(*database, *name);
        if (exists.value_or(false) &&
            prompter().messageBox(text::formatC("Направление %s уже существует\nУдалить его?", name->c_str()),
                                  "", prompt::Buttons::OkCancel, prompt::Icon::Question,
                                  prompt::Answer::Ok) != prompt::Answer::Ok)
            break;
        // Only the node keys are passed on, in the order of the path records.
        std::vector<model::NodeKey> nodes;
        for (const model::ElementRecord& record : shown->pathRecords)
            nodes.push_back(record.key);
        model::SaveDirection(*scheme, *name, nodes);
        break;
    }
    case c::chooseDirection: {
        const std::vector<std::string> names = directionNames(*database);
        if (names.empty()) {
            prompter().messageBox("Нет сохраненных направлений", "", prompt::Buttons::Ok,
                                  prompt::Icon::Information, prompt::Answer::Ok);
            break;
        }
        const Choice choice =
            chooseItem(ChoiceDialog::Delete, QStringLiteral("Выберите направление"), qlist(names));
        // The index is checked before the code because both deleting and selecting use the name at
        // that row.
        if (choice.index < 0 || choice.index >= static_cast<int>(names.size()))
            break;
        const std::string& name = names[static_cast<std::size_t>(choice.index)];
        // Code 157 is the chooser's delete answer. Deleting ends the command and leaves the marks
        // on the graph as they are.
        if (choice.code == 157) {
            if (prompter().messageBox(text::formatC("Удалить направление %s?", name.c_str()), "",
                                      prompt::Buttons::OkCancel, prompt::Icon::Question,
                                      prompt::Answer::Ok) == prompt::Answer::Ok)
                deleteDirection(*scheme, name);
            break;
        }
        if (choice.code != 1)
            break;
        // Reset first, so that no node of an earlier direction remains when selectDirection
        // returns null.
        tools().previousDirectionNode.reset();
        shown->ClearMarks();
        if (model::ElementRecord* last = selectDirection(*shown, directionNodes(*database, name)))
            tools().previousDirectionNode = last->key;
        done();
        break;
    }
    default:
        break;
    }
}

} // namespace pelta::app

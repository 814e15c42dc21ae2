/*
 * Opens, refreshes and closes the piezometric graph window of a scheme document. Opening first
 * makes sure the network has a direction, asking for two end nodes when there are no path records,
 * then reuses the window tagged with the document or creates one. A new window calls back through
 * a host object that serves its dialogs, its table windows and its jumps to the scheme view. The
 * area, the document and the views are held there by guarded pointers, because the window can
 * outlive them; the prompter is a plain reference and must outlive the window.
 */
#include "app/gui/frame/piezometercommand.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include <QFontDialog>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/selectiondialogs.h"
#include "exchange/gui/workbookviewer.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "view/piezo/gui/piezohost.h"
#include "view/piezo/gui/piezoview.h"
#include "view/piezo/gui/piezowindow.h"

namespace pelta::app {

namespace {

// The dynamic property that ties a graph view to its document. It is compared by address only, and
// both opening and closing find the window through it.
constexpr char kDocumentProperty[] = "piezoDocument";

// The text without the blanks around it.
std::string trimmed(const std::string& text) {
    // For "  12 " the first kept index is 2 and the last is 3, so two characters are copied. Text
    // of blanks alone gives an empty string, which also keeps npos out of the subtraction.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Asks for the ends of the direction and selects the path between them;
// false (the user told why, or cancelled) when there is none.
bool askDirection(model::CNetworkGraph& graph, const std::string& schemeCode, prompt::Prompter& prompter) {
    // Cancelling either question ends quietly. An empty answer is not a cancel: it goes on to the
    // lookup and is reported as a node not found.
    const std::optional<std::string> first =
        prompter.inputText("Начальный узел направления", "Пьезометр", "");
    if (!first)
        return false;
    const std::optional<std::string> last = prompter.inputText("Конечный узел направления", "Пьезометр", "");
    if (!last)
        return false;
    model::ElementRecord* a = directionNodeNamed(graph, schemeCode, *first);
    model::ElementRecord* b = directionNodeNamed(graph, schemeCode, *last);
    const auto tell = [&prompter](const std::string& text) {
        prompter.messageBox(text, "Пьезометр", prompt::Buttons::Ok, prompt::Icon::Warning,
                            prompt::Answer::Ok);
    };
    // When both names are unknown only the first one is reported.
    if (!a || !b) {
        tell("Узел " + (!a ? *first : *last) + " не найден");
        return false;
    }
    if (!piezo::selectDirection(graph, a->key, b->key)) {
        tell("Узлы " + *first + " и " + *last + " не связаны");
        return false;
    }
    return true;
}

// The graph's dialogs, its table windows and its way back to the scheme view.
class PiezoHostOfFrame : public piezo::PiezoHost {
public:
    // `askDirection` asks for a new direction and rebuilds the graph along it;
    // false when the scheme is gone.
    PiezoHostOfFrame(QMdiArea& area, prompt::Prompter& prompter, CPeltaView* owner,
                     std::function<bool()> askDirection)
        : area_(&area), prompter_(prompter), owner_(owner), askDirection_(std::move(askDirection)) {}

    prompt::Prompter& prompter() override { return prompter_; }

    // The index is filled in whatever way the dialog ends, so the caller must look at the end
    // first. The code 157 is this dialog's end for deleting; any other code besides Accepted
    // leaves the default end of the choice.
    piezo::SavedResultChoice chooseSavedResult(const std::vector<std::string>& names) override {
        ChoiceDialog dialog(area_, ChoiceDialog::Delete,
                            QStringLiteral("Выберите наименование результата расчета режима"));
        for (const std::string& name : names)
            dialog.addItem(QString::fromStdString(name));
        const int end = dialog.exec();
        piezo::SavedResultChoice choice;
        choice.index = dialog.chosenIndex();
        if (end == QDialog::Accepted)
            choice.end = piezo::SavedResultChoice::End::Chosen;
        else if (end == 157)
            choice.end = piezo::SavedResultChoice::End::Delete;
        return choice;
    }

    // The dialog works with integers, so the rows go through a separate vector. A cancelled dialog
    // therefore leaves the caller's array as it was.
    bool editInfoRows(std::array<bool, 5>& rows) override {
        std::vector<int> flags(rows.begin(), rows.end());
        DisplayedInfoDialog dialog(area_, DisplayedInfoDialog::PiezometricGraph, flags);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        for (std::size_t i = 0; i < rows.size() && i < flags.size(); ++i)
            rows[i] = flags[i] != 0;
        return true;
    }

    // The font dialog offers no colour, so the colour comes back as it was given.
    std::optional<std::pair<QFont, QColor>> chooseFont(const QFont& font, QColor colour) override {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, area_, QStringLiteral("Шрифт"));
        if (!ok)
            return std::nullopt;
        return std::make_pair(chosen, colour);
    }

    // The area wraps the widget in a subwindow and takes it over. Without WA_DeleteOnClose,
    // closing would only hide the subwindow and keep its contents alive.
    void showWindow(QWidget* window) override {
        if (!area_)
            return;
        QMdiSubWindow* sub = area_->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->resize(900, 400);
        sub->show();
        area_->setActiveSubWindow(sub);
    }

    // True means that the graph was rebuilt, even if the user cancelled the questions. The first
    // test guards against an empty function, whose call would throw.
    bool chooseDirection() override { return askDirection_ && askDirection_(); }

    // The nodes are looked up by key in the view's present graph, because the model may have been
    // replaced since the graph window was drawn.
    bool showSectionInScheme(const model::NodeKey& from, const model::NodeKey& to) override {
        if (!owner_ || !owner_->model() || !owner_->model()->graph)
            return false;
        model::CNetworkGraph& graph = *owner_->model()->graph;
        const model::ElementRecord* a = graph.FindNode(from);
        const model::ElementRecord* b = graph.FindNode(to);
        if (!a || !b)
            return false;
        // The scheme view may be the subwindow's own widget or lie deeper inside it, so both cases
        // are tested.
        if (area_)
            for (QMdiSubWindow* sub : area_->subWindowList())
                if (sub->widget() == owner_ || sub->isAncestorOf(owner_))
                    area_->setActiveSubWindow(sub);
        // The middle of the section is brought into sight: ends at x 100 and 300 give 200. If no
        // link joins the two nodes directly, the view still moves and the current object stays
        // unchanged.
        owner_->ensurePointVisible((a->position.x + b->position.x) / 2.0,
                                   (a->position.y + b->position.y) / 2.0);
        if (const model::LinkRef link = model::CNetworkGraph::findLink(a, b))
            static_cast<view::ToolHost&>(*owner_).setCurrentObject(nullptr, link.link);
        return true;
    }

    void showWorkbook(const std::string& path) override {
        exchange::showWrittenWorkbook(path, prompter_, "Пьезометрический график");
    }

private:
    void tell(const std::string& text) {
        prompter_.messageBox(text, "Пьезометрический график", prompt::Buttons::Ok, prompt::Icon::Warning,
                             prompt::Answer::Ok);
    }
    // Becomes null when the area is destroyed, hence the tests before its use.
    QPointer<QMdiArea> area_;
    prompt::Prompter& prompter_;
    QPointer<CPeltaView> owner_;
    std::function<bool()> askDirection_;
};

} // namespace

// Goes from the most exact reading to the loosest: the whole text as a name, then scheme code and
// node name, then the name in the active scheme, then a search through all schemes. The first hit
// wins, so the order decides which node an ambiguous text means.
model::ElementRecord* directionNodeNamed(model::CNetworkGraph& graph, const std::string& schemeCode,
                                         const std::string& typed) {
    const std::string text = trimmed(typed);
    if (text.empty())
        return nullptr;
    if (model::ElementRecord* node = graph.FindByName(text))
        return node;
    // Splits at the first space only: "12 A 7" is tried as code "12" and name "A 7". If that finds
    // nothing, the whole text is still tried as a name below.
    if (const std::size_t blank = text.find(' '); blank != std::string::npos)
        if (model::ElementRecord* node =
                graph.FindNodeByKeyText(text.substr(0, blank), trimmed(text.substr(blank + 1))))
            return node;
    // The name alone: the node of the active scheme, else the one node of that name.
    if (model::ElementRecord* node = graph.FindNodeByKeyText(schemeCode, text))
        return node;
    // The search accepts a name only if every node bearing it has the same scheme code. The same
    // name under codes 3 and 8 gives null, so the user must type the code too.
    model::ElementRecord* found = nullptr;
    for (auto& [key, node] : graph.nodes()) {
        if (key.uzel != text)
            continue;
        // Its supply and return nodes are one node to name.
        if (found && found->key.kod != key.kod)
            return nullptr;
        if (!found)
            found = &node;
    }
    // The pair is looked up again, so the answer does not depend on which of the matching nodes
    // the loop met first.
    return found ? graph.FindNodeByKeyText(found->key.kod, text) : nullptr;
}

void openPiezometer(QMdiArea& area, SchemeDocument& document, prompt::Prompter& prompter, CPeltaView* owner) {
    model::CSchemeModel* network = document.model();
    if (!network || !network->graph)
        return;
    // Path records already present are taken as the direction without a question.
    if (network->graph->pathRecords.empty() && !askDirection(*network->graph, network->schemeCode, prompter))
        return;
    // Set on every call and before either branch below, so the document hands out the present
    // model and graph, not those of an earlier opening.
    document.document().handedModel = network;
    document.document().handedGraph = network->graph;
    // Other kinds of window give a null cast and are skipped. A window found is rebuilt as well as
    // activated, since the direction may have changed since it was drawn.
    for (QMdiSubWindow* window : area.subWindowList())
        if (auto* view = qobject_cast<piezo::PiezoView*>(window->widget());
            view && view->property(kDocumentProperty).value<QObject*>() == &document) {
            area.setActiveSubWindow(window);
            view->BuildProfile();
            return;
        }
    // The callbacks below run long after this function returns. They ask the document for its
    // model each time, because a reload can replace the model that is current now.
    QPointer<SchemeDocument> source(&document);
    // The view is made after its host: the question reaches it through this pointer.
    auto shown = std::make_shared<QPointer<piezo::PiezoView>>();
    auto askAgain = [source, &prompter, shown] {
        model::CSchemeModel* current = source ? source->model() : nullptr;
        if (!current || !current->graph || !*shown)
            return false;
        // The answer is not used: after a cancel the profile is rebuilt from the path records the
        // graph holds.
        askDirection(*current->graph, current->schemeCode, prompter);
        (*shown)->BuildProfile();
        return true;
    };
    QMdiSubWindow* window = piezo::openPiezoWindow(
        area, [source] { return source ? source->model() : nullptr; },
        std::make_unique<PiezoHostOfFrame>(area, prompter, owner, askAgain), &profile::programProfile());
    // Until the shared pointer is filled with this view, the question callback returns false.
    auto* view = qobject_cast<piezo::PiezoView*>(window->widget());
    *shown = view;
    // Without this mark the next command would open a second window for the same document.
    view->setProperty(kDocumentProperty, QVariant::fromValue<QObject*>(&document));
    // A model read afresh replaces the old one; a document gone takes the graph with it.
    QObject::connect(&document, &SchemeDocument::networkLoaded, view, &piezo::PiezoView::ModelReplaced);
    QObject::connect(&document, &QObject::destroyed, window, &QMdiSubWindow::close);
}

// The window is deleted at once, not closed, because a close with WA_DeleteOnClose defers the
// deletion to the event loop. Callers about to reload the document need the view gone on return.
// Stopping at the first match is enough, as opening keeps to one window per document.
bool closePiezometer(QMdiArea& area, SchemeDocument& document) {
    for (QMdiSubWindow* window : area.subWindowList())
        if (auto* view = qobject_cast<piezo::PiezoView*>(window->widget());
            view && view->property(kDocumentProperty).value<QObject*>() == &document) {
            delete window;
            return true;
        }
    return false;
}

} // namespace pelta::app

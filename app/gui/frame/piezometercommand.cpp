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

constexpr char kDocumentProperty[] = "piezoDocument";

// A node of the graph named by its name, or by its code and name ("1 ТК1").
model::ElementRecord* nodeNamed(model::CNetworkGraph& graph, const std::string& text) {
    if (model::ElementRecord* node = graph.FindByName(text))
        return node;
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return nullptr;
    return graph.FindNodeByKeyText(text.substr(0, blank), text.substr(blank + 1));
}

// Asks for the ends of the direction and selects the path between them;
// false (the user told why, or cancelled) when there is none.
bool askDirection(model::CNetworkGraph& graph, prompt::Prompter& prompter) {
    const std::optional<std::string> first =
        prompter.inputText("Начальный узел направления", "Пьезометр", "");
    if (!first)
        return false;
    const std::optional<std::string> last = prompter.inputText("Конечный узел направления", "Пьезометр", "");
    if (!last)
        return false;
    model::ElementRecord* a = nodeNamed(graph, *first);
    model::ElementRecord* b = nodeNamed(graph, *last);
    const auto tell = [&prompter](const std::string& text) {
        prompter.messageBox(text, "Пьезометр", prompt::Buttons::Ok, prompt::Icon::Warning,
                            prompt::Answer::Ok);
    };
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

    bool editInfoRows(std::array<bool, 5>& rows) override {
        std::vector<int> flags(rows.begin(), rows.end());
        DisplayedInfoDialog dialog(area_, DisplayedInfoDialog::PiezometricGraph, flags);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        for (std::size_t i = 0; i < rows.size() && i < flags.size(); ++i)
            rows[i] = flags[i] != 0;
        return true;
    }

    std::optional<std::pair<QFont, QColor>> chooseFont(const QFont& font, QColor colour) override {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, area_, QStringLiteral("Шрифт"));
        if (!ok)
            return std::nullopt;
        return std::make_pair(chosen, colour);
    }

    void showWindow(QWidget* window) override {
        if (!area_)
            return;
        QMdiSubWindow* sub = area_->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->resize(900, 400);
        sub->show();
        area_->setActiveSubWindow(sub);
    }

    bool chooseDirection() override { return askDirection_ && askDirection_(); }

    bool showSectionInScheme(const model::NodeKey& from, const model::NodeKey& to) override {
        if (!owner_ || !owner_->model() || !owner_->model()->graph)
            return false;
        model::CNetworkGraph& graph = *owner_->model()->graph;
        const model::ElementRecord* a = graph.FindNode(from);
        const model::ElementRecord* b = graph.FindNode(to);
        if (!a || !b)
            return false;
        if (area_)
            for (QMdiSubWindow* sub : area_->subWindowList())
                if (sub->widget() == owner_ || sub->isAncestorOf(owner_))
                    area_->setActiveSubWindow(sub);
        owner_->ensurePointVisible((a->position.x + b->position.x) / 2.0,
                                   (a->position.y + b->position.y) / 2.0);
        if (const model::LinkRef link = model::CNetworkGraph::findLink(a, b))
            static_cast<view::ToolHost&>(*owner_).setCurrentObject(nullptr, link.link);
        return true;
    }

    void showWorkbook(const std::string& path) override {
        std::string why;
        if (!exchange::openWorkbookInExcel(path, why))
            tell("Книга записана в " + path + ", но не открывается: " + why);
    }

private:
    void tell(const std::string& text) {
        prompter_.messageBox(text, "Пьезометрический график", prompt::Buttons::Ok, prompt::Icon::Warning,
                             prompt::Answer::Ok);
    }
    QPointer<QMdiArea> area_;
    prompt::Prompter& prompter_;
    QPointer<CPeltaView> owner_;
    std::function<bool()> askDirection_;
};

} // namespace

void openPiezometer(QMdiArea& area, SchemeDocument& document, prompt::Prompter& prompter, CPeltaView* owner) {
    model::CSchemeModel* network = document.model();
    if (!network || !network->graph)
        return;
    if (network->graph->pathRecords.empty() && !askDirection(*network->graph, prompter))
        return;
    document.document().handedModel = network;
    document.document().handedGraph = network->graph;
    for (QMdiSubWindow* window : area.subWindowList())
        if (auto* view = qobject_cast<piezo::PiezoView*>(window->widget());
            view && view->property(kDocumentProperty).value<QObject*>() == &document) {
            area.setActiveSubWindow(window);
            view->BuildProfile();
            return;
        }
    QPointer<SchemeDocument> source(&document);
    // The view is made after its host: the question reaches it through this pointer.
    auto shown = std::make_shared<QPointer<piezo::PiezoView>>();
    auto askAgain = [source, &prompter, shown] {
        model::CSchemeModel* current = source ? source->model() : nullptr;
        if (!current || !current->graph || !*shown)
            return false;
        askDirection(*current->graph, prompter);
        (*shown)->BuildProfile();
        return true;
    };
    QMdiSubWindow* window = piezo::openPiezoWindow(
        area, [source] { return source ? source->model() : nullptr; },
        std::make_unique<PiezoHostOfFrame>(area, prompter, owner, askAgain), &profile::programProfile());
    auto* view = qobject_cast<piezo::PiezoView*>(window->widget());
    *shown = view;
    view->setProperty(kDocumentProperty, QVariant::fromValue<QObject*>(&document));
    // A model read afresh replaces the old one; a document gone takes the graph with it.
    QObject::connect(&document, &SchemeDocument::networkLoaded, view, &piezo::PiezoView::ModelReplaced);
    QObject::connect(&document, &QObject::destroyed, window, &QMdiSubWindow::close);
}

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

#include "app/gui/piezometercommand.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "app/gui/schemedocument.h"
#include "model/schememodel.h"
#include "platform/prompt/prompter.h"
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

} // namespace

void openPiezometer(QMdiArea& area, SchemeDocument& document, prompt::Prompter& prompter) {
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
    QMdiSubWindow* window =
        piezo::openPiezoWindow(area, [source] { return source ? source->model() : nullptr; });
    auto* view = qobject_cast<piezo::PiezoView*>(window->widget());
    view->setProperty(kDocumentProperty, QVariant::fromValue<QObject*>(&document));
    // A model read afresh replaces the old one; a document gone takes the graph with it.
    QObject::connect(&document, &SchemeDocument::networkLoaded, view, &piezo::PiezoView::ModelReplaced);
    QObject::connect(&document, &QObject::destroyed, window, &QMdiSubWindow::close);
}

} // namespace pelta::app

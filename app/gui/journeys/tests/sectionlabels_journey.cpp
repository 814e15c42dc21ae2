// What the scheme shows on its links after a run, chosen as a user chooses
// it in "Отображаемая информация...".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/gui/frame/mainframe.h"
#include "app/gui/journeys/journey.h"
#include "app/gui/schemeview/peltaview.h"
#include "model/networkgraph.h"
#include "view/core/recordingbackend.h"

namespace pelta::journey {
namespace {

// The texts the active scheme window draws, as it draws them on screen.
std::vector<std::string> drawnTexts(User& user) {
    return user.look([] {
        std::vector<std::string> texts;
        app::CPeltaView* view = activeSchemeViewOnScreen();
        if (!view)
            return texts;
        view::RecordingBackend drawn;
        view->DrawSchemeContents(drawn, nullptr);
        for (const view::RecordedPrimitive& p : drawn.primitives())
            if (p.kind == view::RecordedPrimitive::Kind::Text)
                texts.push_back(p.text);
        return texts;
    });
}

// Whether the scheme window shows a flow on some link: a run's results are loaded.
bool flowsShown() {
    app::CPeltaView* view = activeSchemeViewOnScreen();
    if (!view || !view->graph())
        return false;
    for (auto& [key, node] : view->graph()->nodes())
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.link->supplyData.flow != 0)
                return true;
    return false;
}

// The head of each line of a link's box: a letter and "=".
bool isBoxHead(const std::string& text) {
    return text.size() == 2 && text[1] == '=';
}

// After the planned run, "Расходы" alone in the list: every box on screen
// starts with the flow, "q=", and shows nothing else.
TEST(SectionLabelsJourney, FlowsAloneChosenTheBoxesShowTheFlows) {
    run([](User& user) {
        const SchemeCheck scheme(user.scheme());
        user.startPelta();
        user.menu({"Расчет", "Плановый"});
        user.waitForWindow("Установки расчета планового режима");
        user.press("Расчет");
        user.waitUntil("the run's flows on the scheme", flowsShown, std::chrono::seconds(240));
        user.waitForMainWindow();
        const SchemePoint middle = scheme.linkMiddle(scheme.row("Участок теплопровода", "nomer", 426));
        user.wheelScheme(middle, 8);

        user.menu({"Схема", "Отображаемая информация"});
        user.waitForWindow("Отображаемая информация");
        for (const QString& item : user.listItems())
            if (user.listItemChecked(item) != (item == "Расходы")) {
                user.clickListItem(item);
                user.key(Qt::Key_Space);
            }
        for (const QString& item : user.listItems())
            EXPECT_EQ(user.listItemChecked(item), item == "Расходы") << item.toStdString();
        user.press("OK");
        user.waitForMainWindow();
        user.grab("section-labels-flows");

        int flows = 0;
        for (const std::string& text : drawnTexts(user))
            if (isBoxHead(text)) {
                EXPECT_EQ(text, "q=");
                flows += text == "q=";
            }
        EXPECT_GT(flows, 0) << "no box on screen shows a flow";
    });
}

} // namespace
} // namespace pelta::journey

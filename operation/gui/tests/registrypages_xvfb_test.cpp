/*
 * Drives the registry pages and sheets as live widgets over a fixture database and graph, then
 * checks them by pixel colours, list counts and tree text. A page reaches the graph through the
 * view its lambda returns, and SchemePicture paints the selected flags of that same graph, so a
 * red pixel shows that a choice on the page arrived there. Each test saves its picture before
 * sampling colours, which leaves it on disk when a colour check fails. Fixture, registry and view
 * are declared ahead of the windows, because the child widgets refer to them until the windows are
 * destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QPainter>

#include "fakeregistryview.h"
#include "operation/gui/distributionnetworkspage.h"
#include "operation/gui/ptssheets.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"
#include "registryfixture.h"
#include <QTreeWidget>

namespace pelta::operation {
namespace {

// The fixture's scheme drawn plainly: links and nodes, the selected ones red.
class SchemePicture : public QWidget {
public:
    // The size must hold the mapping used in paintEvent: y = 0 lands on row 300 and the largest x
    // used here, 110, on column 295.
    explicit SchemePicture(const model::CNetworkGraph& graph) : graph_(graph) { setMinimumSize(320, 320); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        auto at = [](const model::ElementRecord& node) {
            // Scheme y grows upwards and widget y downwards, hence the subtraction: the point (15,
            // 10) is drawn at (57.5, 275). The pixel lambdas in the tests repeat this formula and
            // must change with it.
            return QPointF(20 + node.position.x * 2.5, 300 - node.position.y * 2.5);
        };
        for (const auto& [key, node] : graph_.nodes())
            for (model::LinkRef ref : model::linksOf(&node))
                if (ref.end == 0) {
                    painter.setPen(
                        QPen(ref.link->selected ? Qt::red : Qt::darkGray, ref.link->selected ? 4 : 2));
                    painter.drawLine(at(*ref.link->end[0]), at(*ref.link->end[1]));
                }
        // Nodes come in a second pass so that their circles cover the ends of the lines.
        for (const auto& [key, node] : graph_.nodes()) {
            // Nodes at the origin would pile their circles and labels on one spot, (20, 300).
            if (node.position.x == 0 && node.position.y == 0)
                continue;
            painter.setPen(Qt::black);
            painter.setBrush(node.selected ? Qt::red : Qt::lightGray);
            painter.drawEllipse(at(node), 5, 5);
            painter.drawText(at(node) + QPointF(-12, -10), QString::fromStdString(key.uzel));
        }
    }

private:
    // Read afresh at each paint, so a selection made after construction shows at the next grab.
    // The graph must outlive the widget.
    const model::CNetworkGraph& graph_;
};

// Widgets need an existing QApplication, so each test calls this first.
QApplication& app() {
    return testing::application();
}

TEST(RegistryPagesPicture, TrunkLineChosenAndSelectedOnTheScheme) {
    app();
    testing::RegistryFixture fixture;
    NetworkRegistry registry(fixture.psPath());
    testing::FakeRegistryView view(&fixture.graph);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* page = new CTrunkLinesPage(registry, [&view] { return &view; });
    auto* scheme = new SchemePicture(fixture.graph);
    page->setMinimumSize(260, 420);
    layout->addWidget(page);
    layout->addWidget(scheme);
    window.show();
    // The row change runs the page's own handler, which shows the line and redraws the view.
    page->lineList()->setCurrentRow(0);
    QApplication::processEvents();
    const QImage picture = window.grab().toImage();
    const QString folder = QStringLiteral(PICTURE_DIR);
    QDir().mkpath(folder);
    ASSERT_TRUE(picture.save(folder + "/registry_trunk_lines.png"));

    // The chosen line is selected on the scheme: red between УТ-1 and УТ-3, grey beyond.
    const QImage drawn = scheme->grab().toImage();
    auto pixel = [&](double x, double y) { return drawn.pixelColor(int(20 + x * 2.5), int(300 - y * 2.5)); };
    // Column 57, row 275: on the link itself, away from the node circles, whose colour would
    // mislead the check.
    EXPECT_EQ(pixel(15, 10), QColor(Qt::red));
    EXPECT_EQ(pixel(45, 10), QColor(Qt::darkGray));
    EXPECT_EQ(page->keyList()->count(), 8);

    // The sections page with a section of the first head chosen.
    QWidget sectionsWindow;
    auto* sectionsLayout = new QHBoxLayout(&sectionsWindow);
    auto* sections = new CTrunkSectionsPage(registry, [&view] { return &view; });
    sections->setMinimumSize(260, 420);
    sectionsLayout->addWidget(sections);
    sectionsLayout->addWidget(new SchemePicture(fixture.graph));
    sectionsWindow.show();
    // The tree fills one level per click, so the root and the head must be clicked before a
    // section exists to be chosen.
    sections->OnItemClicked(sections->root());
    sections->OnItemClicked(sections->root()->child(0));
    sections->OnItemClicked(sections->root()->child(0)->child(0));
    QApplication::processEvents();
    ASSERT_TRUE(sectionsWindow.grab().toImage().save(folder + "/registry_trunk_sections.png"));
    EXPECT_EQ(sections->definingList()->count(), 2);
}

TEST(RegistryPagesPicture, BothSheetsWithADistributionNetworkChosenAndSelected) {
    app();
    testing::RegistryFixture fixture;
    // Network 1 "РС-1" joins УТ-12(5) and ends at КОН:
    //   УТ-12(5) — 12)К1 — 12)К10 — КОН — 12)К3,  12)К4 off 12)К1
    model::CNetworkGraph& g = fixture.graph;
    auto add = [&](const char* uzel, double x, double y, const char* name, int kind) {
        return testing::addNode(g, "5", uzel, x, y, name, kind);
    };
    model::ElementRecord* connection = add("УТ-12", 10, 60, "УТ-12(5)", 4);
    model::ElementRecord* k1 = add("12)К1", 35, 60, "12)К1", 4);
    model::ElementRecord* k10 = add("12)К10", 60, 60, "12)К10", 8);
    model::ElementRecord* end = add("КОН", 85, 60, "", -1);
    model::ElementRecord* beyond = add("12)К3", 110, 60, "12)К3", 4);
    model::ElementRecord* branch = add("12)К4", 35, 80, "12)К4", 6);
    // Only the first pair names its type; the braced ones after it take the type deduced from it.
    for (auto [a, b] : {std::pair{connection, k1}, {k1, k10}, {k10, end}, {end, beyond}, {k1, branch}})
        g.GetOrAddLink(a, b, {}, true);
    // Has to precede the registry and the sheets, so that they read a network ending at КОН.
    fixture.execute("UPDATE [Участки РС] SET kod2='5', uzel2='КОН' WHERE [Код]=1");
    NetworkRegistry registry(fixture.psPath());
    testing::FakeRegistryView view(&fixture.graph);

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* docked = new CPtsSheet(registry, [&view] { return &view; }, {}, {});
    auto* floating = new CPtsSheet2(registry, [&view] { return &view; });
    auto* scheme = new SchemePicture(fixture.graph);
    // The two sheets are of different classes; the casts give the list one element type.
    for (QWidget* sheet : {static_cast<QWidget*>(docked), static_cast<QWidget*>(floating)}) {
        sheet->setMinimumSize(280, 420);
        layout->addWidget(sheet);
    }
    layout->addWidget(scheme);
    window.show();
    docked->setCurrentIndex(2);
    floating->ShowPage(2);
    CDistribNetsPage* page = floating->distributionNetworks();
    page->OnItemClicked(page->root());
    QTreeWidgetItem* head = page->root()->child(0);
    ASSERT_NE(head, nullptr);
    page->OnItemClicked(head);
    ASSERT_GT(head->childCount(), 0);
    page->OnItemClicked(head->child(0));
    // Nothing is clicked in the docked tree: it has to arrive at РС-1 from a node in the middle of
    // the network.
    docked->distributionNetworks()->HighlightNetwork(k10);
    QApplication::processEvents();
    const QString folder = QStringLiteral(PICTURE_DIR);
    QDir().mkpath(folder);
    ASSERT_TRUE(window.grab().toImage().save(folder + "/registry_distribution_networks.png"));

    // The network is red from its connection node to its end, grey beyond.
    const QImage drawn = scheme->grab().toImage();
    auto pixel = [&](double x, double y) { return drawn.pixelColor(int(20 + x * 2.5), int(300 - y * 2.5)); };
    // Column 75 lies between the circles at 45 and 107; column 262 below lies between КОН at 232
    // and 12)К3 at 295.
    EXPECT_EQ(pixel(22, 60), QColor(Qt::red));
    EXPECT_EQ(pixel(97, 60), QColor(Qt::darkGray));
    EXPECT_EQ(page->nodeList()->count(), 5);
    EXPECT_EQ(docked->distributionNetworks()->tree()->currentItem()->text(0), "РС-1");
}

} // namespace
} // namespace pelta::operation

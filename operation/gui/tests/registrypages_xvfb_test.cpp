#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QPainter>

#include "fakeregistryview.h"
#include "operation/gui/trunklinespage.h"
#include "operation/gui/trunksectionspage.h"
#include "registryfixture.h"
#include <QTreeWidget>

namespace pelta::operation {
namespace {

// The fixture's scheme drawn plainly: links and nodes, the selected ones red.
class SchemePicture : public QWidget {
public:
    explicit SchemePicture(const model::CNetworkGraph& graph) : graph_(graph) { setMinimumSize(320, 320); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        auto at = [](const model::ElementRecord& node) {
            return QPointF(20 + node.position.x * 2.5, 300 - node.position.y * 2.5);
        };
        for (const auto& [key, node] : graph_.nodes())
            for (model::LinkRef ref : model::linksOf(&node))
                if (ref.end == 0) {
                    painter.setPen(
                        QPen(ref.link->selected ? Qt::red : Qt::darkGray, ref.link->selected ? 4 : 2));
                    painter.drawLine(at(*ref.link->end[0]), at(*ref.link->end[1]));
                }
        for (const auto& [key, node] : graph_.nodes()) {
            if (node.position.x == 0 && node.position.y == 0)
                continue;
            painter.setPen(Qt::black);
            painter.setBrush(node.selected ? Qt::red : Qt::lightGray);
            painter.drawEllipse(at(node), 5, 5);
            painter.drawText(at(node) + QPointF(-12, -10), QString::fromStdString(key.uzel));
        }
    }

private:
    const model::CNetworkGraph& graph_;
};

TEST(RegistryPagesPicture, TrunkLineChosenAndSelectedOnTheScheme) {
    static int argc = 1;
    static char name[] = "registrypages_xvfb_test";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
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
    page->lineList()->setCurrentRow(0);
    QApplication::processEvents();
    const QImage picture = window.grab().toImage();
    const QString folder = QStringLiteral(PICTURE_DIR);
    QDir().mkpath(folder);
    ASSERT_TRUE(picture.save(folder + "/registry_trunk_lines.png"));

    // The chosen line is selected on the scheme: red between УТ-1 and УТ-3, grey beyond.
    const QImage drawn = scheme->grab().toImage();
    auto pixel = [&](double x, double y) { return drawn.pixelColor(int(20 + x * 2.5), int(300 - y * 2.5)); };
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
    sections->OnItemClicked(sections->root());
    sections->OnItemClicked(sections->root()->child(0));
    sections->OnItemClicked(sections->root()->child(0)->child(0));
    QApplication::processEvents();
    ASSERT_TRUE(sectionsWindow.grab().toImage().save(folder + "/registry_trunk_sections.png"));
    EXPECT_EQ(sections->definingList()->count(), 2);
}

} // namespace
} // namespace pelta::operation

// The element window of the dialog library opened by a double click on the
// scheme view of the demo network, grabbed with the window behind it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/elementwindowhost.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/tests/guifixture.h"
#include "app/program/dialoglibrary.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/pagedialog.h"
#include "model/networkgraph.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/fs/folders.h"
#include "testsupport/processrun.h"
#include "testsupport/programfolder.h"

namespace pelta::app {
namespace {

// A program folder of the test's own: copies of the program's databases
// (tests running beside this one open the shipped ones too), the rest linked.
std::filesystem::path ownProgramFolder(const std::filesystem::path& under) {
    return pelta::testing::makeProgramFolder(
        PELTA_PROGRAM_DIR, under / "program", [](const std::filesystem::path& p) {
            return std::filesystem::is_regular_file(p) && p.extension() == ".mdb"
                       ? pelta::testing::ProgramEntry::Copy
                       : pelta::testing::ProgramEntry::Link;
        });
}

// The first node of `nodeClass` (0 a plain node, 1 a consumer) on the supply
// network that a click at its place finds; null when there is none.
const model::ElementRecord* nodeUnderItsPoint(CPeltaView& view, int nodeClass) {
    for (auto& [key, candidate] : view.graph()->nodes())
        if (candidate.nodeClass == nodeClass && candidate.supplyRow > 0 &&
            view.tools().FindObjectAt(candidate.position).node == &candidate)
            return &candidate;
    return nullptr;
}

// The real dialog library loaded as pelta loads it, over a copy of the demo
// network shown in a main window.
class ElementWindowFromTheView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.load(std::filesystem::path(PELTA_PROGRAM_DIR) / "libStrova.so"))
            << library.errorString().toStdString();
        installElementWindowHost(makeElementWindowHost(library, ownProgramFolder(fixture.folder()).string()));
        // A message box nobody answers would hold the test for ever: it
        // fails the test with its text instead.
        QObject::connect(&messageGuard, &QTimer::timeout, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
                    ADD_FAILURE() << "message: " << box->text().toStdString();
                    box->done(QMessageBox::Ok);
                }
        });
        messageGuard.start(250);
        // Without the town's map: a double click would offer its objects too.
        demo = fixture.demoWithoutItsMap().string();
        frame = fixture.makeFrame();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
        frame->resize(1100, 800);
        frame->show();
        testing::settle();
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { installElementWindowHost(nullptr); }

    testing::GuiFixture fixture;
    QTimer messageGuard;
    DialogLibrary library;
    std::string demo;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
};

TEST_F(ElementWindowFromTheView, ADoubleClickOnANodeOpensItsWindowOverTheScheme) {
    if (auto* sub = frame->mdiArea()->currentSubWindow())
        sub->showMaximized();
    testing::settle();

    // A consumer under the pointer.
    const model::ElementRecord* node = nodeUnderItsPoint(*view, 1);
    ASSERT_NE(node, nullptr);
    const view::Pixel at = view->transform().WorldToClient(node->position.x, node->position.y);

    QString windowClass;
    QImage picture;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A message box is the guard's.
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || qobject_cast<QMessageBox*>(modal) != nullptr || !picture.isNull())
            return;
        poll.stop();
        QTimer::singleShot(600, modal, [&, modal] {
            windowClass = modal->property("windowClass").toString();
            // The main window with the element window over it, as on the screen.
            picture = frame->grab().toImage();
            QPainter painter(&picture);
            painter.drawImage(modal->frameGeometry().topLeft() - frame->geometry().topLeft(),
                              modal->grab().toImage());
            painter.end();
            modal->done(2);
        });
    });
    poll.start(50);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at.x, at.y),
                      view->viewport()->mapToGlobal(QPointF(at.x, at.y)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &twice);
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(windowClass.isEmpty());
    std::filesystem::create_directories(PICTURE_DIR);
    EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/pelta-element-window.png")));
    EXPECT_GT(testing::distinctColours(picture), 8);
}

// Every row of "Узел" as one text.
std::string nodeRows(const std::string& path) {
    dao::Database db;
    db.open(path);
    dao::Recordset rows(db);
    rows.open("SELECT * FROM [Узел] ORDER BY [nomer]", dao::RecordsetType::Snapshot);
    std::string text;
    for (; !rows.isEOF(); rows.moveNext()) {
        for (int i = 0; i < rows.fieldCount(); ++i)
            text += (rows.value(i).isNullish() ? std::string("null") : rows.value(i).toText()) + "|";
        text += "\n";
    }
    return text;
}

bool isPage(const QWidget* widget) {
    for (const QMetaObject* meta = widget->metaObject(); meta; meta = meta->superClass())
        if (qstrcmp(meta->className(), dialogs::CPageDialog::staticMetaObject.className()) == 0)
            return true;
    return false;
}

double elevation(const std::string& path, int key) {
    dao::Database db;
    db.open(path);
    dao::Recordset rows(db);
    rows.open("SELECT [geodz] FROM [Узел] WHERE [nomer]=?", dao::Params{key}, dao::RecordsetType::Snapshot);
    return rows.isEOF() ? -1 : rows.value(0).toDouble();
}

// The real library's window of a node, opened by a double click: an elevation
// typed in and OK writes it; typed in and cancelled, the table stays as it was;
// either way the view finds the node again at its place.
TEST_F(ElementWindowFromTheView, AnEditedValueIsWrittenOnOkAndNothingOnCancel) {
    const model::ElementRecord* node = nodeUnderItsPoint(*view, 0);
    ASSERT_NE(node, nullptr);
    const dbaccess::MapPoint place = node->position;
    const int row = node->supplyRow;

    // Types `value` into the elevation's cell of the window's page, then presses `button`.
    auto editAndPress = [&](const std::string& value, const QString& button) {
        bool typed = false, pressed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal || qobject_cast<QMessageBox*>(modal) != nullptr)
                return;
            poll.stop();
            // The library keeps its own copy of the page classes: found by class name.
            for (QWidget* widget : modal->findChildren<QWidget*>()) {
                if (!isPage(widget))
                    continue;
                auto* page = static_cast<dialogs::CPageDialog*>(widget);
                dialogs::CEditGrid* grid = page->grid();
                const int at = grid ? grid->FindFieldRow("geodz", page->valueColumn()) : -1;
                if (at <= 0)
                    continue;
                grid->setCurrentCell(at - 1, page->valueColumn());
                grid->CommitEditorText(value, "");
                typed = true;
                break;
            }
            for (auto* push : modal->findChildren<QPushButton*>())
                if (push->text() == button && push->isVisible()) {
                    push->click();
                    pressed = true;
                    break;
                }
            if (!pressed)
                modal->done(2);
        });
        poll.start(50);
        const view::Pixel at = view->transform().WorldToClient(place.x, place.y);
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at.x, at.y),
                          view->viewport()->mapToGlobal(QPointF(at.x, at.y)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &twice);
        EXPECT_TRUE(typed);
        EXPECT_TRUE(pressed);
    };

    editAndPress("123.25", QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(elevation(demo, row), 123.25);
    ASSERT_NE(view->tools().FindObjectAt(place).node, nullptr);
    EXPECT_EQ(view->tools().FindObjectAt(place).node->supplyRow, row);

    const std::string before = nodeRows(demo);
    editAndPress("77", QStringLiteral("Отмена"));
    EXPECT_EQ(nodeRows(demo), before);
    ASSERT_NE(view->tools().FindObjectAt(place).node, nullptr);
}

// A copy of the demo after the engine's throttling run and regime at the
// design temperature, as an engineer takes a new network.
std::string calculatedDemo(testing::GuiFixture& fixture) {
    const std::string path = fixture.copyOfBuilt("demo.mdb").string();
    const std::string trelk = std::string(PELTA_PROGRAM_DIR) + "/trelk";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path, "-Tn", "-32", "-dross", "-dross_yes"},
          std::vector<std::string>{path, "-Tn", "-32"}}) {
        const pelta::testing::ProcessResult run = pelta::testing::runProcess(trelk, args);
        EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 2) << run.output;
    }
    return path;
}

// The real library over a calculated copy of the demo shown in a main window.
class CalculatedDemoWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.load(std::filesystem::path(PELTA_PROGRAM_DIR) / "libStrova.so"))
            << library.errorString().toStdString();
        auto made = makeElementWindowHost(library, ownProgramFolder(fixture.folder()).string());
        host = made.get();
        installElementWindowHost(std::move(made));
        // pelta finds the shipped substation schemes beside itself; this test
        // program runs elsewhere, so they go into its user data folder.
        std::filesystem::copy(std::filesystem::path(PELTA_PROGRAM_DIR) / "Схемы",
                              fs::makeUserDataFolder("Strova") / "Схемы",
                              std::filesystem::copy_options::recursive);
        demo = calculatedDemo(fixture);
        frame = fixture.makeFrame();
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
        frame->resize(1100, 800);
        frame->show();
        if (auto* sub = frame->mdiArea()->currentSubWindow())
            sub->showMaximized();
        testing::settle();
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { installElementWindowHost(nullptr); }

    // Runs `inside` on the first modal window that opens while `open` runs;
    // the map's objects at a clicked point, offered after it, are declined.
    void withModal(const std::function<void()>& open, const std::function<void(QDialog&)>& inside) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal)
                return;
            if (seen) {
                if (QString::fromLatin1(modal->metaObject()->className()).contains("ObjectPickDialog"))
                    modal->reject();
                return;
            }
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ADD_FAILURE() << "message: " << box->text().toStdString();
                box->done(QMessageBox::Ok);
                return;
            }
            seen = true;
            QTimer::singleShot(800, modal, [&inside, modal] {
                inside(*modal);
                if (modal->isVisible())
                    modal->done(2);
            });
        });
        poll.start(50);
        open();
        poll.stop();
        EXPECT_TRUE(seen);
    }

    testing::GuiFixture fixture;
    DialogLibrary library;
    ElementWindowHost* host = nullptr;
    std::string demo;
    std::unique_ptr<MainFrame> frame;
    CPeltaView* view = nullptr;
};

// Pixels of the drawing in the flow colours of the scheme (hot red, cold blue).
std::pair<int, int> flowPixels(const QImage& image) {
    int hot = 0, cold = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            hot += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            cold += c.blue() > 150 && c.red() < 90 && c.green() < 90;
        }
    return {hot, cold};
}

// A double click on a real consumer: its window shows the substation with
// the water flowing through its pipes (hot on the supply, cold on the
// return), and the page of calculated equipment lists the instruments of
// its inlet, filled from the run.
TEST_F(CalculatedDemoWindows, AConsumersSubstationShowsTheFlowAndItsCalculatedInstruments) {
    const model::ElementRecord* node = nodeUnderItsPoint(*view, 1);
    ASSERT_NE(node, nullptr);
    const view::Pixel at = view->transform().WorldToClient(node->position.x, node->position.y);
    int hot = 0, cold = 0, instruments = 0;
    bool flowShown = false;
    withModal(
        [&] {
            QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at.x, at.y),
                              view->viewport()->mapToGlobal(QPointF(at.x, at.y)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &twice);
        },
        [&](QDialog& window) {
            auto* flow = window.findChild<QCheckBox*>(QStringLiteral("ctl146"));
            flowShown = flow && flow->isChecked();
            auto* tabs = window.findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            int calculated = -1;
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->objectName() == QStringLiteral("CCalcEnv_REPOTREB"))
                    calculated = i;
            ASSERT_GE(calculated, 0);
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(calculated).center());
            QTest::qWait(500);
            QWidget* page = tabs->widget(calculated);
            for (auto* list : page->findChildren<QListWidget*>())
                for (int i = 0; i < list->count(); ++i) {
                    const QString text = list->item(i)->text();
                    instruments += text.startsWith(QStringLiteral("Манометр")) ||
                                   text.startsWith(QStringLiteral("Термометр")) ||
                                   text.startsWith(QStringLiteral("Расходомер"));
                }
            auto* drawing = window.findChild<QOpenGLWidget*>(QStringLiteral("Hi"));
            ASSERT_NE(drawing, nullptr);
            QTest::qWait(300);
            const QImage scheme = drawing->grabFramebuffer();
            std::tie(hot, cold) = flowPixels(scheme);
            std::filesystem::create_directories(PICTURE_DIR);
            QImage picture = window.grab().toImage();
            QPainter painter(&picture);
            painter.drawImage(drawing->mapTo(&window, QPoint(0, 0)), scheme);
            painter.end();
            EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/demo-consumer-substation.png")));
        });
    EXPECT_TRUE(flowShown);
    EXPECT_GT(hot, 300) << "the supply pipes carry hot water";
    EXPECT_GT(cold, 300) << "the return pipes carry cold water";
    EXPECT_GE(instruments, 5) << "the inlet's manometers, thermometers and flowmeter";
}

} // namespace
} // namespace pelta::app

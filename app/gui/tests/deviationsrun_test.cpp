// Command 14084 on a copy of the demo with the demo's archive: one moment,
// imported into TAG and run through trelk with -time; and a whole day, from
// 20:00 over midnight and every hour boundary to 19:00 of the next day.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>

#include "app/gui/dialogs/momentdialog.h"
#include "app/gui/schemeview/measuredobjectwindow.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/runs/calcsettingsdialogs.h"
#include "app/runs/protocolbar.h"
#include "app/shell/commandtable.h"
#include "guifixture.h"
#include "model/networkgraph.h"
#include "model/peltadoc.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace pelta::app {
namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DeviationsRun, AnArchiveThatDoesNotOpenEndsTheCommandWithItsReason) {
    testing::GuiFixture fixture;
    fixture.profile().writeString("Settings", "server", PELTA_PROGRAM_DIR);
    fixture.profile().writeString("Settings", "project", "no-such-archive.db");
    auto frame = fixture.makeFrame();
    const std::string scheme = fixture.copyOfBuilt("demo.mdb").string();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(scheme)));
    const std::string before = bytesOf(scheme);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<DeviationSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTimer::singleShot(0, [] {
            QWidget* timeDialog = QApplication::activeModalWidget();
            ASSERT_NE(timeDialog, nullptr);
            qobject_cast<QDialog*>(timeDialog)->accept();
        });
        qobject_cast<QPushButton*>(dialog->control(1340))->click();
    });
    // One message naming the archive, no question per tag, no run.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "no-such-archive.db");
    frame->action(command::deviationsRun)->trigger();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
    EXPECT_TRUE(frame->lastRunRequest().arguments.isEmpty());
    EXPECT_EQ(bytesOf(scheme), before);
}

TEST(DeviationsRun, AMomentIsImportedAndRunWithItsTime) {
    testing::GuiFixture fixture;
    fixture.profile().writeString("Settings", "server", PELTA_PROGRAM_DIR);
    fixture.profile().writeString("Settings", "project", "demo-archive.db");
    auto frame = fixture.makeFrame();
    const QString scheme = QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string());
    ASSERT_TRUE(frame->openDocument(scheme));
    QAction* command = frame->action(command::deviationsRun);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    bool asked = false;
    QTimer::singleShot(0, [&asked] {
        auto* dialog = qobject_cast<DeviationSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // "Расчет на текущий момент", then the moment 2025-01-15 3:00.
        QTimer::singleShot(0, [&asked] {
            auto* timeDialog = qobject_cast<CEnterTimeDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(timeDialog, nullptr);
            EXPECT_EQ(timeDialog->windowTitle(), QStringLiteral("Ввести время"));
            // The date from its picker, the time of day from the other.
            timeDialog->datePicker()->setDate(QDate(2025, 1, 15));
            timeDialog->timePicker()->setTime(QTime(3, 0, 0));
            asked = true;
            timeDialog->accept();
            EXPECT_EQ(timeDialog->moment(), QDateTime(QDate(2025, 1, 15), QTime(3, 0)));
        });
        qobject_cast<QPushButton*>(dialog->control(1340))->click();
    });
    command->trigger();
    ASSERT_TRUE(asked);
    const RunRequest& request = frame->lastRunRequest();
    const QStringList& a = request.arguments;
    const qsizetype time = a.indexOf(QStringLiteral("-time"));
    ASSERT_GE(time, 0) << a.join(' ').toStdString();
    EXPECT_EQ(a.at(time + 1), QStringLiteral("2025-01-15 3:00:00"));
    // The demo archive's outdoor curve: -20 - 4 cos(0) at 03:00.
    EXPECT_EQ(a.at(a.indexOf(QStringLiteral("-Tn")) + 1), QStringLiteral("-24"));
    for (int i = 0; i < 600 && frame->protocolView()->isRunning(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    QApplication::processEvents();
    ASSERT_FALSE(frame->protocolView()->isRunning());
    EXPECT_TRUE(frame->protocolView()->text().contains(QStringLiteral("Обрабатывается файл")))
        << frame->protocolView()->text().toStdString();

    // TAG holds one row per measured tag at that moment, each with a value.
    dao::Database db;
    db.open(scheme.toStdString());
    dao::Recordset rs(db);
    rs.open("SELECT [tag], [value], [hour] FROM [TAG]", dao::RecordsetType::Snapshot);
    int rows = 0;
    for (; !rs.isEOF(); rs.moveNext()) {
        ++rows;
        EXPECT_TRUE(rs.value(1).isNumeric()) << rs.value(0).toText();
        EXPECT_EQ(rs.value(2).toLong(), 3);
    }
    EXPECT_GT(rows, 0);

    // trelk put the imported values of its moment into the measured objects
    // and compared them: the supply pressure of ИСТ1 is the archived one.
    dao::Recordset tag(db);
    tag.open("SELECT [value] FROM [TAG] WHERE [tag] = 'ИСТ1.P1'", dao::RecordsetType::Snapshot);
    ASSERT_FALSE(tag.isEOF());
    dao::Recordset object(db);
    object.open("SELECT [pP_fakt] FROM [Объекты с измеряемыми параметрами] WHERE [pP_fakt_tag] = 'ИСТ1.P1'",
                dao::RecordsetType::Snapshot);
    ASSERT_FALSE(object.isEOF());
    EXPECT_NEAR(object.value(0).toDouble(), tag.value(0).toDouble(),
                1e-5 * std::abs(tag.value(0).toDouble()));
    dao::Recordset compared(db);
    compared.open("SELECT COUNT(*) FROM [RASPAR_OUT]", dao::RecordsetType::Snapshot);
    EXPECT_GT(compared.value(0).toLong(), 0);
}

// The demo archive's outdoor curve at a local hour, as archivegen writes it
// ("%.2f"): -20 - 4 cos(2π (h - 3) / 24).
double archivedOutdoor(int hour) {
    return std::round((-20.0 - 4.0 * std::cos(2.0 * std::numbers::pi * (hour - 3) / 24.0)) * 100) / 100;
}

// The day of 15 January 2025 from the dialog: its 24 outdoor temperatures
// fetched from the archive (every hour, 10:00 to 19:00 too), then the series
// run: TAG holds every measured tag at every hour from 20:00 to 19:00 of the
// next day, each with its value, made as the template has TAG, so the scheme
// still passes "Целостность"; and trelk compared each hour.
TEST(DeviationsRun, ADayOverEveryHourBoundaryFillsTagAndKeepsTheScheme) {
    testing::GuiFixture fixture;
    fixture.profile().writeString("Settings", "server", PELTA_PROGRAM_DIR);
    fixture.profile().writeString("Settings", "project", "demo-archive.db");
    auto frame = fixture.makeFrame();
    const QString scheme = QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string());
    ASSERT_TRUE(frame->openDocument(scheme));
    std::vector<double> fetched;
    QTimer::singleShot(0, [&fetched] {
        auto* dialog = qobject_cast<DeviationSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        qobject_cast<QDateEdit*>(dialog->control(1320))->setDate(QDate(2025, 1, 15));
        qobject_cast<QPushButton*>(dialog->control(1293))->click();
        for (int row = 0; row < 24; ++row)
            fetched.push_back(dialog->grid()->item(row, 0)->text().toDouble());
        qobject_cast<QPushButton*>(dialog->control(1))->click();
    });
    frame->action(command::deviationsRun)->trigger();
    ASSERT_EQ(fetched.size(), 24u);
    for (int row = 0; row < 24; ++row)
        EXPECT_NEAR(fetched[static_cast<std::size_t>(row)], archivedOutdoor((20 + row) % 24), 0.006)
            << "hour " << (20 + row) % 24;
    // The hours run one after the other; the series ends with its closing echo.
    const QString closing = QStringLiteral("Анализирующий расчет за 24 часа закончен");
    for (int i = 0; i < 8000 && !frame->protocolView()->text().contains(closing); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(25);
    }
    QApplication::processEvents();
    ASSERT_TRUE(frame->protocolView()->text().contains(closing))
        << frame->protocolView()->text().toStdString();
    ASSERT_FALSE(frame->protocolView()->isRunning());
    EXPECT_EQ(frame->protocolView()->text().count(QStringLiteral("Обрабатывается файл")), 24);

    dao::Database db;
    db.open(scheme.toStdString(), dao::OpenOptions{.readOnly = true});
    std::set<std::string> tags;
    {
        dao::Recordset rs(db);
        rs.open("SELECT [pP_fakt_tag], [pO_fakt_tag], [G_pod_tag], [G_obr_tag], [tP_fakt_tag], [tO_fakt_tag] "
                "FROM [Объекты с измеряемыми параметрами]",
                dao::RecordsetType::Snapshot);
        for (; !rs.isEOF(); rs.moveNext())
            for (int i = 0; i < rs.fieldCount(); ++i)
                if (!rs.value(i).isNullish())
                    tags.insert(rs.value(i).toText());
    }
    ASSERT_FALSE(tags.empty());
    std::map<int, std::set<std::string>> byHour;
    dao::Recordset rs(db);
    rs.open("SELECT [tag], [hour], [value] FROM [TAG]", dao::RecordsetType::Snapshot);
    for (; !rs.isEOF(); rs.moveNext()) {
        EXPECT_TRUE(rs.value(2).isNumeric()) << rs.value(0).toText() << " at " << rs.value(1).toLong();
        byHour[static_cast<int>(rs.value(1).toLong())].insert(rs.value(0).toText());
    }
    EXPECT_EQ(byHour.size(), 24u);
    for (const auto& [hour, seen] : byHour)
        EXPECT_EQ(seen, tags) << "hour " << hour;
    dao::Recordset compared(db);
    compared.open("SELECT COUNT(*) FROM [RASPAR_OUT]", dao::RecordsetType::Snapshot);
    EXPECT_GT(compared.value(0).toLong(), 0);
    db.close();

    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "Все нормально");
    frame->action(command::checkIntegrity)->trigger();
    EXPECT_TRUE(fixture.prompter().finished()) << fixture.prompter().problems().front();
}

// Tool 12797: a click on the measured source opens the window of its row.
TEST(DeviationsRun, MeasuredObjectToolOpensTheWindowOfTheNodesRow) {
    testing::GuiFixture fixture;
    auto frame = fixture.makeFrame();
    const QString scheme = QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string());
    ASSERT_TRUE(frame->openDocument(scheme));
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    ASSERT_NE(view, nullptr);
    std::string uzel;
    long expected = 0;
    {
        dao::Recordset rs(*view->document().document().database());
        rs.open("SELECT [nomer], [uzel] FROM [Объекты с измеряемыми параметрами]",
                dao::RecordsetType::Snapshot);
        ASSERT_FALSE(rs.isEOF());
        expected = static_cast<long>(rs.value(0).toLong());
        uzel = rs.value(1).toText();
    }
    model::ElementRecord* node = view->graph()->FindNode(model::makeNodeKey("1", uzel, " "));
    ASSERT_NE(node, nullptr) << uzel;
    std::vector<long> opened;
    setMeasuredObjectWindow([&](QWidget*, dao::Database&, const std::string& table, long key) {
        EXPECT_EQ(table, "Объекты с измеряемыми параметрами");
        opened.push_back(key);
    });
    view->runCommand(command::measuredObject);
    EXPECT_EQ(view->tools().currentTool(), command::measuredObject);
    view->tools().OnToolPoint(node->position);
    EXPECT_EQ(opened, std::vector<long>{expected});
    setMeasuredObjectWindow({});
}

} // namespace
} // namespace pelta::app

/*
 * Drives the main window through whole document operations and checks both what the user would see
 * and what ends up in the database files. Apart from the source temperature dialog test, each test
 * starts with a GuiFixture, often changes a copied database through dao, and then takes a frame
 * from the fixture to act on it. Answers to message boxes are queued on a scripted prompter before
 * the step that raises them. Real modal dialogs are answered by a QTimer that fires inside their
 * own event loop, because the call that opened them has not returned yet. Session passwords
 * outlive a frame, so the tests that set one clear them at the end.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/gui/dialogs/choicedialog.h"
#include "app/gui/dialogs/qtprompter.h"
#include "app/gui/dialogs/sourcetemperaturedlg.h"
#include "app/gui/dialogs/textinputdialog.h"
#include "app/gui/frame/explorerpages.h"
#include "app/gui/frame/explorersheet.h"
#include "app/gui/frame/mdiclientarea.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/gui/schemeview/schemerenderer.h"
#include "app/runs/conversionoutputdialog.h"
#include "app/runs/protocolbar.h"
#include "app/shell/commandtable.h"
#include "dbaccess/appservices.h"
#include "guifixture.h"
#include "model/networktables.h"
#include "model/schemelockfile.h"
#include "model/schememodel.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/scriptedprompter.h"
#include "results/gui/tablewindow.h"
#include "results/tablerecordmodel.h"
#include "results/tablewindowrequest.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// Gives null when no scheme view is active or when it is of another class. The result follows the
// active window, so it has to be fetched again after a window is opened or closed.
CPeltaView* activeSketch(MainFrame& frame) {
    return qobject_cast<CPeltaView*>(frame.activeSchemeView());
}

// The texts of an item's children, each followed by its own children in brackets.
QStringList treeTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    // The item's own text is left out and the children keep the tree's order, so a comparison
    // checks the sorting too. A child "ТЭЦ" holding "12" and "2" comes out as "ТЭЦ [12, 2]", a
    // child without children as its bare text.
    for (int i = 0; i < item->childCount(); ++i) {
        QString text = item->child(i)->text(0);
        if (item->child(i)->childCount() > 0)
            text += QStringLiteral(" [") + treeTexts(item->child(i)).join(QStringLiteral(", ")) +
                    QLatin1Char(']');
        texts << text;
    }
    return texts;
}

TEST(SchemeDocumentWindow, TheDemoOpensThroughTheDocumentWithItsClaimAndItsNetwork) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    CPeltaView* view = activeSketch(*frame);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->document().isReadOnly());
    const model::CSchemeModel* network = view->document().model();
    ASSERT_NE(network, nullptr);
    ASSERT_NE(network->graph, nullptr);
    // Every node kind of the demo is in the drawn graph.
    std::set<int> kinds;
    for (const auto& [key, node] : network->graph->nodes())
        kinds.insert(node.nodeClass);
    EXPECT_TRUE(kinds.contains(model::RealConsumer));
    EXPECT_TRUE(kinds.contains(model::HeatSource));
    EXPECT_GT(network->graph->linkTotal(), 100u);

    model::SchemeLockFile lockFile;
    // The frame still has the scheme open here, so a second object reading the lock file must find
    // a holder in it. Only the fixed beginning of the process note is compared; what follows it is
    // left unchecked.
    ASSERT_TRUE(lockFile.Open(demo));
    EXPECT_NE(lockFile.ClaimHolder().find("(процесс "), std::string::npos);
    // The title names the file and its kind.
    EXPECT_TRUE(frame->windowTitle().contains(QStringLiteral("demo.mdb")))
        << frame->windowTitle().toStdString();
    EXPECT_TRUE(frame->windowTitle().contains(QStringLiteral("Рабочий файл")));
}

// The draw index is built while the results are read: the view holds it
// before its first frame, answers as one built afresh, and the first frame
// builds none; a reload after a run does the same for the new graph.
TEST(SchemeDocumentWindow, TheDrawIndexComesWithTheNetworkAndTheFirstFrameBuildsNone) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    const std::string demo = fixture.copyOfBuilt("demo.mdb").string();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(demo)));
    CPeltaView* view = activeSketch(*frame);
    ASSERT_NE(view, nullptr);
    // Pass 0 looks at the state after opening, pass 1 at the state after reload(). The graph and
    // its index are fetched anew in each pass, because pointers taken before a reload cannot be
    // relied on after it.
    for (int load = 0; load < 2; ++load) {
        if (load == 1)
            ASSERT_TRUE(view->document().reload());
        const model::CNetworkGraph* graph = view->document().model()->graph;
        const SchemeDrawIndex* index = view->drawIndexOf(graph);
        ASSERT_NE(index, nullptr) << load;
        ASSERT_FALSE(index->stale()) << load;
        // The yardstick: an index built here from the same graph. It has to be made before the
        // process-wide build count is read below, or it would itself disturb that comparison.
        const SchemeDrawIndex fresh(*graph);
        EXPECT_EQ(index->nodeCount(), fresh.nodeCount()) << load;
        EXPECT_EQ(index->linkCount(), fresh.linkCount()) << load;
        EXPECT_GT(index->linkCount(), 100u) << load;
        EXPECT_EQ(index->placedNodes(), graph->CountPlacedNodes()) << load;
        const auto b = index->bounds(), g = graph->Bounds();
        EXPECT_TRUE(b.left == g.left && b.top == g.top && b.right == g.right && b.bottom == g.bottom) << load;
        std::vector<SchemeDrawIndex::LinkEntry> kept, built;
        // A rectangle from -1e12 to 1e12 both ways is meant to take in the whole scheme, so the
        // two lists can be compared in full. They are compared position by position, so the order
        // of the links must agree as well as the set.
        index->linksIn(-1e12, -1e12, 1e12, 1e12, kept);
        fresh.linksIn(-1e12, -1e12, 1e12, 1e12, built);
        ASSERT_EQ(kept.size(), built.size()) << load;
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i].link, built[i].link) << load << " " << i;
        // Both counters are read just before the grab. The network layer's count must then grow,
        // which proves that a frame was really drawn; without that, an unchanged build count would
        // prove nothing.
        const long before = SchemeDrawIndex::builtInProcess();
        const int drawn = view->layerRenders().network;
        view->viewport()->grab();
        EXPECT_GT(view->layerRenders().network, drawn) << load;
        EXPECT_EQ(SchemeDrawIndex::builtInProcess(), before) << load;
        EXPECT_EQ(view->drawIndexOf(graph), index) << load;
        // The view's extent came from the index's walk, not from one of its own.
        EXPECT_EQ(view->boundsWalks(), 0) << load;
        // The first view shows the graph's bounds widened by 100 on each side: a graph from 0 to
        // 500 across would be shown from -100 to 600.
        const view::WorldRect shown = view->transform().worldExtents();
        EXPECT_DOUBLE_EQ(shown.x1, g.left - 100) << load;
        EXPECT_DOUBLE_EQ(shown.y1, g.top - 100) << load;
        EXPECT_DOUBLE_EQ(shown.x2, g.right + 100) << load;
        EXPECT_DOUBLE_EQ(shown.y2, g.bottom + 100) << load;
    }
}

TEST(SchemeDocumentWindow, ASecondWindowOnTheFileIsReadOnlyAndNamesTheEditor) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    const QString demo = QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string());
    ASSERT_TRUE(frame->openDocument(demo));
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "сейчас редактирует пользователь");
    // The open still returns true: a file already being edited gives a second window that is
    // read-only, not a failure. That newer window is the active one, so activeSketch returns it
    // and not the editor's.
    ASSERT_TRUE(frame->openDocument(demo));
    EXPECT_TRUE(activeSketch(*frame)->document().isReadOnly());
    EXPECT_TRUE(frame->windowTitle().contains(QStringLiteral("только чтение")));
}

TEST(SchemeDocumentWindow, AProtectedSchemeAsksItsPasswordOnceForTheSession) {
    GuiFixture fixture;
    const std::string path = fixture.copyOfBuilt("demo.mdb").string();
    {
        // The inner block ends this connection before the frame opens the file, so the frame meets
        // the password as a newcomer would.
        dao::Database scheme;
        scheme.open(path);
        scheme.newPassword("", "тайна");
    }
    // The table layer asks through the process's prompter.
    auto script =
        std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
    // Both answers are used up by the first open: the wrong password, then the right one. The
    // second open has none left, so asking again would show up as a failure.
    script->expectPassword("неверно").expectPassword("тайна");
    // From here on two prompters are at work. Passwords are asked through the one installed here,
    // while the frame's own questions still go to the fixture's, which is why the question about
    // closing is queued there.
    prompt::ScopedPrompter asked(std::move(script));
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(path)));
    EXPECT_FALSE(activeSketch(*frame)->document().isReadOnly());
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->mdiArea()->closeAllSubWindows();
    // Kept for the session: the second open asks nothing.
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(path)));
    dbaccess::sessionPasswords::clear();
}

// The scheme is encrypted with its password: the prompt on screen takes a
// wrong one and asks again, then the right one opens the network.
TEST(SchemeDocumentWindow, AnEncryptedSchemeOpensWithThePasswordTypedIntoThePrompt) {
    GuiFixture fixture;
    const std::string path = fixture.copyOfBuilt("demo.mdb").string();
    {
        dao::Database scheme;
        scheme.open(path);
        scheme.newPassword("", "тайна");
    }
    // An unencrypted SQLite file starts with this header and holds its table names as readable
    // text. Finding neither in the raw bytes shows that newPassword changed the contents and did
    // not merely note a password beside them.
    std::ifstream file(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    ASSERT_NE(bytes.compare(0, 15, "SQLite format 3"), 0);
    ASSERT_EQ(bytes.find("Участок теплопровода"), std::string::npos);
    auto frame = fixture.makeFrame();
    frame->show();
    prompt::ScopedPrompter onScreen(std::make_unique<QtPrompter>(frame.get()));
    // Each prompt that comes up is answered as a user does: the text typed
    // into the focused edit, then Enter.
    QStringList answers{QStringLiteral("неверно"), QStringLiteral("тайна")};
    QStringList prompts;
    // A QPointer turns null when its dialog is destroyed, so a second prompt that happens to get
    // the same address is not taken for the one already answered.
    QPointer<QWidget> answered;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TextInputDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == answered || answers.isEmpty() || !dialog->isVisible())
            return;
        // Noted before anything is typed, so that later ticks pass over this prompt while it is
        // still closing and do not spend the next answer on it.
        answered = dialog;
        prompts << dialog->prompt()->text();
        dialog->activateWindow();
        QApplication::processEvents();
        // The prompt opens with its edit focused: what is typed goes there.
        QWidget* focused = dialog->focusWidget();
        ASSERT_EQ(focused, dialog->edit());
        // Key by key, each with its text (keyClicks takes Latin letters only).
        for (const QChar letter : answers.takeFirst())
            QTest::sendKeyEvent(QTest::Click, focused, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        // An empty list means the last answer has just been typed, so this is the second prompt.
        // The picture must be taken before Enter closes it.
        if (answers.isEmpty())
            testing::savePicture(*dialog, "encrypted-scheme-password");
        QTest::keyClick(focused, Qt::Key_Return);
    });
    // The timer must be running before openDocument, which does not return until its prompts are
    // answered; the ticks arrive through the event loop of each modal prompt.
    typist.start(20);
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(path)));
    typist.stop();
    EXPECT_EQ(prompts, (QStringList{"Введите пароль", "Введите пароль"}));
    EXPECT_TRUE(answers.isEmpty());
    CPeltaView* view = activeSketch(*frame);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->document().isReadOnly());
    ASSERT_NE(view->document().model(), nullptr);
    ASSERT_NE(view->document().model()->graph, nullptr);
    EXPECT_GT(view->document().model()->graph->linkTotal(), 100u);
    testing::savePicture(*frame, "encrypted-scheme-opened");
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->mdiArea()->closeAllSubWindows();
    dbaccess::sessionPasswords::clear();
}

TEST(SchemeDocumentWindow, TheSchemePageListsSourcesWithTheirSchemes) {
    GuiFixture fixture;
    const std::string path = fixture.copyOfBuilt("demo.mdb").string();
    {
        dao::Database scheme;
        scheme.open(path);
        scheme.execute("DELETE FROM [Расчетная схема]");
        scheme.execute(
            "INSERT INTO [Расчетная схема] ([kod_rs], [kod_ist], [pr_show]) VALUES ('2', 'ТЭЦ', 1)");
        scheme.execute(
            "INSERT INTO [Расчетная схема] ([kod_rs], [kod_ist], [pr_show]) VALUES ('12', 'ТЭЦ', 1)");
        scheme.execute(
            "INSERT INTO [Расчетная схема] ([kod_rs], [kod_ist], [pr_show]) VALUES ('7', 'КОТ', 1)");
        // These three statements leave exactly two sources. One row is kept, the one with the
        // smallest nomer, and renamed to ТЭЦ, then КОТ is added. The UPDATE has no condition, so
        // run after the INSERT it would rename КОТ too.
        scheme.execute(
            "DELETE FROM [Источник тепла] WHERE nomer NOT IN (SELECT MIN(nomer) FROM [Источник тепла])");
        scheme.execute("UPDATE [Источник тепла] SET [kod_ist] = 'ТЭЦ'");
        scheme.execute(
            "INSERT INTO [Источник тепла] ([kod], [uzel], [pr], [kod_ist]) VALUES ('7', 'К1', ' ', "
            "'КОТ')");
    }
    auto frame = fixture.makeFrame();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(path)));
    QTreeWidget* tree = frame->explorer()->schemePage()->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem* database = tree->topLevelItem(0);
    EXPECT_EQ(database->text(0), "demo");
    EXPECT_EQ(treeItemImage(database), ImageOn);
    // Sources and their schemes are listed in text order, not in the order of insertion or by
    // number: "12" stands before "2", although 2 was inserted first and is smaller.
    EXPECT_EQ(treeTexts(database), (QStringList{"КОТ [7]", "ТЭЦ [12, 2]"}));
    // The item goes with the window.
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->mdiArea()->closeAllSubWindows();
    // Qt's processEvents() does not deliver DeferredDelete events, so objects released with
    // deleteLater would still be alive without this explicit call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST(SchemeDocumentWindow, NewEditSaveAndReopenKeepTheValue) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    const std::string created = (fixture.folder() / "Новая.mdb").string();
    const std::string copy = (fixture.folder() / "Копия.mdb").string();
    std::vector<std::string> names{created, copy};
    // Hands out the names in order: the first to newDocument, the second to saveDocumentAs. The
    // plain save in between must not ask for a name, or it would use up the one meant for the
    // copy. Once the list is empty the chooser returns no name. The list is captured by reference
    // and so has to outlive the frame's use of it.
    frame->setDocumentChoosers({[&names](const std::string&) -> std::optional<std::string> {
                                    if (names.empty())
                                        return std::nullopt;
                                    std::string next = names.front();
                                    names.erase(names.begin());
                                    return next;
                                },
                                {}});
    fixture.prompter().expectChoice(1, "Выбрать способ создания");
    ASSERT_TRUE(frame->newDocument());
    CPeltaView* view = activeSketch(*frame);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->documentPath().toStdString(), created);
    model::CSchemeModel* network = view->document().model();
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->graph->nodes().size(), 0u);
    ASSERT_NE(network->AddNode(model::PlainNode, model::makeNodeKey("1", "Н-17", " "), {120.0, 80.0, 0.0}),
              nullptr);
    // The node went straight into the model, so the test itself tells the document about the
    // change. The star in the title is then expected until saveDocument takes it away.
    view->document().markModified();
    EXPECT_TRUE(frame->mdiArea()->currentSubWindow()->windowTitle().endsWith(QStringLiteral(" *")));
    ASSERT_TRUE(frame->saveDocument());
    EXPECT_FALSE(frame->mdiArea()->currentSubWindow()->windowTitle().endsWith(QStringLiteral(" *")));
    ASSERT_TRUE(frame->saveDocumentAs());
    EXPECT_EQ(activeSketch(*frame)->documentPath().toStdString(), copy);

    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    // The windows are closed before the files are opened again, so the node found below has been
    // read from disk and is not left over from a model still in memory.
    frame->mdiArea()->closeAllSubWindows();
    for (const std::string& path : {created, copy}) {
        ASSERT_TRUE(frame->openDocument(QString::fromStdString(path)));
        const model::CSchemeModel* reread = activeSketch(*frame)->document().model();
        const model::ElementRecord* node = reread->graph->FindNode(model::makeNodeKey("1", "Н-17", " "));
        ASSERT_NE(node, nullptr) << path;
        EXPECT_DOUBLE_EQ(node->position.x, 120.0);
    }
}

TEST(SchemeDocumentWindow, AProtocolLineMakesItsConsumerCurrentAndBringsItIntoView) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    frame->resize(1000, 800);
    frame->show();
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    CPeltaView* view = activeSketch(*frame);
    const model::ElementRecord* consumer = nullptr;
    // The first real consumer with a non-zero x will do. One at x 0 is passed over, so that the
    // check of the visible area works with a definite position.
    for (const auto& [key, node] : view->document().model()->graph->nodes())
        if (node.nodeClass == model::RealConsumer && node.position.x != 0.0) {
            consumer = &node;
            break;
        }
    ASSERT_NE(consumer, nullptr);
    // The key is laid out in fixed columns: kod padded to 5, a space, uzel padded to 25, a space
    // and one character for the kind, 33 in all. The padding is done on QString, so Cyrillic
    // letters count as one character each, not as two UTF-8 bytes. leftJustified does not cut
    // here, so a longer value would shift the columns after it.
    const QString key = QString::fromStdString(consumer->key.kod).leftJustified(5, u' ') + u' ' +
                        QString::fromStdString(consumer->key.uzel).leftJustified(25, u' ') + u' ' +
                        QString(QChar(static_cast<char16_t>(consumer->key.kind)));
    // Far from the consumer first: the view is brought to it.
    view->centreOn(consumer->position.x + 1e6, consumer->position.y + 1e6);
    ASSERT_TRUE(frame->protocolView()->locateLine("Давление в узле [" + key + "] ниже нуля"));
    EXPECT_EQ(view->currentNode(), consumer);
    const ViewGeometry geometry = view->viewGeometry();
    // The scale is in world units per pixel, so multiplying the pixel origin by it gives the world
    // corner. With originX 200, scaleX 2.5 and a client width of 800, the visible range runs from
    // 500 to 2500.
    const double left = geometry.originX * geometry.scaleX, top = geometry.originY * geometry.scaleY;
    EXPECT_GE(consumer->position.x, left);
    EXPECT_LE(consumer->position.x, left + geometry.clientWidth * geometry.scaleX);
    EXPECT_GE(consumer->position.y, top);
    EXPECT_LE(consumer->position.y, top + geometry.clientHeight * geometry.scaleY);
    // Locating a line must also move the selection in the explorer's tree, whose items show just
    // the kod of the node.
    QTreeWidgetItem* current = frame->explorer()->schemePage()->tree()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0).toStdString(), consumer->key.kod);
}

TEST(SchemeDocumentWindow, TheConverterConvertsTheSampleProjectAndOpensIt) {
    GuiFixture fixture;
    const std::filesystem::path fixtures =
        std::filesystem::path(PELTA_SOURCE_DIR) / "converter/pelta3cnv/tests/fixtures";
    // The converted database is expected beside its inputs, so the sample files are copied into
    // the fixture's folder and the source tree stays as it was.
    for (const char* name : {"standard.mag", "standard.cxe"})
        std::filesystem::copy_file(fixtures / name, fixture.folder() / name);
    auto frame = fixture.makeFrame();
    frame->setConverterFiles([&fixture]() -> std::optional<std::pair<QString, QString>> {
        return std::pair{QString::fromStdString((fixture.folder() / "standard.mag").string()),
                         QString::fromStdString((fixture.folder() / "standard.cxe").string())};
    });
    // The conversion window stays until closed: closed here once the converter has ended.
    QTimer closer;
    QString shown;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // There are two reasons to close the window: the converter did not start, so no closing
        // message will follow, or the prompter has already been asked something. Without the
        // first, a converter that cannot start would leave the modal window open and the test
        // waiting. The text is saved before accept() for the failure message below.
        if (auto* dialog = qobject_cast<ConversionOutputDialog*>(QApplication::activeModalWidget());
            dialog &&
            (!dialog->started() || !fixture.prompter().asked().empty())) { // the closing message came
            shown = dialog->text();
            dialog->accept();
        }
    });
    closer.start(100);
    // The closing message, then the open's repair of the converted file's system rows.
    fixture.prompter()
        .expectMessageBox(prompt::Answer::Ok)
        .expectMessageBox(prompt::Answer::Yes, "Оставить только первую систему теплоснабжения");
    ASSERT_TRUE(frame->runConverter()) << shown.toStdString();
    CPeltaView* view = activeSketch(*frame);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->documentPath().toStdString(), (fixture.folder() / "standard.mdb").string());
    EXPECT_GT(view->document().model()->graph->nodes().size(), 0u);
}

// Rows of a table of a database file, counted.
long rowsOf(const std::filesystem::path& file, const std::string& table) {
    // Each call opens its own connection, so the count comes from the file. Count(*) gives one row
    // even for an empty table, so the value can be read without checking for a row first. The
    // brackets allow table names with spaces.
    dao::Database db;
    db.open(file.string());
    dao::Recordset rows(db);
    rows.open("SELECT Count(*) FROM [" + table + "]", dao::RecordsetType::Snapshot);
    return rows.value(0).toLong();
}

// "Привести к шаблону...": the chosen database rewritten beside it as
// <name>_convert.mdb with its rows; a table the template lacks listed as left
// out; an old result replaced only after Yes; a result open in a window refused.
TEST(TemplateRebuild, TheChosenDatabaseIsRewrittenBesideItOnTheTemplate) {
    GuiFixture fixture;
    const std::filesystem::path source = fixture.copyOfBuilt("demo.mdb");
    {
        dao::Database db;
        db.open(source.string());
        // A table the template does not have, with one row in it, so that the report has something
        // to name as left out.
        db.execute("CREATE TABLE [Лишняя] ([a] LONG)");
        db.execute("INSERT INTO [Лишняя] ([a]) VALUES (1)");
    }
    const std::filesystem::path target = source.parent_path() / "demo_convert.mdb";
    auto frame = fixture.makeFrame();
    frame->setTemplateRebuildSource(
        [&] { return std::optional<QString>(QString::fromStdString(source.string())); });
    QAction* command = frame->action(command::templateRebuild);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());

    // The box that names the left-out table is answered No, and no scheme view may be open
    // afterwards. The target file must exist all the same: the answer does not undo the rebuild.
    fixture.prompter().expectMessageBox(prompt::Answer::No, "Лишняя");
    command->trigger();
    EXPECT_TRUE(fixture.prompter().finished());
    ASSERT_TRUE(std::filesystem::is_regular_file(target));
    for (const char* table : {"Узел", "Участок теплопровода", "Потребитель реальный"})
        EXPECT_EQ(rowsOf(target, table), rowsOf(source, table)) << table;
    EXPECT_GT(rowsOf(target, "Узел"), 0);
    EXPECT_EQ(frame->activeSchemeView(), nullptr);

    // Again: kept on No; replaced on Yes, then opened.
    const auto written = std::filesystem::last_write_time(target);
    // The modification time tells whether the file was touched. After No it must be unchanged and
    // the returned path empty; after Yes the path of the target comes back. This is why
    // rebuildOnTemplate is called directly from here on and not through the action.
    fixture.prompter().expectMessageBox(prompt::Answer::No, "уже есть");
    EXPECT_TRUE(frame->rebuildOnTemplate().isEmpty());
    EXPECT_EQ(std::filesystem::last_write_time(target), written);
    fixture.prompter()
        .expectMessageBox(prompt::Answer::Yes, "уже есть")
        .expectMessageBox(prompt::Answer::Yes, "Открыть его?");
    EXPECT_EQ(frame->rebuildOnTemplate().toStdString(), target.string());
    ASSERT_NE(frame->activeSchemeView(), nullptr);
    EXPECT_EQ(frame->activeSchemeView()->documentPath().toStdString(), target.string());

    // Its window open: refused, the file as it was.
    const auto opened = std::filesystem::last_write_time(target);
    // The time is taken again after the replacement and the opening, since the earlier one belongs
    // to the file that was replaced.
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "открыт в окне программы");
    EXPECT_TRUE(frame->rebuildOnTemplate().isEmpty());
    EXPECT_EQ(std::filesystem::last_write_time(target), opened);
    // Only a table window on it left open: refused as well.
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Закрыть схему?");
    frame->mdiArea()->closeAllSubWindows();
    // Lets the closing of the scheme window finish, so that the table window opened next is the
    // only one left on the file and the refusal can be put down to it.
    testing::settle();
    results::TableOpenArguments arguments;
    arguments.database = target.string();
    arguments.table = "Узел";
    arguments.programFolder = frame->programFolder().string();
    ASSERT_NE(frame->openTableWindow(
                  results::fillTableWindowRequest(results::TableOpener::MapTable, arguments, nullptr)),
              nullptr);
    fixture.prompter().expectMessageBox(prompt::Answer::Ok, "открыт в окне программы");
    EXPECT_TRUE(frame->rebuildOnTemplate().isEmpty());
    EXPECT_EQ(std::filesystem::last_write_time(target), opened);
    // Checks that no queued answer is left over, so each expected box did come up.
    EXPECT_TRUE(fixture.prompter().finished());
}

TEST(ReferenceTables, TheChosenTableOpensInATableWindowThatTheAdministratorMayEdit) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    QString listed;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&listed] {
        if (auto* dialog = qobject_cast<ChoiceDialog*>(QApplication::activeModalWidget())) {
            QListWidget* list = dialog->list();
            // The dialog can be caught before its list is filled; it is then left alone until the
            // next tick, 50 ms later.
            if (list->count() == 0)
                return;
            listed = dialog->windowTitle();
            // In a QListWidget the current row and the selection are separate things, so both are
            // set and it does not matter which of them the dialog reads.
            list->setCurrentRow(0);
            list->item(0)->setSelected(true);
            dialog->accept();
        }
    });
    chooser.start(50);
    auto* window = qobject_cast<results::TableWindow*>(frame->openReferenceTable(command::referenceTables));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(listed, "Выберите таблицу Справочной информации");
    // Only tables whose names begin with a digit are offered.
    const QString title = frame->mdiArea()->currentSubWindow()->windowTitle();
    EXPECT_TRUE(title.front().isDigit()) << title.toStdString();
    EXPECT_TRUE(title.endsWith(" - справочная информация")) << title.toStdString();
    results::TableRecordModel* rows = window->model(0);
    EXPECT_GT(rows->rowCount(), 0);
    EXPECT_GT(rows->columnCount(), 1);
    EXPECT_EQ(window->request().m_nKind, results::TableKind::Reference);
    EXPECT_FALSE(window->request().m_bReadOnly); // the fixture's user is the administrator
    EXPECT_TRUE(window->canRestoreBackup());
}

TEST(SourceTemperatureDialog, EachSourceGetsItsNumberAndATextThatIsNoneGivesZero) {
    // Widgets need a QApplication, and no GuiFixture is made here to provide one.
    testing::application();
    CSourceTemperatureDlg dialog({"ТЭЦ-2", "К1", "К2"});
    QTableWidget* table = dialog.table();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, 0)->text(), "К1");
    EXPECT_EQ(table->item(1, 1)->text(), "150");
    EXPECT_EQ(table->item(1, 2)->text(), "°C");
    table->item(0, 1)->setText("95.5");
    table->item(2, 1)->setText("тепло");
    dialog.accept();
    // Row 0 gives its typed 95.5, and row 1, left untouched, gives the 150 it was shown with.
    // "тепло" is not a number and becomes 0.0, but К2 keeps its entry, so the result has one entry
    // for each source passed in.
    EXPECT_EQ(dialog.result(), (std::map<std::string, double>{{"ТЭЦ-2", 95.5}, {"К1", 150.0}, {"К2", 0.0}}));
}

TEST(SchemeDocumentWindow, EveryEnabledCommandHasAHandlerAndEveryDisabledOneSaysWhy) {
    GuiFixture fixture;
    auto frame = fixture.makeFrame();
    // Goes through the whole command table with EXPECT, not ASSERT, so that one run reports every
    // command that breaks the rule. The argument says in which state of the frame it happened.
    auto check = [&frame](const char* when) {
        for (const CommandInfo& info : commandTable()) {
            QAction* command = frame->action(info.id);
            if (command->isEnabled())
                EXPECT_TRUE(frame->hasHandler(info.id))
                    << when << ": " << info.text << " is enabled and does nothing";
            else
                EXPECT_TRUE(command->statusTip().contains(QStringLiteral("недоступно: ")))
                    << when << ": " << info.text << " is disabled without a reason";
        }
    };
    // Run once without a scheme and once with one, because a command enabled by opening a scheme
    // has to meet both halves of the rule: a reason while it is disabled, a handler once it is
    // enabled.
    check("no scheme");
    EXPECT_TRUE(
        frame->action(command::plannedRun)->statusTip().contains(QStringLiteral("откройте расчетную схему")));
    ASSERT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
    check("a scheme open");
}

} // namespace
} // namespace pelta::app

// The object card: pages built from the description, the controls of each
// kind, the records a card shows and writes, the file button and the copy
// from the geobase.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "dbaccess/dbfile.h"
#include "gis/map/mapclassifier.h"
#include "gis/map/mapdatabase.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/profile/profile.h"
#include "results/lookupliststore.h"
#include "results/records/formdialog.h"
#include "results/records/objectcarddlg.h"
#include "results/records/tests/recordsfixture.h"

namespace pelta::results {
namespace {

namespace stdfs = std::filesystem;

// Each test gets its own folder with a fresh database, description files and services. Messages
// and opened documents are recorded in vectors, so no message box can stop a run and no outside
// program starts.
class ObjectCardTest : public ::testing::Test {
protected:
    QApplication& app = testing::application();

    void SetUp() override {
        folder_ = stdfs::path(dir_.path().toStdString());
        stdfs::create_directories(folder_ / "tabs1");
        stdfs::create_directories(folder_ / "tabs");
        db_ = (folder_ / "card.mdb").string();
        dao::Database::createDatabase(db_);
        dao::Database db;
        db.open(db_);
        db.execute("CREATE TABLE [Объект] (ID COUNTER PRIMARY KEY, name TEXT(20), title TEXT(20), flag BIT, "
                   "vid TEXT(5), doc TEXT(200), nomer_geo LONG)");
        // The rows get IDs 1 to 3. In an Access BIT column -1 means true.
        for (const char* name : {"a", "b", "c"})
            db.execute(std::string("INSERT INTO [Объект] (name, title, flag, vid) VALUES ('") + name +
                       "', 'T', -1, '2')");
        profile_ = std::make_unique<profile::Profile>(profile::Profile::atFile((folder_ / "p.ini").string()));
        services_.programFolder = folder_;
        services_.profile = profile_.get();
        // The address is taken before the store gets its sources. The assignment below replaces
        // the contents in place, so the pointer stays valid.
        services_.lookups = &store_;
        services_.tell = [this](QWidget*, const std::string& text) { told_.push_back(text); };
        services_.openDocument = [this](const std::string& path) {
            opened_.push_back(path);
            return true;
        };
        store_ = LookupListStore(LookupStoreSources{folder_, {}, {}, {}});
        // A failed ASSERT in SetUp makes gtest skip the test body.
        ASSERT_TRUE(cursor_.OpenDatabase(db_, ""));
    }
    // Must run before the card is initialised, since the pages are built from this file. A second
    // call replaces the text.
    void describe(const std::string& text) { std::ofstream(folder_ / "tabs1" / "Объект.txt") << text; }
    // The controls of the field lines of page `n`, by field name, in order.
    std::vector<FormField*> fieldsNamed(CObjectCardDlg& card, int n, const std::string& name, int kind) {
        // Control ids are consecutive from kFirstControlId, so the loop visits every field of the
        // page. A card with several records yields one match per record, in record order; `kind`
        // separates an edit from a button or caption of the same name.
        std::vector<FormField*> out;
        CFormDialog* form = card.page(n);
        for (int i = 0; i < form->fieldCount(); ++i) {
            FormField* f = form->fieldOfControl(CFormDialog::kFirstControlId + i);
            if (f->name == name && f->kind == kind)
                out.push_back(f);
        }
        return out;
    }
    std::vector<std::string> labels(CObjectCardDlg& card, int n) {
        std::vector<std::string> out;
        CFormDialog* form = card.page(n);
        for (int i = 0; i < form->fieldCount(); ++i) {
            FormField* f = form->fieldOfControl(CFormDialog::kFirstControlId + i);
            // A caption carries its displayed text in `name`.
            if (f->kind == FormCaption)
                out.push_back(f->name);
        }
        return out;
    }
    // Reads through a connection of its own, so it sees what was really written to the file. An
    // untouched first row gives "a,-1,2;".
    std::string names() {
        dao::Database db;
        db.open(db_);
        dao::Recordset rs(db);
        rs.open("SELECT name, flag, vid FROM [Объект] ORDER BY ID", dao::RecordsetType::Snapshot);
        std::string out;
        for (; !rs.isEOF(); rs.moveNext())
            out += rs.value(0).toText() + "," + std::to_string(rs.value(1).toLong()) + "," +
                   rs.value(2).toText() + ";";
        return out;
    }

    // Members are destroyed in reverse order, so the cursor lets go of the database before this
    // folder is removed.
    QTemporaryDir dir_;
    stdfs::path folder_;
    std::string db_;
    std::unique_ptr<profile::Profile> profile_;
    LookupListStore store_;
    ObjectCardServices services_;
    dbaccess::CDbFile cursor_;
    std::vector<std::string> told_;
    std::vector<std::string> opened_;
};

// One description covers the line formats together: captions from the help table or the column
// name, lookup lists, "Combo" pairs, read-only fields and a column the table lacks.
TEST_F(ObjectCardTest, DescriptionLinesGiveTheirControls) {
    {
        dao::Database help;
        dao::Database::createDatabase((folder_ / "Help_Основная.mdb").string());
        help.open((folder_ / "Help_Основная.mdb").string());
        help.execute("CREATE TABLE [Help_Объект] (English TEXT(20), Help TEXT(50), HelpShiftF1 TEXT(50))");
        help.execute("INSERT INTO [Help_Объект] VALUES ('name', 'Наименование', '')");
        // The text after "Title" is looked up in the help table as well, so "Заголовок" turns into
        // "Заголовок объекта".
        help.execute("INSERT INTO [Help_Объект] VALUES ('Заголовок', 'Заголовок объекта', '')");
    }
    std::ofstream(folder_ / "tabs" / "Объект.tab") << "L2\ntitle\n2\nT\nТип Т\nU\nТип У\n";
    // Two blanks separate the parts of a line, so the caption of nomer_geo is just "Номер" and the
    // words after it are not part of it.
    describe("Основные\n"
             "  name  Title  Заголовок  ReadOnly\n"
             "  name\n"
             "  title\n"
             "  vid  Combo  1  A  2  @\n"
             "  flag\n"
             "  nomer_geo  Title  Номер  в  геобазе\n"
             "  absent  ReadOnly\n"
             "Второй\n"
             "  flag  ReadOnly\n"
             "#\n"
             "Третий\n"
             "  name\n");
    CObjectCardDlg card(nullptr, cursor_, "Объект", "", 1, services_);
    card.OnInitDialog();
    // The text has three tab headings, but the one after "#" makes no page.
    ASSERT_EQ(card.pageCount(), 2);
    EXPECT_EQ(card.tabs()->tabText(1), "Второй");
    // Captions come from the help table; a column the table lacks is skipped.
    EXPECT_EQ(labels(card, 0), (std::vector<std::string>{"Заголовок объекта", "Наименование", "title", "vid",
                                                         "flag", "Номер"}));
    const auto edits = fieldsNamed(card, 0, "name", FormEdit);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(edits[0]->control)->isReadOnly());
    EXPECT_FALSE(qobject_cast<QLineEdit*>(edits[1]->control)->isReadOnly());
    // A lookup list makes a drop-down of an edit line.
    const auto title = fieldsNamed(card, 0, "title", FormDropDown);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(qobject_cast<QComboBox*>(title[0]->control)->currentText(), "Тип Т");
    // "Combo" 1 A 2 "@": texts A and " ", the value 2 shows " ".
    const auto vid = fieldsNamed(card, 0, "vid", FormDropDown);
    ASSERT_EQ(vid.size(), 1u);
    auto* combo = qobject_cast<QComboBox*>(vid[0]->control);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "A");
    EXPECT_EQ(combo->currentIndex(), 1);
    // Moves away from the stored value 2, so that OK has a change to report.
    combo->setCurrentIndex(0);
    const auto flag = fieldsNamed(card, 0, "flag", FormCheckBox);
    ASSERT_EQ(flag.size(), 1u);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(flag[0]->control)->isChecked());
    // A read-only flag becomes a line edit holding the word "TRUE" instead of a check box.
    const auto readOnlyFlag = fieldsNamed(card, 1, "flag", FormEdit);
    ASSERT_EQ(readOnlyFlag.size(), 1u);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(readOnlyFlag[0]->control)->isReadOnly());
    EXPECT_EQ(qobject_cast<QLineEdit*>(readOnlyFlag[0]->control)->text(), "TRUE");
    // "Combo" stores the code.
    card.OnOK();
    // The item shows "A", and the value kept for it is the code "1".
    EXPECT_EQ(card.changes().at(0).at("vid"), "1");
}

TEST_F(ObjectCardTest, EveryRecordHasItsControlsAndOkWritesEachInOrder) {
    describe("Основные\n  name\n  flag\n");
    dbaccess::CDbFile table;
    ASSERT_TRUE(table.OpenDatabase(db_, ""));
    // showObjectCard blocks in its modal loop. The timer is queued first and fires inside that
    // loop, where the card is the active modal widget; OnOK then ends the loop.
    QTimer::singleShot(0, [&] {
        auto* card = qobject_cast<CObjectCardDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(card, nullptr);
        const auto edits = fieldsNamed(*card, 0, "name", FormEdit);
        ASSERT_EQ(edits.size(), 3u);
        // All three on one line.
        EXPECT_EQ(edits[0]->control->y(), edits[2]->control->y());
        qobject_cast<QLineEdit*>(edits[0]->control)->setText("A");
        qobject_cast<QLineEdit*>(edits[2]->control)->setText("C");
        // Index 1 is the second record, whose flag goes from -1 to 0.
        qobject_cast<QCheckBox*>(fieldsNamed(*card, 0, "flag", FormCheckBox)[1]->control)->click();
        card->OnOK();
    });
    EXPECT_EQ(showObjectCard(nullptr, table, "Объект", "", services_), kCardOk);
    // Each change reaches its own record: the names of the first and third, the flag of the
    // second.
    EXPECT_EQ(names(), "A,-1,2;b,0,2;C,-1,2;");
}

// The table button stores the edits as OK does, then ends the card with a result of its own.
TEST_F(ObjectCardTest, TableButtonWritesAndEnds2005) {
    describe("Основные\n  name\n");
    std::vector<std::string> tables;
    services_.openTable = [&tables](QWidget*, const std::string&, const std::string& table) {
        tables.push_back(table);
    };
    QTimer::singleShot(0, [&] {
        auto* card = qobject_cast<CObjectCardDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(card, nullptr);
        // The query leaves out ID 1, so index 1 is the record with ID 3: "c" becomes "B" and "b"
        // stays.
        qobject_cast<QLineEdit*>(fieldsNamed(*card, 0, "name", FormEdit)[1]->control)->setText("B");
        card->OnTableButton();
    });
    EXPECT_EQ(
        showObjectCardOfDatabase(nullptr, db_, "Объект", "SELECT * FROM [Объект] WHERE ID > 1", services_),
        kCardTableEnd);
    EXPECT_EQ(names(), "a,-1,2;b,-1,2;B,-1,2;");
    // openTable ran exactly once, with the card's table name.
    EXPECT_EQ(tables, std::vector<std::string>{"Объект"});
}

TEST_F(ObjectCardTest, ManyTabsAndRecordsAreAllShown) {
    dao::Database db;
    db.open(db_);
    // With the three rows from SetUp this makes 300 records.
    for (int i = 0; i < 297; ++i)
        db.execute("INSERT INTO [Объект] (name) VALUES ('x')");
    std::string text;
    for (int t = 0; t < 21; ++t)
        text += "Tab" + std::to_string(t) + "\n  name\n";
    describe(text);
    // Passing -1 shows all records, where the other cards pass the ID of one.
    CObjectCardDlg card(nullptr, cursor_, "Объект", "", -1, services_);
    card.OnInitDialog();
    EXPECT_EQ(card.pageCount(), 21);
    EXPECT_EQ(card.recordCount(), 300);
    // The last page is checked: every page has one edit for each of the 300 records.
    EXPECT_EQ(fieldsNamed(card, 20, "name", FormEdit).size(), 300u);
}

TEST_F(ObjectCardTest, GeobaseCardIsReadOnlyAndWritesNothing) {
    describe("Основные\n  name\n  vid  Combo  1  A  2  B\n  flag\n");
    const std::string before = names();
    QTimer::singleShot(0, [&] {
        auto* card = qobject_cast<CObjectCardDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->windowTitle().contains("только просмотр"));
        auto* edit = qobject_cast<QLineEdit*>(fieldsNamed(*card, 0, "name", FormEdit)[0]->control);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_FALSE(fieldsNamed(*card, 0, "vid", FormDropDown)[0]->control->isEnabled());
        EXPECT_FALSE(fieldsNamed(*card, 0, "flag", FormCheckBox)[0]->control->isEnabled());
        // A read-only QLineEdit still accepts setText from code, so OK meets a changed text here
        // and must nevertheless write nothing.
        edit->setText("changed");
        card->OnOK();
    });
    EXPECT_EQ(showGeobaseObjectCard(nullptr, db_, "Объект", 2, services_), kCardOk);
    EXPECT_EQ(names(), before);
    // A missing database also returns kCardOk. No timer is queued for this call, so it must return
    // without waiting in a modal card.
    EXPECT_EQ(showGeobaseObjectCard(nullptr, db_ + ".none", "Объект", 2, services_), kCardOk);
}

TEST_F(ObjectCardTest, FileButtonOpensOnlyDocuments) {
    // After "File" come the extension and the filter that are later handed to the file chooser.
    describe("Основные\n  doc  File  txt  Тексты|*.txt\n  name  Table  x\n");
    const auto write = [&](const std::string& name, const std::string& content, bool executable) {
        const stdfs::path path = folder_ / name;
        // The stream closes at the end of the statement, before the permissions are changed.
        std::ofstream(path) << content;
        if (executable)
            stdfs::permissions(path, stdfs::perms::owner_exec, stdfs::perm_options::add);
        return path.string();
    };
    const std::string text = write("note.txt", "hello\n", false);
    struct Case {
        std::string path;
        bool opens;
    };
    // Besides the plain text, the cases are an executable binary, a script and a desktop entry
    // without the execute bit, a folder and a missing path. The binary's header is split into two
    // literals because "E" is a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {text, true},
        {write("run.bin",
               "\x7f"
               "ELF",
               true),
         false},
        {write("script.sh", "#!/bin/sh\necho\n", false), false},
        {write("app.desktop", "[Desktop Entry]\nExec=true\n", false), false},
        {folder_.string(), false},
        {(folder_ / "missing.txt").string(), false},
    };
    CObjectCardDlg card(nullptr, cursor_, "Объект", "", 1, services_);
    card.OnInitDialog();
    FormField* button = fieldsNamed(card, 0, "doc", FormButton).at(0);
    for (const Case& c : cases) {
        // Both records are emptied, so each case is judged by its own call.
        opened_.clear();
        told_.clear();
        card.page(0)->SetFieldText(*button->linked, c.path);
        card.OpenFile(*button);
        EXPECT_EQ(opened_.size(), c.opens ? 1u : 0u) << c.path;
        // A refusal gives exactly one message, ending with the path; a success gives none.
        EXPECT_EQ(told_, c.opens ? std::vector<std::string>{}
                                 : std::vector<std::string>{"Не могу открыть\n" + c.path})
            << c.path;
    }
    // An empty edit asks for a file first.
    std::vector<std::string> asked;
    // This is set after the card was built, yet the card must call it. The card therefore works on
    // the fixture's services_ itself, which has to outlive it.
    services_.chooseFile = [&](QWidget*, const std::string& extension, const std::string& filter) {
        asked = {extension, filter};
        return text;
    };
    opened_.clear();
    card.page(0)->SetFieldText(*button->linked, "");
    card.OpenFile(*button);
    EXPECT_EQ(asked, (std::vector<std::string>{"txt", "Тексты|*.txt"}));
    // The chosen file is opened in the same call, without a second click.
    EXPECT_EQ(opened_, std::vector<std::string>{text});
    // A "Table" field's button does nothing.
    opened_.clear();
    card.OpenFile(*fieldsNamed(card, 0, "name", FormButton).at(0));
    EXPECT_TRUE(opened_.empty());
}

TEST_F(ObjectCardTest, CopiesFromTheGeobaseLayer) {
    // The PS table of the pumping station and the geobase layer "Насосные_станции".
    dao::Database db;
    db.open(db_);
    db.execute("CREATE TABLE [Насосная станция ПС] (ID COUNTER PRIMARY KEY, name TEXT(30), adres TEXT(30), "
               "nomer_geo LONG)");
    // nomer_geo links a record to the geobase object with that ID: 5 exists in the layer, while 0
    // in the next row stands for no object.
    db.execute("INSERT INTO [Насосная станция ПС] (name, adres, nomer_geo) VALUES ('старое', '', 5)");
    db.execute("INSERT INTO [Насосная станция ПС] (name, adres, nomer_geo) VALUES ('нет', '', 0)");
    const std::string geo = (folder_ / "geo.mdb").string();
    dao::Database::createDatabase(geo);
    dao::Database layerDb;
    layerDb.open(geo);
    layerDb.execute("CREATE TABLE [Насосные_станции] (ID LONG PRIMARY KEY, NAME TEXT(30), STREET TEXT(30))");
    layerDb.execute("INSERT INTO [Насосные_станции] VALUES (5, 'НС-5', 'Ленина, 1')");
    // Lines go in pairs: the card's column, then the layer's column it is filled from.
    std::ofstream(folder_ / "tabs" / "Насосная станция ПС.copy") << "name\nNAME\nadres\nSTREET\n";
    describe("");
    std::ofstream(folder_ / "tabs1" / "Насосная станция ПС.txt") << "Основные\n  name\n  adres\n";

    // A map whose classifier has the layer, bound to the geobase database.
    gismap::MapDatabase mapDb;
    // Plain pointers link the layer to mapDb and mapDb to layerDb, so both must outlive the
    // copying. The classifier takes ownership of the layer itself.
    mapDb.path = geo;
    mapDb.database = &layerDb;
    auto layer = std::make_unique<gismap::CMapLayer>();
    layer->name = "Насосные_станции";
    layer->database = &mapDb;
    gismap::CMapClassifier classifier;
    classifier.Insert(std::move(layer));
    services_.classifier = [&classifier] { return &classifier; };

    CObjectCardDlg card(nullptr, cursor_, "Насосная станция ПС", "", 1, services_);
    card.OnInitDialog();
    card.OnCopyFromGeobase();
    EXPECT_EQ(told_, std::vector<std::string>{"Насосные_станции"});
    // The values land in the page's fields: "старое" gives way to "НС-5", and the empty address is
    // filled.
    EXPECT_EQ(card.GetPageFieldText("name"), "НС-5");
    EXPECT_EQ(card.GetPageFieldText("adres"), "Ленина, 1");

    told_.clear();
    // Record 2 has nomer_geo 0, so the copy ends with the message that no such object exists.
    CObjectCardDlg none(nullptr, cursor_, "Насосная станция ПС", "", 2, services_);
    none.OnInitDialog();
    none.OnCopyFromGeobase();
    EXPECT_EQ(told_, std::vector<std::string>{"Объект геобазы не существует"});
}

} // namespace
} // namespace pelta::results

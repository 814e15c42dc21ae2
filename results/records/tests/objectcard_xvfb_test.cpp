// The object card with two tabs and a drop-down on a real X server, grabbed to a picture.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "dbaccess/dbfile.h"
#include "platform/dao/database.h"
#include "platform/profile/profile.h"
#include "results/lookupliststore.h"
#include "results/records/formdialog.h"
#include "results/records/objectcarddlg.h"
#include "results/records/tests/recordsfixture.h"

namespace pelta::results {
namespace {

// Builds the database, the lookup list and the description in a temporary folder, then opens the
// card on record 1 and saves a picture of each tab.
TEST(ObjectCardPicture, TwoTabsAndADropDown) {
    testing::application();
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    std::filesystem::create_directories(folder / "tabs1");
    std::filesystem::create_directories(folder / "tabs");
    const std::string path = (folder / "ps.mdb").string();
    dao::Database::createDatabase(path);
    {
        // The inner scope closes this connection before the card opens the same file.
        dao::Database db;
        db.open(path);
        db.execute(
            "CREATE TABLE [Насосная станция ПС] (ID COUNTER PRIMARY KEY, name TEXT(40), adres TEXT(60), "
            "vid TEXT(2), avtomat BIT, date_in DATETIME, nomer_geo LONG)");
        db.execute("INSERT INTO [Насосная станция ПС] (name, adres, vid, avtomat, nomer_geo) VALUES "
                   "('НС-5', 'ул. Ленина, 1', '2', -1, 5)");
    }
    // After the column name and the count 3 come pairs of code and text, so the stored '2' must
    // appear as "смесительная". The unnamed stream closes at the end of the statement, which puts
    // the file on disk before it is read.
    std::ofstream(folder / "tabs" / "Насосная станция ПС.tab")
        << "L2\nvid\n3\n1\nподкачивающая\n2\nсмесительная\n3\nдренажная\n";
    // Lines without an indent name tabs; indented lines are the fields of the tab above.
    std::ofstream(folder / "tabs1" / "Насосная станция ПС.txt")
        << "Основные\n  name  Title  Наименование\n  adres  Title  Адрес\n  vid  Title  Назначение\n"
           "Эксплуатация\n  avtomat  Title  Автоматизирована\n  date_in  Title  Дата ввода\n"
           "  nomer_geo  Title  Номер в геобазе  ReadOnly\n";
    profile::Profile profile = profile::Profile::atFile((folder / "p.ini").string());
    LookupListStore store(LookupStoreSources{folder, {}, {}, {}});
    ObjectCardServices services;
    services.programFolder = folder;
    // The services hold plain pointers, so the profile and the store must outlive the card.
    services.profile = &profile;
    services.lookups = &store;
    dbaccess::CDbFile table;
    ASSERT_TRUE(table.OpenDatabase(path, ""));
    CObjectCardDlg card(nullptr, table, "Насосная станция ПС", "", 1, services);
    card.OnInitDialog();
    ASSERT_EQ(card.pageCount(), 2);
    card.resize(560, 320);
    card.show();
    // Showing, layout and painting are spread over several events, so the loop runs repeatedly
    // before the window is grabbed.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const auto* list = card.page(0)->findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), "смесительная");
    // QImage::save does not create folders.
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const QImage first = card.grab().toImage();
    first.save(QStringLiteral(PICTURE_DIR "/object_card.png"));
    // The second page has to be current before it can appear in the picture.
    card.tabs()->setCurrentIndex(1);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    card.grab().toImage().save(QStringLiteral(PICTURE_DIR "/object_card_second_tab.png"));
    EXPECT_FALSE(first.isNull());
}

} // namespace
} // namespace pelta::results

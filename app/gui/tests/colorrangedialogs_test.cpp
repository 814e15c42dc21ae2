/*
 * Checks the two colour range dialogs against a temporary profile: what they show for a field, and
 * what they store on OK. Choosing a field in the combo box loads its limits and colours, from the
 * profile if a complete value is there and from the table defaults otherwise. Accepting validates
 * the limits, then writes both the field's values and the name of the field, so the next dialog
 * opens on it. The pipes and consumers dialogs use separate profile sections and separate custom
 * colours.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/gui/dialogs/colorrangedialogs.h"
#include "app/shell/colorranges.h"
#include "guifixture.h"
#include "platform/dao/database.h"
#include "platform/dao/tabledef.h"
#include "platform/prompt/scriptedprompter.h"

namespace pelta::app {
namespace {

// Creates a help database with a single row, for a8, and returns its path. The other fields have
// no row on purpose, so one dialog shows both a caption and the fallback to the field's name.
std::string helpWithPipeRows(const std::filesystem::path& folder) {
    const std::string file = (folder / "Help_Основная.mdb").string();
    dao::Database::createDatabase(file);
    dao::Database db;
    db.open(file);
    dao::TableDef help("Help_UT_OUT");
    // A counter field numbers itself, which is why the INSERT below leaves it out.
    help.addField(dao::FieldDef::counter("nomer"));
    for (const char* column : {"English", "Help", "Stand_Razmer", "Velichina"})
        help.addField(dao::FieldDef::text(column, 255));
    db.createTable(help);
    db.execute(
        "INSERT INTO [Help_UT_OUT] ([English], [Help], [Stand_Razmer], [Velichina]) VALUES (?, ?, ?, ?)",
        {dao::Variant("a8"), dao::Variant("Удельные потери напора"), dao::Variant("мм/м"),
         dao::Variant("Удельные потери")});
    return file;
}

// The cast is unchecked, so the id must belong to a line edit that this dialog has.
QString text(ColourRangeDialog& dialog, int id) {
    return static_cast<QLineEdit*>(dialog.control(id))->text();
}

TEST(ColourRangeDialogs, PipesDialogDefaultsProfileAndOk) {
    testing::GuiFixture fixture;
    const std::string help = helpWithPipeRows(fixture.folder());
    CColorRangeDlg dialog(fixture.profile(), help, "UT_OUT");
    EXPECT_EQ(dialog.windowTitle(), "Укажите пределы параметров для выделения");
    auto* combo = static_cast<QComboBox*>(dialog.control(1351));
    ASSERT_EQ(combo->count(), 11);
    // The help caption with the stored unit; a field without a help row shows its name.
    EXPECT_EQ(combo->itemText(4), "Удельные потери напора, мм/м");
    EXPECT_EQ(combo->itemText(0), "a18");
    EXPECT_EQ(combo->currentIndex(), -1); // nothing chosen before
    // Third limits are kept but not edited.
    EXPECT_FALSE(dialog.control(3211)->isEnabled());
    EXPECT_FALSE(dialog.control(15256)->isEnabled());

    // a8 never chosen: its table defaults in both groups with red, green, blue.
    // A damaged value (11 numbers) counts as none.
    fixture.profile().writeString("ColorAn", "a8", "1 255 2 65280 3 16711680 4 255 5 65280 6");
    combo->setCurrentIndex(4);
    // A complete value has 12 numbers: two groups of three limit and colour pairs. Had the damaged
    // one been read anyway, this limit would be 1 and the next 2.
    EXPECT_EQ(text(dialog, 3209), "200");
    EXPECT_EQ(text(dialog, 3210), "400");
    EXPECT_EQ(text(dialog, 15252), "200");
    EXPECT_EQ(text(dialog, 15254), "400");
    testing::savePicture(dialog, "colour-range-pipes");

    // Replaces the colour picker with a fixed answer, so the click below opens no modal window
    // that would wait for a user.
    dialog.setColourChooser([](QWidget*, const QColor&) { return QColor(0x12, 0x34, 0x56); });
    static_cast<QPushButton*>(dialog.control(15255))->click();
    static_cast<QLineEdit*>(dialog.control(3210))->setText("450.5");
    dialog.accept();
    EXPECT_EQ(dialog.field(), "a8");
    ASSERT_EQ(dialog.ranges().size(), 2u);
    // Only the edited limit changes; the third stays 0, since its control is disabled.
    EXPECT_EQ(dialog.ranges()[0].limits, (std::array<double, 3>{200, 450.5, 0}));
    // Colours are 0xRRGGBB here but have their bytes reversed in the profile: 0x123456 is stored
    // as 0x563412, which is 5649426, and red 0xFF0000 as 255.
    EXPECT_EQ(dialog.ranges()[1].colours, (std::array<std::uint32_t, 3>{0xFF0000, 0x123456, 0x0000FF}));
    // Stored as "%f %d " pairs with the old programs' colour numbers (0x00BBGGRR).
    EXPECT_EQ(fixture.profile().getString("ColorAn", "a8"),
              "200.000000 255 450.500000 65280 0.000000 16711680 200.000000 255 400.000000 5649426 0.000000 "
              "16711680 ");
    EXPECT_EQ(fixture.profile().getString("ColorAnFN", "fn"), "a8");

    // The next opening starts on a8 with the stored values.
    CColorRangeDlg again(fixture.profile(), help, "UT_OUT");
    EXPECT_EQ(static_cast<QComboBox*>(again.control(1351))->currentIndex(), 4);
    EXPECT_EQ(text(again, 3210), "450.5");
}

TEST(ColourRangeDialogs, ConsumersDialogWithoutHelpDatabase) {
    testing::GuiFixture fixture;
    // The help file does not exist, which must not stop the dialog: it still lists its 13 fields,
    // under their plain names.
    CColorRange3Dlg dialog(fixture.profile(), (fixture.folder() / "missing.mdb").string(), "PT_OUT");
    auto* combo = static_cast<QComboBox*>(dialog.control(1351));
    ASSERT_EQ(combo->count(), 13);
    EXPECT_EQ(combo->itemText(12), "Q_obesp_gvs_min");
    // control() gives null for an id the dialog lacks, so shared code has to check before using a
    // second-group control.
    EXPECT_EQ(dialog.control(15252), nullptr); // one group only
    combo->setCurrentIndex(4);
    EXPECT_EQ(text(dialog, 3210), "0.5");
    // Bad input keeps the dialog open and the profile untouched.
    prompt::ScriptedPrompter prompter([](const std::string& problem) { ADD_FAILURE() << problem; });
    // One message is scripted for the one bad entry; anything unexpected fails the test through
    // the handler above.
    prompter.expectMessageBox(prompt::Answer::Ok, "Введите число");
    dialog.setPrompter(&prompter);
    static_cast<QLineEdit*>(dialog.control(3209))->setText("abc");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(fixture.profile().contains("ColorAn1", "dop17"));
    // The same dialog accepts once the text is a number, so the refusal left it usable.
    static_cast<QLineEdit*>(dialog.control(3209))->setText("0.1");
    dialog.accept();
    EXPECT_EQ(dialog.field(), "dop17");
    EXPECT_EQ(fixture.profile().getString("ColorAnFN1", "fn"), "dop17");
}

TEST(ColourRangeDialogs, EachKindKeepsItsCustomColours) {
    auto& pipes = ColourRangeDialog::customColours(RangeDialogKind::Pipes);
    auto& consumers = ColourRangeDialog::customColours(RangeDialogKind::Consumers);
    // The low byte is red, so 0x7F0000 has only its blue part set.
    EXPECT_EQ(pipes[1], QColor(0, 0, 0x7F)); // stored 0x7F0000: dark blue
    EXPECT_EQ(pipes[4], QColor(0x7F, 0, 0));
    pipes[0] = Qt::yellow;
    EXPECT_EQ(consumers[0], QColor(Qt::black));
    // The reference leads to colours shared by all dialogs of the kind, so the change is undone
    // for tests that run later in the same process.
    pipes[0] = Qt::black;
}

} // namespace
} // namespace pelta::app

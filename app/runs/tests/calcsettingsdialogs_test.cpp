/*
 * Drives the planned, actual and deviation settings dialogs through their numbered controls and
 * checks three results: which controls are enabled, what is stored in the profile, and what
 * command line the settings give. The fixture gives each test a fresh temporary folder with its
 * own profile file, so a test must write the keys it depends on before it constructs a dialog.
 * Control numbers belong to one dialog: 1291 is a line edit in the planned one and a radio button
 * in the deviation one. Message boxes are answered by a scripted prompter installed ahead of the
 * action that raises them.
 */
#include "app/runs/calcsettingsdialogs.h"
#include "platform/archive/processarchive.h"
#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"
#include "platform/prompt/scriptedprompter.h"
#include "runtestsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace pelta::app {
namespace {

const EngineTarget kTarget{QStringLiteral("/d/s.mdb"), QStringLiteral("/d/s.mdb")};

// Shows the widget and runs pending events first, so that layout is done before the grab.
// PICTURE_DIR must be a string literal, since it is joined to the file name pattern at compile
// time. The result of the save is ignored: a picture that can't be written fails no test.
void savePicture(QWidget& widget, const char* name) {
    widget.show();
    QApplication::processEvents();
    QDir().mkpath(PICTURE_DIR);
    widget.grab().save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromUtf8(name)));
}

class SettingsDialogs : public ::testing::Test {
protected:
    // Qt aborts when a widget is created without a QApplication, so one is ensured before any test
    // body builds a dialog.
    SettingsDialogs() { testing::ensureApplication<QApplication>(); }
    fs::TempFolder folder{"pelta-settings-dialogs"};
    // Must stay declared after folder, because its initialiser reads the folder's path.
    // Destruction runs in reverse, so the profile goes before the folder.
    profile::Profile profile = profile::Profile::atFile((folder.path() / "pelta.ini").string());

    // Gives null for a control of another class, and callers dereference the result unchecked, so
    // pass only numbers of check boxes.
    static QCheckBox* check(QWidget* w) { return qobject_cast<QCheckBox*>(w); }
};

TEST_F(SettingsDialogs, PlannedOpensWithDefaultsAndItsEnabledStates) {
    PlannedCalcSettingsDialog dialog(profile);
    EXPECT_EQ(dialog.windowTitle(), "Установки расчета планового режима");
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.control(1230))->text(), "-32");
    EXPECT_TRUE(check(dialog.control(1257))->isChecked());
    EXPECT_TRUE(check(dialog.control(1263))->isChecked());
    EXPECT_TRUE(check(dialog.control(1262))->isChecked());
    EXPECT_TRUE(check(dialog.control(1264))->isChecked());
    EXPECT_FALSE(check(dialog.control(1309))->isChecked());
    // Specific flows on: the thermal switches are locked.
    for (int id : {1346, 1263, 1262, 1341})
        EXPECT_FALSE(dialog.control(id)->isEnabled()) << id;
    EXPECT_FALSE(dialog.control(1336)->isEnabled()); // no enclosing network
    EXPECT_FALSE(dialog.control(1355)->isEnabled()); // IsDop 0
    // isHidden tests the control's own hidden flag. isVisible would be false for every control
    // here, as the dialog has not been shown yet.
    EXPECT_TRUE(dialog.control(1342)->isHidden());
    EXPECT_TRUE(dialog.control(1349)->isHidden());
    EXPECT_EQ(dialog.settings().iterationLimit, 20);
    savePicture(dialog, "planned-settings-defaults");

    // click() acts like a user and emits clicked, which setChecked does not. It turns 1264 off,
    // and the four controls locked above become enabled.
    check(dialog.control(1264))->click();
    for (int id : {1346, 1263, 1262, 1341})
        EXPECT_TRUE(dialog.control(id)->isEnabled()) << id;
    savePicture(dialog, "planned-settings-thermal");
}

TEST_F(SettingsDialogs, PlannedOkWritesTheProfileAndTheNextOpeningShowsIt) {
    // Has to be stored before the dialog is built: with 1 here control 1355 opens enabled, while
    // the default test finds it disabled.
    profile.writeInt("Settings", "IsDop", 1);
    {
        PlannedCalcSettingsDialog dialog(profile);
        EXPECT_TRUE(dialog.control(1355)->isEnabled());
        // Stands in for the file chooser, so the click on 1293 gets a fixed path at once instead
        // of waiting for a user.
        dialog.setDatabaseChooser([](QWidget*) { return QStringLiteral("/d/Магистраль.mdb"); });
        qobject_cast<QPushButton*>(dialog.control(1293))->click();
        EXPECT_TRUE(dialog.control(1336)->isEnabled());
        check(dialog.control(1336))->setChecked(true);
        qobject_cast<QLineEdit*>(dialog.control(1230))->setText("-18.5");
        check(dialog.control(1264))->click();
        check(dialog.control(1262))->setChecked(false);
        qobject_cast<QComboBox*>(dialog.control(1346))->setCurrentIndex(2);
        check(dialog.control(1355))->setChecked(true);
        qobject_cast<QPushButton*>(dialog.control(1))->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The edits can be traced in the text: "-18.5" follows -Tn, combo index 2 follows
        // -tp_metod, and the chosen path follows -mn. The order of the arguments is checked too,
        // because the whole line is compared.
        EXPECT_EQ(plannedRunArguments(kTarget, dialog.settings(), false).join(' '),
                  "/d/s.mdb -f /d/s.mdb -dross_yes -iter 20 -dross -Tn -18.5 -tp_metod 2 -trtp 0 -mn "
                  "/d/Магистраль.mdb -tg -no_teplovyd -save_po -is_dop");
    }
    // A second Profile object on the same file shows that the values reached the disk, not just
    // the memory of the first object.
    profile::Profile reopened = profile::Profile::atFile(profile.fileName());
    PlannedCalcSettingsDialog again(reopened);
    EXPECT_EQ(qobject_cast<QLineEdit*>(again.control(1230))->text(), "-18.5");
    EXPECT_EQ(qobject_cast<QLineEdit*>(again.control(1291))->text(), "/d/Магистраль.mdb");
    EXPECT_FALSE(check(again.control(1264))->isChecked());
    EXPECT_FALSE(check(again.control(1262))->isChecked());
    EXPECT_EQ(qobject_cast<QComboBox*>(again.control(1346))->currentIndex(), 2);
    EXPECT_FALSE(check(again.control(1355))->isChecked()); // the contractual load is not kept
    // The stored path is enough to enable 1336, without choosing the database again.
    EXPECT_TRUE(again.control(1336)->isEnabled());
}

TEST_F(SettingsDialogs, PlannedRefusesATemperatureThatIsNoNumber) {
    auto script =
        std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
    script->expectMessageBox(prompt::Answer::Ok, "Введите число");
    // Takes ownership of the script, so expectations must be added before this line. It is
    // declared before the dialog and therefore outlives it.
    prompt::ScopedPrompter scoped(std::move(script));
    PlannedCalcSettingsDialog dialog(profile);
    qobject_cast<QLineEdit*>(dialog.control(1230))->setText("минус");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The refused text leaves no Tn key behind, not even a default.
    EXPECT_FALSE(profile.contains("Settings", "Tn"));
}

TEST_F(SettingsDialogs, CancelLeavesTheProfileAlone) {
    PlannedCalcSettingsDialog dialog(profile);
    check(dialog.control(1309))->setChecked(true);
    qobject_cast<QPushButton*>(dialog.control(2))->click();
    // Checks that the key is absent, which also rules out a default value written on cancel.
    EXPECT_FALSE(profile.contains("Settings", "veter"));
}

// Stored GWS 3 and GWS2 1 are not shown: both combos open at "Расчетная", and OK writes 0 over
// them. The stored detaliz 0 likewise ends as 1.
TEST_F(SettingsDialogs, ActualResetsHotWaterAndLocksForSummer) {
    profile.writeInt("Settings", "GWS", 3);
    profile.writeInt("Settings", "GWS2", 1);
    profile.writeInt("Settings", "detaliz", 0);
    ActualCalcSettingsDialog dialog(profile);
    EXPECT_EQ(dialog.windowTitle(), "Установки расчета фактического режима");
    EXPECT_EQ(qobject_cast<QComboBox*>(dialog.control(1249))->currentText(), "Расчетная");
    EXPECT_EQ(qobject_cast<QComboBox*>(dialog.control(1250))->currentText(), "Расчетная");
    EXPECT_FALSE(dialog.control(1249)->isEnabled());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.control(1333))->isChecked());
    EXPECT_TRUE(dialog.control(1336)->isHidden());
    EXPECT_TRUE(dialog.control(1309)->isEnabled());
    savePicture(dialog, "actual-settings-defaults");

    // Switching 1342 on moves the radio choice to 1334, locks 1333 and 1309, and later adds -leto
    // to the arguments.
    check(dialog.control(1342))->click();
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.control(1334))->isChecked());
    EXPECT_FALSE(dialog.control(1309)->isEnabled());
    EXPECT_FALSE(dialog.control(1333)->isEnabled());
    savePicture(dialog, "actual-settings-summer");
    qobject_cast<QPushButton*>(dialog.control(1))->click();
    // The fallback of -1 tells a missing key from a stored 0.
    EXPECT_EQ(profile.getInt("Settings", "GWS", -1), 0);
    EXPECT_EQ(profile.getInt("Settings", "GWS2", -1), 0);
    EXPECT_EQ(profile.getInt("Settings", "leto2", -1), 1);
    EXPECT_EQ(profile.getInt("Settings", "detaliz", -1), 1);
    EXPECT_EQ(actualRunArguments(kTarget, dialog.settings()).join(' '),
              "/d/s.mdb -f /d/s.mdb -iter 20 -Tn -32 -GWS 0 -GWS2 0 -a -leto");
}

TEST_F(SettingsDialogs, DeviationsGridRegimeAndStoring) {
    DeviationSettingsDialog dialog(profile, QDate(2026, 1, 14));
    EXPECT_EQ(dialog.windowTitle(), "Установки для расчета отклонений");
    QTableWidget* grid = dialog.grid();
    // An assertion that stops the test, since the header and item pointers below are used without
    // a null check.
    ASSERT_EQ(grid->rowCount(), 24);
    // Rows start at 20:00 and wrap at midnight, so row r stands for hour (20 + r) % 24: row 4
    // gives 0 and row 23 gives 19.
    EXPECT_EQ(grid->verticalHeaderItem(0)->text(), "20:00");
    EXPECT_EQ(grid->verticalHeaderItem(4)->text(), "0:00");
    EXPECT_EQ(grid->verticalHeaderItem(5)->text(), "1:00");
    EXPECT_EQ(grid->verticalHeaderItem(23)->text(), "19:00");
    EXPECT_TRUE(dialog.control(1264)->isEnabled());
    EXPECT_FALSE(dialog.control(1263)->isEnabled()); // specific flows on
    savePicture(dialog, "deviation-settings-defaults");

    check(dialog.control(1264))->click();
    EXPECT_TRUE(dialog.control(1263)->isEnabled());
    // This choice locks all three switches but keeps their values, so 1264 stays off as clicked
    // above.
    qobject_cast<QRadioButton*>(dialog.control(1291))->click();
    for (int id : {1264, 1263, 1262})
        EXPECT_FALSE(dialog.control(id)->isEnabled()) << id;
    EXPECT_FALSE(check(dialog.control(1264))->isChecked()); // values kept

    grid->item(0, 0)->setText("-12.5");
    // Text that is no number is read as 0.0 here and does not stop the dialog, unlike the
    // temperature in the planned dialog.
    grid->item(23, 0)->setText("холодно");
    qobject_cast<QPushButton*>(dialog.control(1340))->click();
    // Button 1340 closes with its own result code instead of Accepted, yet plan and ur are still
    // stored.
    EXPECT_EQ(dialog.result(), DeviationSettingsDialog::kCurrentMomentCode);
    EXPECT_EQ(dialog.settings().hourlyTemperatures[0], -12.5);
    EXPECT_EQ(dialog.settings().hourlyTemperatures[23], 0.0);
    EXPECT_EQ(profile.getInt("Settings", "plan", -1), 1);
    EXPECT_EQ(profile.getInt("Settings", "ur", -1), 0);
    EXPECT_FALSE(profile.contains("Settings", "rezultat"));
}

TEST_F(SettingsDialogs, DeviationsFetchFromTheArchiveFile) {
    const QDate day(2026, 1, 14);
    {
        // The inner scope destroys the writer before the dialog opens the archive.
        archive::ArchiveWriter writer(folder.path() / "archive.db");
        // Hour n after 20:00 holds -n, so each row has its own value: row 0 shows "0", and row 23,
        // at 19:00 on the next day, shows "-23".
        for (int hour = 0; hour < 24; ++hour)
            writer.add("parametri\\temp_vozdyha2",
                       QDateTime(day, QTime(20, 0)).addSecs(3600 * hour).toSecsSinceEpoch(),
                       std::to_string(-hour), archive::ValueType::Integer);
        writer.commit();
    }
    // The folder goes under server and the file name under project; the fetch finds the archive
    // from the two together.
    profile.writeString("Settings", "server", folder.path().string());
    profile.writeString("Settings", "project", "archive.db");

    DeviationSettingsDialog dialog(profile, day);
    check(dialog.control(1322))->setChecked(true);
    qobject_cast<QPushButton*>(dialog.control(1293))->click();
    EXPECT_EQ(dialog.grid()->item(0, 0)->text(), "0");
    EXPECT_EQ(dialog.grid()->item(23, 0)->text(), "-23");
    // Stored by the fetch itself, as OK was never pressed.
    EXPECT_EQ(profile.getInt("Settings", "rezultat", -1), 1);
    savePicture(dialog, "deviation-settings-fetched");
}

TEST_F(SettingsDialogs, DeviationsMissingArchiveGivesAMessage) {
    auto script =
        std::make_unique<prompt::ScriptedPrompter>([](const std::string& p) { ADD_FAILURE() << p; });
    script->expectMessageBox(prompt::Answer::Ok, "Архив не найден");
    prompt::ScopedPrompter scoped(std::move(script));
    profile.writeString("Settings", "server", folder.path().string());
    profile.writeString("Settings", "project", "нет.db");
    DeviationSettingsDialog dialog(profile, QDate(2026, 1, 14));
    // A marker value: it must survive the failed fetch, which shows that the grid is not cleared
    // before the archive is found.
    dialog.grid()->item(3, 0)->setText("-7");
    qobject_cast<QPushButton*>(dialog.control(1293))->click();
    EXPECT_EQ(dialog.grid()->item(3, 0)->text(), "-7");
}

} // namespace
} // namespace pelta::app

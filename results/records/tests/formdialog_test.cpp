/*
 * Builds forms field by field, lets the form create its Qt controls, then acts on those controls
 * and checks what the form reports. Field values go in before OnInitialUpdate, which makes the
 * controls start from them; later edits are collected in a map from group key to field name to new
 * value. The date tests go through the "..." button and the picker it opens, and the help test
 * depends on real keyboard focus.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>

#include "results/gui/smallcontrols.h"
#include "results/records/formdialog.h"
#include "results/records/tests/recordsfixture.h"

namespace pelta::results {
namespace {

// Tests keep FormField pointers across later AddField calls, so they rely on a field staying at
// its address while the form grows.
class FormTest : public ::testing::Test {
protected:
    QApplication& app = testing::application(); // before the form
    CFormDialog form;

    // A caption and an edit of `name`, with a "..." for a date; the line ended.
    FormField* addEdit(const std::string& name, const std::string& value, int daoType, int group = 0) {
        // The order of the calls fixes the control ids: caption, edit, then the button, so a
        // date's button has the edit's id plus one.
        form.AddField(FormCaption, name + ":");
        FormField* edit = form.AddField(FormEdit, name);
        edit->value = value;
        edit->daoType = daoType;
        edit->size = 20;
        edit->groupKey = group;
        edit->tableName = "Здание";
        if (daoType == 8) {
            FormField* button = form.AddField(FormButton, "");
            button->linked = edit;
        }
        form.ClearLastFieldFlag();
        return edit;
    }
};

// Ids are consecutive: 10240 fields ending at 11239 start at 1000. A refused field returns null
// and leaves the count as it was.
TEST_F(FormTest, TheLastFieldHasId11239AndOneMoreIsRefused) {
    FormField* last = nullptr;
    for (int i = 0; i < CFormDialog::kMaxFields; ++i)
        last = form.AddField(FormCaption, "f");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->controlId, 11239);
    EXPECT_EQ(form.fieldOfControl(11239), last);
    EXPECT_EQ(form.AddField(FormCaption, "g"), nullptr);
    EXPECT_EQ(form.fieldCount(), 10240);
}

TEST_F(FormTest, ControlsStartFromTheirValuesAndChangesLandUnderGroupAndName) {
    FormField* name = addEdit("name", "Дом", 10, 1);
    form.AddField(FormCaption, "Флаг");
    FormField* lower = form.AddField(FormCheckBox, "lower");
    // The comparison is case-sensitive: "true" leaves the box unchecked, while "TRUE" below checks
    // it.
    lower->value = "true";
    form.ClearLastFieldFlag();
    FormField* upper = form.AddField(FormCheckBox, "upper");
    upper->value = "TRUE";
    upper->groupKey = 2;
    form.ClearLastFieldFlag();
    FormField* state = form.AddField(FormDropDown, "sost");
    // The first two entries are not offered as items; code and text pairs follow them. The value
    // "Б" finds the code "Б " in spite of its trailing blank, so the list shows "Без".
    state->list = {"1", "2", "А", "Активный", "Б ", "Без"};
    state->value = "Б";
    state->groupKey = 2;
    form.ClearLastFieldFlag();
    FormField* two = form.AddField(FormDropDown, "two");
    // Nothing follows the two leading entries here, and the list below ends in a code without its
    // text; both give an empty drop-down.
    two->list = {"1", "2"};
    FormField* three = form.AddField(FormDropDown, "three");
    three->list = {"1", "2", "А"};
    three->value = "А";
    form.ClearLastFieldFlag();
    form.resize(500, 300);
    form.OnInitialUpdate();

    EXPECT_FALSE(qobject_cast<QCheckBox*>(lower->control)->isChecked());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(upper->control)->isChecked());
    auto* stateList = qobject_cast<QComboBox*>(state->control);
    EXPECT_EQ(stateList->count(), 2);
    EXPECT_EQ(stateList->currentText(), QStringLiteral("Без"));
    EXPECT_EQ(qobject_cast<QComboBox*>(two->control)->count(), 0);
    EXPECT_EQ(qobject_cast<QComboBox*>(three->control)->count(), 0);
    EXPECT_EQ(qobject_cast<QLineEdit*>(name->control)->text(), QStringLiteral("Дом"));
    // Filling the controls with their starting values must not count as a change.
    EXPECT_TRUE(form.changes().empty());

    qobject_cast<QLineEdit*>(name->control)->setText(QStringLiteral("Дом 2"));
    // Item 0 shows "Активный", but the change map receives its code, "А".
    stateList->setCurrentIndex(0);
    qobject_cast<QCheckBox*>(lower->control)->click();
    qobject_cast<QCheckBox*>(upper->control)->click();
    // The field "lower" never had a group set, so its change lands under 0; "sost" and "upper"
    // share group 2.
    const CFormDialog::ChangeMap expected = {
        {0, {{"lower", "TRUE"}}}, {1, {{"name", "Дом 2"}}}, {2, {{"sost", "А"}, {"upper", "FALSE"}}}};
    EXPECT_EQ(form.changes(), expected);
    EXPECT_EQ(form.GetFieldText(*name), "Дом 2");
    EXPECT_EQ(form.SetFieldTextByName("", "name", "Дом 3"), 1);
    EXPECT_EQ(form.GetFieldText(*name), "Дом 3");
    // Setting text by name is refused for a drop-down, with 0 as the result, although the field
    // exists.
    EXPECT_EQ(form.SetFieldTextByName("", "sost", "x"), 0);
}

TEST_F(FormTest, ADateChosenInThePickerIsWrittenDayMonthYear) {
    FormField* built = addEdit("built", "1.02.2010", 8);
    form.resize(500, 300);
    form.show();
    form.OnInitialUpdate();
    // No date field opened yet: a chosen date goes nowhere.
    form.dateChosen(42000);
    EXPECT_EQ(form.GetFieldText(*built), "1.02.2010");
    // addEdit creates the button straight after the edit.
    FormField* button = form.fieldOfControl(built->controlId + 1);
    ASSERT_NE(button, nullptr);
    qobject_cast<QPushButton*>(button->control)->click();
    EXPECT_FALSE(form.datePicker()->isHidden());
    EXPECT_EQ(form.datePicker()->selectedDate(), QDate(2010, 2, 1));
    // Dates travel as days since 30 December 1899, the zero day of DAO dates; 5 March 2015 is day
    // 42068.
    const long day = QDate(1899, 12, 30).daysTo(QDate(2015, 3, 5));
    emit form.datePicker()->dateConfirmed(0, day);
    // The day has no leading zero, but the month always takes two digits.
    EXPECT_EQ(form.GetFieldText(*built), "5.03.2015");
    EXPECT_EQ(form.changes().at(0).at("built"), "5.03.2015");
}

// The date button is used first so that the form has a last opened date field. Help must still
// follow the keyboard focus and name "floors", not "built".
TEST_F(FormTest, ShiftF1ShowsTheHelpOfTheFocusedField) {
    FormField* built = addEdit("built", "1.02.2010", 8);
    FormField* floors = addEdit("floors", "5", 4);
    std::vector<std::string> shown;
    form.setHelpHandler(
        [&](int, const std::string& table, const std::string& name) { shown.push_back(table + "." + name); });
    form.resize(500, 300);
    form.show();
    form.activateWindow();
    form.OnInitialUpdate();
    qobject_cast<QPushButton*>(form.fieldOfControl(built->controlId + 1)->control)->click();
    form.datePicker()->hide();
    floors->control->setFocus();
    // Focus is granted to an active window through the event loop, so pending events must run
    // before the check below.
    QApplication::processEvents();
    ASSERT_TRUE(floors->control->hasFocus());
    form.showFocusedFieldHelp();
    EXPECT_EQ(shown, (std::vector<std::string>{"Здание.floors"}));
}

} // namespace
} // namespace pelta::results

// The numeric edit as a user types, pastes and leaves it.

#include "dialogs/controls/maskedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "dialogs/controls/tests/controlsfixture.h"

namespace pelta::dialogs {
namespace {

using testing::application;
using testing::RecordingGrid;
using testing::showActive;

// Two numeric edits share one window, so focus can pass from the edit under test to the other one.
// Both are children of window_, which deletes them.
class MaskEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        edit_ = new CMaskEdit(&window_);
        other_ = new CMaskEdit(&window_);
        other_->move(0, 40);
        ASSERT_TRUE(showActive(window_));
        edit_->setFocus();
        QApplication::processEvents();
    }
    // Moves the focus away and lets the event loop run, so the leaving edit has handled its focus
    // loss before the test reads its text.
    void leave() {
        other_->setFocus();
        QApplication::processEvents();
    }

    bool applicationReady_ = (application(), true);
    RecordingGrid window_;
    CMaskEdit* edit_ = nullptr;
    CMaskEdit* other_ = nullptr;
};

TEST_F(MaskEditTest, TypingIsCleanedAndTheCaretStays) {
    edit_->SetMode(MaskMode::Real, false, 1000);
    QTest::keyClicks(edit_, "12,5");
    EXPECT_EQ(edit_->text(), QStringLiteral("12.5"));
    // With the caret at 2, typing x makes "12x5" and puts the caret at 3; removing the x must
    // bring it back to 2.
    edit_->setText(QStringLiteral("125"));
    edit_->setCursorPosition(2);
    QTest::keyClicks(edit_, "x");
    EXPECT_EQ(edit_->text(), QStringLiteral("125"));
    EXPECT_EQ(edit_->cursorPosition(), 2); // where the removed character was typed
    QTest::keyClicks(edit_, "-");
    EXPECT_EQ(edit_->text(), QStringLiteral("12e5")); // a sign after a digit is the exponent
}

TEST_F(MaskEditTest, IntegerModeEndsAtThePoint) {
    edit_->SetMode(MaskMode::Integer, true, 1000);
    // insert() delivers the text in one piece, as a paste does, while keyClicks below has it
    // cleaned after each key.
    edit_->insert(QStringLiteral("12.5"));
    EXPECT_EQ(edit_->text(), QStringLiteral("12"));
    edit_->clear();
    QTest::keyClicks(edit_, ",5");
    EXPECT_EQ(edit_->text(), QStringLiteral(",5"));
}

TEST_F(MaskEditTest, PasteIsLimitedAndOtherScriptsRemoved) {
    edit_->SetMode(MaskMode::Integer, true, 1000);
    edit_->insert(QString(10000, QLatin1Char('7')));
    EXPECT_EQ(edit_->text().size(), 1000);
    edit_->clear();
    // Two Arabic-Indic digits, the U+2212 minus and the space are all dropped, leaving "34".
    edit_->insert(QStringLiteral("\u0661\u0662\u22123 4"));
    EXPECT_EQ(edit_->text(), QStringLiteral("34"));
}

TEST_F(MaskEditTest, LeavingShowsTheNumber) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {{"", ""}, {"1e", "1"}, {"007", "7"}, {"1e400", "3.5"}};
    for (const Case& c : cases) {
        edit_->SetMode(MaskMode::Real, true, 1000);
        // This text must be in place before the focus arrives: "1e400" is out of range, and
        // leaving then brings back the "3.5" the edit held on entry.
        edit_->setText(QStringLiteral("3.5"));
        edit_->setFocus();
        QApplication::processEvents();
        edit_->setText(QString::fromLatin1(c.typed));
        leave();
        EXPECT_EQ(edit_->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    edit_->SetMode(MaskMode::FreeText, true, 1000);
    edit_->setFocus();
    edit_->setText(QStringLiteral("1e"));
    leave();
    EXPECT_EQ(edit_->text(), QStringLiteral("1e"));
}

} // namespace
} // namespace pelta::dialogs

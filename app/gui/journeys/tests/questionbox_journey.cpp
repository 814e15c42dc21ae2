// pelta's own questions read in Russian: the buttons of "Закрыть схему?" are
// "Да" and "Нет", and each does what it says.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

#include "app/gui/frame/mainframe.h"
#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

// The texts of the buttons of the question box on screen, without mnemonics.
QStringList questionButtons() {
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
            for (QAbstractButton* button : box->buttons())
                texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    return texts;
}

int openSchemeWindows() {
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<app::MainFrame*>(top))
            for (QMdiArea* area : frame->findChildren<QMdiArea*>())
                count += static_cast<int>(area->subWindowList().size());
    return count;
}

TEST(QuestionBoxJourney, ClosingTheSchemeAsksWithRussianButtons) {
    run([](User& user) {
        user.startPelta();
        ASSERT_EQ(user.look(openSchemeWindows), 1);
        user.menu({"Файл", "Закрыть"});
        user.waitUntil("the question", [] { return !questionButtons().isEmpty(); });
        user.grab("close-scheme-question");
        EXPECT_EQ(user.look(questionButtons), (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
        user.answer("Закрыть схему?", "Нет");
        user.waitForMainWindow();
        EXPECT_EQ(user.look(openSchemeWindows), 1) << "«Нет» keeps the scheme";
        user.menu({"Файл", "Закрыть"});
        user.answer("Закрыть схему?", "Да");
        user.waitForMainWindow();
        EXPECT_EQ(user.look(openSchemeWindows), 0) << "«Да» closes it";
    });
}

} // namespace
} // namespace pelta::journey

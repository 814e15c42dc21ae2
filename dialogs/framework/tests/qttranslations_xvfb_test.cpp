// Qt's own texts in Russian: a question's buttons, answered on screen with the
// mouse, and the titles Qt gives its standard file dialogs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "dialogs/framework/qttranslations.h"
#include "dialogs/framework/tests/gridfixture.h"

namespace pelta::dialogs {
namespace {

TEST(QtTranslations, QuestionButtonsAndFileDialogTitlesAreRussian) {
    testing::gridApplication();
    ASSERT_TRUE(installQtTranslations());
    ASSERT_TRUE(installQtTranslations()); // a second caller (the library after pelta) changes nothing

    // The question as a user meets it: read its buttons, grab it, click "Нет".
    QStringList seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no question on screen";
            return;
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        for (QAbstractButton* button : box->buttons())
            seen << button->text().remove(QLatin1Char('&'));
        std::filesystem::create_directories(PICTURE_DIR);
        box->grab().save(QStringLiteral(PICTURE_DIR "/qt-question-ru.png"));
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    const auto answer =
        QMessageBox::question(nullptr, QStringLiteral("Вопрос"), QStringLiteral("Удалить запись?"),
                              QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answer, QMessageBox::No);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));

    // Qt's own titles of a file dialog opened without one, and its buttons.
    struct Case {
        QFileDialog::AcceptMode mode;
        QFileDialog::FileMode files;
        const char* title;
    };
    for (const Case& c : {Case{QFileDialog::AcceptOpen, QFileDialog::ExistingFile, "Открыть"},
                          Case{QFileDialog::AcceptSave, QFileDialog::AnyFile, "Сохранить как"},
                          Case{QFileDialog::AcceptOpen, QFileDialog::Directory, "Найти каталог"}}) {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(c.files);
        dialog.setAcceptMode(c.mode);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.title);
        bool cancelFound = false;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            cancelFound = cancelFound || button->text().remove(QLatin1Char('&')) == QStringLiteral("Отмена");
        EXPECT_TRUE(cancelFound) << c.title;
        if (c.mode == QFileDialog::AcceptSave)
            dialog.grab().save(QStringLiteral(PICTURE_DIR "/qt-filedialog-ru.png"));
        dialog.reject();
    }
}

} // namespace
} // namespace pelta::dialogs

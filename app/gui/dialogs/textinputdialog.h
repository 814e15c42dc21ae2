#pragma once
// The one-line input dialog: a prompt, an edit and the caption as the window
// title; template 1544 hides what is typed (the password prompt).

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace pelta::app {

class TextInputDialog : public QDialog {
    Q_OBJECT
public:
    enum Template : int { Text = 111, Password = 1544 };

    TextInputDialog(QWidget* parent, const QString& caption, const QString& prompt, const QString& initial,
                    int templateId = Text);

    // The typed text (taken on OK).
    QString inputText() const { return input_; }
    QLineEdit* edit() const { return edit_; }
    QLabel* prompt() const { return prompt_; }

    void accept() override;

private:
    QLabel* prompt_;
    QLineEdit* edit_;
    QString input_;
};

// The database opener's prompt when a password is refused: "Введите пароль"
// with an empty caption; the typed text after OK, nothing after Cancel.
std::optional<QString> askPassword(QWidget* mainWindow);

} // namespace pelta::app

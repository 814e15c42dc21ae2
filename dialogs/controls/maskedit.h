#pragma once
// CMaskEdit: a line edit with a free-text, integer or real mode that cleans
// its text on every change and, in a number mode, shows the number as the
// dialogs show numbers when it loses the focus.

#include <QLineEdit>

#include "dialogs/controls/maskfilter.h"

namespace pelta::dialogs {

class CMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CMaskEdit(QWidget* parent = nullptr);

    // Mode, sign permission and the length limit; true when the mode was set.
    bool SetMode(MaskMode mode, bool signs, int lengthLimit);
    bool SetModeOnly(MaskMode mode);
    MaskMode GetMode() const { return mode_; }
    void SetSignPermission(bool signs) { signs_ = signs; }
    bool signPermission() const { return signs_; }
    // Cleans the text by the mode; the caret keeps its distance from the end.
    void Reformat();
    // The text an out-of-range number goes back to when the edit is left;
    // without it, the text the edit had when it got the focus.
    void setPreviousText(const QString& text);
    // The focus-loss rule: the number as it is shown (see normalizeNumberText).
    void normalizeNumber();
    // Shows a text the program writes (a result or a message) without
    // cleaning it; the user's next typing is cleaned again.
    void SetShownText(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    MaskMode mode_ = MaskMode::FreeText;
    bool signs_ = true;
    bool reformatting_ = false;
    bool previousPinned_ = false;
    QString previousText_;
};

} // namespace pelta::dialogs

/*
 * Keeps a line edit's text within its mask mode. Each text change leads to Reformat(), which
 * filters the characters, and leaving the edit leads to normalizeNumber(), which rewrites the
 * whole number. Both set reformatting_ around their own setText(), since that emits textChanged
 * and would start another cleaning.
 */
#include "dialogs/controls/maskedit.h"

#include <QFocusEvent>

namespace pelta::dialogs {

CMaskEdit::CMaskEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { Reformat(); });
}

bool CMaskEdit::SetMode(MaskMode mode, bool signs, int lengthLimit) {
    const bool set = SetModeOnly(mode);
    setMaxLength(lengthLimit > 0 ? lengthLimit : 32767);
    signs_ = signs;
    return set;
}

// Text already in the edit is not cleaned here; that waits for its next change or focus-in.
bool CMaskEdit::SetModeOnly(MaskMode mode) {
    mode_ = mode;
    return true;
}

void CMaskEdit::Reformat() {
    if (reformatting_ || mode_ == MaskMode::FreeText)
        return;
    const QString old = text();
    std::string cleaned = old.toStdString();
    FilterText(mode_, signs_, cleaned);
    const QString now = QString::fromStdString(cleaned);
    if (now == old)
        return;
    // Read before setText(), which moves the caret to the end. In integer mode "12a3" with the
    // caret at 3 becomes "123" with the caret at 3 + 3 - 4 = 2.
    const int selectionEnd = cursorPosition();
    reformatting_ = true;
    setText(now);
    setCursorPosition(
        caretAfterFilter(static_cast<int>(now.size()), selectionEnd, static_cast<int>(old.size())));
    reformatting_ = false;
}

void CMaskEdit::setPreviousText(const QString& text) {
    previousText_ = text;
    // The pin keeps focusInEvent() from overwriting this text; a focus loss other than to a popup
    // releases it.
    previousPinned_ = true;
}

void CMaskEdit::normalizeNumber() {
    if (mode_ == MaskMode::FreeText)
        return;
    const std::string now = normalizeNumberText(mode_, text().toStdString(), previousText_.toStdString());
    const QString shown = QString::fromStdString(now);
    if (shown == text())
        return;
    // The shown form of a number ("1e+20") is no typing to clean.
    reformatting_ = true;
    setText(shown);
    reformatting_ = false;
}

void CMaskEdit::SetShownText(const QString& text) {
    reformatting_ = true;
    setText(text);
    reformatting_ = false;
}

void CMaskEdit::focusInEvent(QFocusEvent* event) {
    if (!previousPinned_)
        previousText_ = text();
    Reformat();
    QLineEdit::focusInEvent(event);
}

void CMaskEdit::focusOutEvent(QFocusEvent* event) {
    // The edit's own context menu keeps the edit open.
    if (event->reason() != Qt::PopupFocusReason) {
        normalizeNumber();
        previousPinned_ = false;
    }
    QLineEdit::focusOutEvent(event);
}

} // namespace pelta::dialogs

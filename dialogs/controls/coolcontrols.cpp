/*
 * Turns focus, enabling and setter calls into the state and palettes that the painting reads. The
 * button also publishes its enabled look as a dynamic property, so a style can read it without
 * knowing the class. The tab strip keeps a caption array beside Qt's own tabs and shifts it on
 * insertion so that positions agree.
 */
#include "dialogs/controls/coolcontrols.h"

#include <QEvent>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>

namespace pelta::dialogs {

namespace {

// The widget's background (and, for a list, its base) drawn with a pattern.
void fillWithPattern(QWidget& widget, const QImage& pattern, bool base = false) {
    if (pattern.isNull())
        return;
    QPalette palette = widget.palette();
    palette.setBrush(QPalette::Window, QBrush(pattern));
    if (base)
        palette.setBrush(QPalette::Base, QBrush(pattern));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

} // namespace

CCoolButton::CCoolButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAttribute(Qt::WA_Hover);
    // In a dialog an auto-default button would take Enter once it has the focus.
    setAutoDefault(false);
}

void CCoolButton::SetEnabledLook(bool on) {
    enabledLook_ = on;
    // The name must match the one drawPushButton looks up.
    setProperty("enabledLook", on);
    update();
}

void CCoolButton::SetMarked() {
    marked_ = true;
    update();
}

void CCoolButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        SetEnabledLook(isEnabled());
    QPushButton::changeEvent(event);
}

void CCoolButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    SetMarked();
}

void CCoolButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    marked_ = false;
    // Leaving an enabled button restores its enabled look, so a SetEnabledLook(false) lasts only
    // until the next focus loss; a disabled button keeps its look.
    if (isEnabled())
        SetEnabledLook(true);
    update();
}

CCoolEdit::CCoolEdit(QWidget* parent) : CMaskEdit(parent) {
    setAttribute(Qt::WA_Hover);
}

void CCoolEdit::focusOutEvent(QFocusEvent* event) {
    CMaskEdit::focusOutEvent(event);
    // A popup such as the context menu needs the selection, so it is kept then.
    if (event->reason() != Qt::PopupFocusReason)
        setCursorPosition(0);
}

CCoolComboBox::CCoolComboBox(QWidget* parent) : QComboBox(parent) {
    setAttribute(Qt::WA_Hover);
}

void CCoolComboBox::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    // Only an editable combo has a line edit, so make it editable before calling this.
    if (QLineEdit* edit = lineEdit())
        edit->setReadOnly(readOnly);
}

CCoolListCtrl::CCoolListCtrl(QWidget* parent) : QListWidget(parent) {}

void CCoolListCtrl::SetBackgroundBitmap(const QImage& pattern) {
    fillWithPattern(*this, pattern, true);
    fillWithPattern(*viewport(), pattern, true);
}

CCoolTabCtrl::CCoolTabCtrl(QWidget* parent) : QTabWidget(parent) {}

bool CCoolTabCtrl::InsertItem(int index, const QString& caption, QWidget* page) {
    // Length is counted in code points, so a character stored as a surrogate pair counts once.
    if (index < 0 || index >= kMaxTabs || count() >= kMaxTabs || caption.toUcs4().size() > kMaxCaption ||
        !page)
        return false;
    // Qt appends when the index is past the end: index 5 with two tabs lands at 2, so the returned
    // position is used.
    const int at = insertTab(index, page, caption);
    // Runs from the end down so that no caption is overwritten before it has moved.
    for (int slot = kMaxTabs - 1; slot > at; --slot)
        captions_[static_cast<std::size_t>(slot)] = captions_[static_cast<std::size_t>(slot - 1)];
    captions_[static_cast<std::size_t>(at)] = caption;
    return true;
}

QString CCoolTabCtrl::caption(int index) const {
    if (index < 0 || index >= kMaxTabs)
        return {};
    return captions_[static_cast<std::size_t>(index)];
}

void CCoolTabCtrl::SetBackgroundBitmap(const QImage& pattern) {
    fillWithPattern(*this, pattern);
    fillWithPattern(*tabBar(), pattern);
}

} // namespace pelta::dialogs

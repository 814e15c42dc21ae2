/*
 * Builds a frame and a view the first time the page is shown, then splits the keyboard between the
 * view and the enclosing dialog. A filter on the view catches key presses before the view does and
 * hands the dialog keys to keyPressEvent, which moves the focus for Tab and passes Enter and
 * Escape to the nearest dialog above the page. Showing and resizing both go through placeChildren,
 * which does nothing until the frame exists.
 */
#include "app/program/schemeviewpage.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>

namespace pelta::app {

CSchemeViewPage::CSchemeViewPage(QWidget* parent, void* document, void* data, SchemeViewMaker makeView)
    : dialogs::CAutoCreateDialog(kTemplateId, parent), document_(document), data_(data),
      makeView_(std::move(makeView)) {
    setObjectName(QStringLiteral("CSchemeViewPage"));
}

void CSchemeViewPage::showEvent(QShowEvent* event) {
    dialogs::CAutoCreateDialog::showEvent(event);
    // A page can be shown many times; the frame and view of the first showing are kept.
    if (frame_)
        return;
    // The frame and the view are made when the page opens.
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("DbFrame"));
    frame_->setFrameShape(QFrame::Box);
    frame_->setFocusPolicy(Qt::TabFocus);
    if (makeView_)
        view_ = makeView_(document_, data_, frame_);
    if (view_) {
        view_->setObjectName(QStringLiteral("PELTAVIEW"));
        view_->setProperty("childId", kViewId);
        view_->installEventFilter(this);
        view_->show();
    }
    // Resizes before the first showing found no frame, so the new children get their size here.
    placeChildren(width(), height());
    frame_->show();
    if (view_)
        view_->setFocus();
}

void CSchemeViewPage::resizeEvent(QResizeEvent* event) {
    dialogs::CAutoCreateDialog::resizeEvent(event);
    placeChildren(width(), height());
}

void CSchemeViewPage::placeChildren(int width, int height) {
    if (!frame_)
        return;
    // A 400 by 300 page gives a frame of 300 by 270 and a view of 294 by 264.
    frame_->setGeometry(10, 10, width - 100, height - 30);
    if (view_)
        view_->setGeometry(0, 0, width - 106, height - 36);
    update();
}

bool CSchemeViewPage::isDialogKey(int key) {
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
           key == Qt::Key_Escape;
}

void CSchemeViewPage::keyPressEvent(QKeyEvent* event) {
    if (isDialogKey(event->key())) {
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
            focusNextPrevChild(event->key() == Qt::Key_Tab);
            return;
        }
        // Enter and Escape are the element window's (its default button, Cancel).
        for (QWidget* holder = parentWidget(); holder; holder = holder->parentWidget())
            if (qobject_cast<QDialog*>(holder)) {
                QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
                QCoreApplication::sendEvent(holder, &copy);
                return;
            }
        dialogs::CAutoCreateDialog::keyPressEvent(event);
        return;
    }
    if (view_) {
        QCoreApplication::sendEvent(view_, event);
        return;
    }
    dialogs::CAutoCreateDialog::keyPressEvent(event);
}

bool CSchemeViewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isDialogKey(key->key())) {
            keyPressEvent(key);
            // True stops the key here, so the view does not handle it as well.
            return true;
        }
    }
    return dialogs::CAutoCreateDialog::eventFilter(watched, event);
}

} // namespace pelta::app

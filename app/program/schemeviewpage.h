#pragma once
// The page "Схема" that pelta hands to an element window of the dialog
// library: a frame with a scheme view of a document. The frame keeps 10
// pixels to the page's left and top edges; the view fills the frame but for
// its border. Tab, Enter and Escape are the dialog's; every other key goes to
// the view.

#include <functional>

#include "dialogs/framework/autocreatedialog.h"

class QFrame;

namespace pelta::app {

// Makes the scheme view of a document inside `frame`.
using SchemeViewMaker = std::function<QWidget*(void* document, void* data, QWidget* frame)>;

class CSchemeViewPage : public dialogs::CAutoCreateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 1053;
    static constexpr int kViewId = 12345;

    CSchemeViewPage(QWidget* parent, void* document, void* data, SchemeViewMaker makeView);

    QFrame* frame() const { return frame_; }
    QWidget* view() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeChildren(int width, int height);
    static bool isDialogKey(int key);

    void* document_;
    void* data_;
    SchemeViewMaker makeView_;
    QFrame* frame_ = nullptr;
    QWidget* view_ = nullptr;
};

} // namespace pelta::app

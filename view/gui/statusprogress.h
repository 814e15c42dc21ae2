#pragma once
// The progress indicator of long operations in the main frame's status bar:
// 0 to 100, 300 × 18 pixels, beside the panes while it lives.

#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>

namespace pelta::view {

class CStatusProgress {
public:
    explicit CStatusProgress(QStatusBar* statusBar);
    ~CStatusProgress();
    CStatusProgress(const CStatusProgress&) = delete;
    CStatusProgress& operator=(const CStatusProgress&) = delete;

    // Moves the bar to `position`; a position equal to the last one sends nothing.
    void SetPos(int position);
    int position() const { return position_; }
    // How many positions reached the bar (each a repaint of the status bar).
    int sentCount() const { return sent_; }
    QProgressBar* bar() const { return bar_; }

private:
    QPointer<QStatusBar> statusBar_;
    QPointer<QProgressBar> bar_;
    int position_ = -1;
    int sent_ = 0;
};

} // namespace pelta::view

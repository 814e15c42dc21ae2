/*
 * Keeps a progress bar in a status bar for as long as its object lives, and passes on only
 * positions that differ from the last.
 */
#include "view/gui/statusprogress.h"

#include <QProgressBar>
#include <QStatusBar>

namespace pelta::view {

CStatusProgress::CStatusProgress(QStatusBar* statusBar) : statusBar_(statusBar), bar_(new QProgressBar) {
    bar_->setObjectName(QStringLiteral("control100"));
    bar_->setRange(0, 100);
    bar_->setFixedSize(300, 18);
    bar_->setTextVisible(false);
    bar_->setValue(0);
    if (statusBar_)
        statusBar_->addPermanentWidget(bar_);
    bar_->show();
}

// The status bar owns the added widget; if it died first, both pointers are null and nothing is
// deleted twice.
CStatusProgress::~CStatusProgress() {
    if (statusBar_ && bar_)
        statusBar_->removeWidget(bar_);
    delete bar_.data();
}

void CStatusProgress::SetPos(int position) {
    if (position == position_)
        return;
    position_ = position;
    if (bar_)
        bar_->setValue(position);
    ++sent_;
}

} // namespace pelta::view

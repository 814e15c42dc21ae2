#pragma once
// The empty area behind the scheme windows: the workspace colour with the
// program's title drawn in the lower right corner.

#include <QMdiArea>

namespace pelta::app {

class MdiClientArea : public QMdiArea {
    Q_OBJECT
public:
    explicit MdiClientArea(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pelta::app

#include "view/piezo/gui/piezowindow.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>

namespace pelta::piezo {

void installPiezoCommands(PiezoView& view) {
    auto add = [&view](int id, const QString& text, const QKeySequence& shortcut, auto handler) {
        auto* action = new QAction(text, &view);
        action->setData(id);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(action, &QAction::triggered, &view, handler);
        view.addAction(action);
        return action;
    };
    add(piezocommand::zoomIn, QStringLiteral("Увеличить"), QKeySequence(Qt::Key_Plus),
        [&view] { view.ZoomIn(); });
    add(piezocommand::zoomOut, QStringLiteral("Уменьшить"), QKeySequence(Qt::Key_Minus),
        [&view] { view.ZoomOut(); });
    add(piezocommand::zoomReset, QStringLiteral("Весь график"), QKeySequence(),
        [&view] { view.ResetZoom(); });
    QAction* info =
        add(piezocommand::info, QStringLiteral("Информация"), QKeySequence(), [&view](bool checked) {
            view.switches().infoWindow = checked;
            view.infoWindow()->setVisible(checked);
        });
    info->setCheckable(true);
    info->setChecked(view.switches().infoWindow);
    // The switch follows the window's visibility.
    QObject::connect(view.infoWindow(), &PiezoInfoWindow::closedByUser, info, [&view, info] {
        view.switches().infoWindow = false;
        info->setChecked(false);
    });
    add(piezocommand::copy, QStringLiteral("&Копировать\tCtrl+C"), QKeySequence::Copy,
        [&view] { view.CopyPicture(); });
    add(piezocommand::print, QStringLiteral("&Печать...\tCtrl+P"), QKeySequence::Print, [&view] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setFromTo(1, view.switches().zoom);
        QPrintDialog dialog(&printer, &view);
        dialog.setMinMax(1, view.switches().zoom);
        if (dialog.exec() == QDialog::Accepted)
            view.Print(printer);
    });
    view.setContextMenuPolicy(Qt::ActionsContextMenu);
}

QMdiSubWindow* openPiezoWindow(QMdiArea& area, PiezoView::ModelSource source) {
    auto* view = new PiezoView(std::move(source));
    installPiezoCommands(*view);
    QMdiSubWindow* window = area.addSubWindow(view);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(view->windowTitle());
    window->resize(900, 600);
    window->show();
    area.setActiveSubWindow(window);
    if (view->switches().infoWindow) {
        view->infoWindow()->move(view->mapToGlobal(QPoint(100, 100)));
        view->infoWindow()->show();
    }
    view->setFocus();
    return window;
}

} // namespace pelta::piezo

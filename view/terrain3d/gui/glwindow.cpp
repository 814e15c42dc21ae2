/*
 * Builds the MDI child window that holds a toolbar above a CGlView, and finds the view again from
 * such a window. The view brings its own drawing commands; the two print commands are made here,
 * because they need dialogs, and end in CGlView::print(). The object name set on the view is the
 * link between the two functions.
 */
#include "view/terrain3d/gui/glwindow.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace pelta::terrain3d {

QMdiSubWindow* openGlWindow(QMdiArea& area, CGlView::ModelSource source, std::unique_ptr<GlViewHost> host) {
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(frame);
    auto* view = new CGlView(std::move(source), std::move(host), frame);
    view->setObjectName(QStringLiteral("territoryView"));
    // The toolbar shares the view's own actions, so checked states agree. Each id listed must be
    // one the view's constructor registers.
    for (const int id : {glcommand::zoomIn, glcommand::zoomOut, glcommand::heads, glcommand::marks,
                         glcommand::buildings, glcommand::copy})
        bar->addAction(view->commandAction(id));
    bar->addSeparator();
    auto* print = new QAction(QStringLiteral("Печать..."), view);
    print->setData(glcommand::print);
    // With the view as context object, the connection ends when the view is destroyed.
    QObject::connect(print, &QAction::triggered, view, [view] {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer, view);
        if (dialog.exec() == QDialog::Accepted)
            view->print(printer);
    });
    auto* preview = new QAction(QStringLiteral("Предварительный просмотр"), view);
    preview->setData(glcommand::printPreview);
    QObject::connect(preview, &QAction::triggered, view, [view] {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog dialog(&printer, view);
        // The preview emits this whenever it needs its pages, and the scene is rendered anew each
        // time.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, view,
                         [view](QPrinter* target) { view->print(*target); });
        dialog.exec();
    });
    view->addAction(print);
    view->addAction(preview);
    bar->addAction(print);
    bar->addAction(preview);
    layout->addWidget(bar);
    layout->addWidget(view, 1);
    QMdiSubWindow* window = area.addSubWindow(frame);
    // Closing the window deletes it together with the frame, the toolbar and the view.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Пьезометр территории"));
    window->resize(900, 600);
    window->show();
    area.setActiveSubWindow(window);
    view->setFocus();
    return window;
}

// Gives null for a null window, an empty one, or one without a territory view.
CGlView* glViewOf(QMdiSubWindow* window) {
    return window && window->widget() ? window->widget()->findChild<CGlView*>(QStringLiteral("territoryView"))
                                      : nullptr;
}

} // namespace pelta::terrain3d

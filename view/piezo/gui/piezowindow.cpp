/*
 * Turns a graph view into a window of the MDI area whose commands are actions of the view itself.
 * Each action carries its numeric id as data, which is how later code finds it, and calls one
 * method of the view or flips one of its switches. The switches hold the real state and the check
 * marks only mirror it, so code that changes a switch directly must also bring its mark up to
 * date. Opening a window attaches the host and settings first, then installs the commands, and
 * only then puts the view into its frame and shows it.
 */
#include "view/piezo/gui/piezowindow.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPrinter>

#include "exchange/gui/workbookviewer.h"
#include "platform/prompt/prompter.h"

namespace pelta::piezo {

// The view must already have its info window, because the closing signal is connected here. The
// actions are children of the view and are deleted with it, so the reference the handlers capture
// lasts as long as they can run.
void installPiezoCommands(PiezoView& view) {
    auto add = [&view](int id, const QString& text, const QKeySequence& shortcut, auto handler) {
        auto* action = new QAction(text, &view);
        action->setData(id);
        action->setShortcut(shortcut);
        // The shortcut works only while the focus is in this view or a child of it. With a
        // window-wide context, two open graphs would both claim the plus key and Qt would report
        // it as ambiguous.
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
    // setChecked() emits toggled but not triggered, so copying the switch into the mark here does
    // not run the handler above.
    info->setChecked(view.switches().infoWindow);
    // The switch follows the window's visibility.
    QObject::connect(view.infoWindow(), &PiezoInfoWindow::closedByUser, info, [&view, info] {
        view.switches().infoWindow = false;
        info->setChecked(false);
    });
    // A switch of the view: toggled, redrawn, checked while on.
    auto toggle = [&view, &add](int id, const QString& text, bool PiezoSwitches::*member) {
        QAction* action = add(id, text, QKeySequence(), [&view, member](bool checked) {
            view.switches().*member = checked;
            view.ShowSectionInfo();
            // The graph is painted on the scroll area's viewport, so the repaint has to be
            // requested there and not on the view.
            view.viewport()->update();
        });
        action->setCheckable(true);
        action->setChecked(view.switches().*member);
    };
    toggle(piezocommand::heads, QStringLiteral("Напоры"), &PiezoSwitches::heads);
    toggle(piezocommand::marks, QStringLiteral("Отметки"), &PiezoSwitches::marks);
    toggle(piezocommand::buildings, QStringLiteral("Здания"), &PiezoSwitches::buildings);
    toggle(piezocommand::staticHead, QStringLiteral("Статика"), &PiezoSwitches::staticHead);
    toggle(piezocommand::measured, QStringLiteral("Факт"), &PiezoSwitches::measured);
    toggle(piezocommand::supply, QStringLiteral("Подача"), &PiezoSwitches::supply);
    toggle(piezocommand::returns, QStringLiteral("Обратка"), &PiezoSwitches::returns);
    add(piezocommand::infoRows, QStringLiteral("Отображаемая информация..."), QKeySequence(),
        [&view] { view.EditInfoRows(); });
    add(piezocommand::font, QStringLiteral("Шрифт"), QKeySequence(), [&view] { view.ChooseFont(); });
    QAction* doubleGraph = add(piezocommand::doubleGraph, QStringLiteral("Двойной пьезометр"), QKeySequence(),
                               [&view] { view.ToggleDoubleGraph(); });
    doubleGraph->setCheckable(true);
    // The check mark follows the switch, whatever the dialogs ended with.
    QObject::connect(doubleGraph, &QAction::triggered, doubleGraph,
                     [&view, doubleGraph] { doubleGraph->setChecked(view.switches().doubleGraph); });
    add(piezocommand::table, QStringLiteral("Тех.информация"), QKeySequence(), [&view] { view.OpenTable(); });
    add(piezocommand::saveDirection, QStringLiteral("Сохранить направление"), QKeySequence(),
        [&view] { view.SaveDirection(); });
    add(piezocommand::exportWorkbook, QStringLiteral("Таблицы Excel.."), QKeySequence(), [&view] {
        // An empty string means the workbook was written; otherwise it is the text to show, which
        // needs a host to show it.
        const std::string why = view.ExportWorkbook(exchange::workbookFolder());
        if (!why.empty() && view.host())
            view.host()->prompter().messageBox(why, "Пьезометрический график", prompt::Buttons::Ok,
                                               prompt::Icon::Warning, prompt::Answer::Ok);
    });
    add(piezocommand::directions, QStringLiteral("Список направлений..."), QKeySequence(),
        [&view] { view.ChooseDirection(); });
    add(piezocommand::showSection, QStringLiteral("Участок на схеме"), QKeySequence(),
        [&view] { view.ShowCurrentSection(); });
    add(piezocommand::copy, QStringLiteral("&Копировать\tCtrl+C"), QKeySequence::Copy,
        [&view] { view.CopyPicture(); });
    add(piezocommand::print, QStringLiteral("&Печать...\tCtrl+P"), QKeySequence::Print, [&view] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        // The printout has one page per zoom step: at zoom 3 the dialog offers pages 1 to 3 and
        // starts with all of them selected.
        printer.setFromTo(1, view.switches().zoom);
        QPrintDialog dialog(&printer, &view);
        dialog.setMinMax(1, view.switches().zoom);
        if (dialog.exec() == QDialog::Accepted)
            view.Print(printer);
    });
    // Qt builds the context menu from the view's action list, so the order of the calls above is
    // the order of the menu.
    view.setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Linear search; the first match wins. An action without data reads as 0, so 0 must not be used as
// a command id.
QAction* piezoAction(const QWidget& view, int id) {
    for (QAction* action : view.actions())
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

// The settings are borrowed and must outlive the view, which writes its info rows to them when
// destroyed. The host becomes the view's own.
QMdiSubWindow* openPiezoWindow(QMdiArea& area, PiezoView::ModelSource source, std::unique_ptr<PiezoHost> host,
                               profile::Profile* settings) {
    auto* view = new PiezoView(std::move(source));
    view->setHost(std::move(host));
    if (settings)
        view->useSettings(*settings);
    installPiezoCommands(*view);
    QMdiSubWindow* window = area.addSubWindow(view);
    // Closing the window deletes it together with the view inside, so the returned pointer is good
    // only until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(view->windowTitle());
    window->resize(900, 600);
    window->show();
    area.setActiveSubWindow(window);
    if (view->switches().infoWindow) {
        // mapToGlobal() needs the view's place on the screen, so this comes after the frame is
        // sized and shown.
        view->infoWindow()->move(view->mapToGlobal(QPoint(100, 100)));
        view->infoWindow()->show();
    }
    // Taken last, since showing the info window may move the focus away, and the view's keys and
    // shortcuts need it.
    view->setFocus();
    return window;
}

} // namespace pelta::piezo

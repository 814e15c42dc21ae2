#include "app/program/peltaexports.h"

#include <QFrame>
#include <string>

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/program/recordeditor.h"
#include "model/peltadoc.h"

namespace pelta::app {

namespace {

// The view the main frame makes for a document: a second view of the scheme
// the main window has open with that document, on the inner scheme of the
// composite node `data` when one is given; none for another document.
QWidget* mainFrameView(void* document, void* data, QWidget* frame) {
    const auto* doc = static_cast<const model::CPeltaDoc*>(document);
    QWidget* mainWindow = exportWindows().mainWindow;
    if (!doc || !mainWindow)
        return nullptr;
    for (CPeltaView* view : mainWindow->findChildren<CPeltaView*>())
        if (&view->document().document() == doc)
            return data ? new CPeltaView(view->document(), *static_cast<const model::ElementRecord*>(data),
                                         frame)
                        : new CPeltaView(view->document(), frame);
    return nullptr;
}

} // namespace

SchemeViewMaker& schemeViewMaker() {
    static SchemeViewMaker maker = mainFrameView;
    return maker;
}

CSchemeViewPage* schemePageFor(QWidget* parent, void* document, void* data) {
    if (!document)
        return nullptr;
    return new CSchemeViewPage(parent, document, data, schemeViewMaker());
}

QWidget* newSchemeView(QWidget* parent, void*) {
    auto* view = new CPeltaView(std::make_unique<SchemeDocument>(SchemeDocument::Setup{}), parent);
    view->hide();
    return view;
}

void createSchemeViewIn(void* document, QWidget* parent, QWidget* frame) {
    if (!parent)
        return;
    if (!frame) {
        auto* made = new QFrame(parent);
        made->setFrameShape(QFrame::Box);
        frame = made;
    }
    frame->setParent(parent);
    frame->setObjectName(QStringLiteral("DbFrame"));
    frame->setGeometry(0, 0, parent->width(), parent->height());
    QWidget* view = schemeViewMaker() ? schemeViewMaker()(document, nullptr, frame) : nullptr;
    frame->show();
    if (view) {
        view->setObjectName(QStringLiteral("PELTAVIEW"));
        view->setGeometry(frame->contentsRect());
        view->show();
        view->setFocus();
    }
}

int editWithRecordDialog(const char* path, const char* table, int key) {
    ExportWindows& windows = exportWindows();
    if (!windows.recordDialog)
        return 0;
    return editRecord(path, table, key, *windows.recordDialog, windows.mainWindow);
}

const char* chosenOpcItem() {
    static std::string item; // the host reads it before the next call
    ExportWindows& windows = exportWindows();
    item = windows.opcChooser ? chooseOpcItem(*windows.opcChooser, windows.mainWindow).toStdString()
                              : std::string();
    return item.c_str();
}

} // namespace pelta::app

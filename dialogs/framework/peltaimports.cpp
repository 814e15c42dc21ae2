#include "dialogs/framework/peltaimports.h"

#include <QWidget>

namespace pelta::dialogs {

PeltaImports& peltaImports() {
    static PeltaImports imports;
    return imports;
}

QWidget* schemePage(QWidget* parent, void* document, void* data) {
    const PeltaImports& imports = peltaImports();
    if (!document || !imports.getPeltaDlg)
        return nullptr;
    return static_cast<QWidget*>(imports.getPeltaDlg(parent, document, data));
}

bool canChooseOpcVariable() {
    return peltaImports().OpcVar != nullptr;
}

QString chooseOpcVariable() {
    const PeltaImports& imports = peltaImports();
    if (!imports.OpcVar)
        return {};
    const char* item = imports.OpcVar();
    return item ? QString::fromUtf8(item) : QString();
}

} // namespace pelta::dialogs

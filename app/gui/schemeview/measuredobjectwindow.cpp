/*
 * Keeps the installed window function for measured objects and opens it for a node of the scheme
 * view. The node's key is first turned into a record key of the scheme database, and that key is
 * passed to the window.
 */
#include "app/gui/schemeview/measuredobjectwindow.h"

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "model/objectparams.h"
#include "model/peltadoc.h"
#include "platform/dao/daoexception.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

namespace {
// An empty function until the program installs one, which is what the test before the call relies
// on.
MeasuredObjectWindow& installed() {
    static MeasuredObjectWindow window;
    return window;
}
} // namespace

void setMeasuredObjectWindow(MeasuredObjectWindow window) {
    installed() = std::move(window);
}

const MeasuredObjectWindow& measuredObjectWindow() {
    return installed();
}

bool CPeltaView::showMeasuredObject(const model::ElementRecord& node) {
    dao::Database* scheme = document().document().database();
    if (!scheme)
        return false;
    const char* table = "Объекты с измеряемыми параметрами";
    try {
        if (!scheme->tableExists(table)) {
            message(QStringLiteral("В схеме нет таблицы \"%1\"").arg(QString::fromUtf8(table)));
            return false;
        }
        const std::optional<long> key = model::measuredObjectKey(*scheme, node.key);
        if (!key) {
            // A node that isn't a measured object still yields true once the user is told; false
            // is left for a missing database or table and for database errors.
            message(QStringLiteral("Узел %1 не является объектом с измеряемыми параметрами")
                        .arg(QString::fromStdString(node.key.uzel)));
            return true;
        }
        if (!measuredObjectWindow()) {
            message(QStringLiteral("Окно измеряемых параметров не входит в эту сборку"));
            return true;
        }
        measuredObjectWindow()(this, *scheme, table, *key);
        return true;
    } catch (const dao::DaoException& e) {
        tell(e.description());
        return false;
    }
}

} // namespace pelta::app

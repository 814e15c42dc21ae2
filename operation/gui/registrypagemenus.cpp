#include "operation/gui/registrypagemenus.h"

#include <QMenu>

#include "operation/registryview.h"

namespace pelta::operation {

bool isRegistryEdit(int command) {
    return command == 15605 || command == 15410 || command == 15606;
}

QString registryCommandRefusal(int command, const RegistryView& view) {
    if (isRegistryEdit(command) && !view.canEditRegistry())
        return QStringLiteral("Нет права на изменение реестра: нужен режим \"Ввод схемы\" или АРМ ПТС");
    if (command == 15605 && !view.canPickDefiningNodes())
        return QStringLiteral("Выбор определяющих узлов на схеме ещё не входит в программу");
    return {};
}

QMenu* registryMenu(QWidget* parent, const std::vector<RegistryMenuItem>& items, const RegistryView& view) {
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    for (const RegistryMenuItem& item : items) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.command);
        const QString refusal = registryCommandRefusal(item.command, view);
        action->setEnabled(refusal.isEmpty());
        action->setToolTip(refusal);
        QObject::connect(action, &QAction::triggered, menu, item.run);
    }
    return menu;
}

} // namespace pelta::operation

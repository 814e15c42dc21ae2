#include "dialogs/pages/connectionschemepicker.h"

#include "dialogs/reference/recordbinders.h"

namespace pelta::dialogs {

namespace {
ConnectionSchemePickerHook& pickerHook() {
    static ConnectionSchemePickerHook hook;
    return hook;
}
} // namespace

void setConnectionSchemePickerHook(ConnectionSchemePickerHook hook) {
    pickerHook() = std::move(hook);
}

std::optional<std::string> runConnectionSchemePicker(const RealConsumerLayoutRow& current, QWidget*) {
    if (pickerHook())
        return pickerHook()(current);
    return std::nullopt;
}

} // namespace pelta::dialogs

#pragma once
// The connection-scheme picker "Системы теплопотребления": the consumer's
// heat-consumption systems described by check boxes and radios, and the
// number of the first standard scheme that serves them.

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace pelta::dialogs {

struct RealConsumerLayoutRow;

// Runs the picker preset from the layout row of the consumer's current
// scheme: the scheme number of the final choice on OK (empty when no scheme
// matches), nothing on Cancel.
std::optional<std::string> runConnectionSchemePicker(const RealConsumerLayoutRow& current, QWidget* parent);

// Tests script the picker: while a hook is set it answers in place of the dialog.
using ConnectionSchemePickerHook =
    std::function<std::optional<std::string>(const RealConsumerLayoutRow& current)>;
void setConnectionSchemePickerHook(ConnectionSchemePickerHook hook);

} // namespace pelta::dialogs

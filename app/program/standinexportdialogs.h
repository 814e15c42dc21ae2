#pragma once
// The window the export `OpcVar` uses until its own is built: an OPC chooser
// that asks for the server and the item identifier by name.

#include "app/program/recordeditor.h"

namespace pelta::app {

class NamedOpcChooser : public OpcChooser {
public:
    bool isConnected() const override { return !server_.isEmpty(); }
    bool connectServer(QWidget* parent) override;
    std::optional<QString> chooseItem(QWidget* parent) override;

private:
    QString server_;
};

} // namespace pelta::app

/*
 * Supplies the widget tests with an application object, a strict prompter and a view that only
 * logs. Calls that act on the view become one line of text each, with their arguments, so tests
 * can compare both content and order.
 */
#include "fakeregistryview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include "model/elementrecord.h"

namespace pelta::operation::testing {

QApplication& application() {
    // QApplication keeps a reference to argc and uses the argv pointers, so these must live as
    // long as the instance; hence the static storage.
    static int argc = 1;
    static char name[] = "operation_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

std::unique_ptr<prompt::ScriptedPrompter> script() {
    return std::make_unique<prompt::ScriptedPrompter>(
        [](const std::string& problem) { ADD_FAILURE() << problem; });
}

void FakeRegistryView::showNode(model::ElementRecord& node) {
    calls.push_back("showNode " + node.key.uzel);
}

void FakeRegistryView::showElementWindow(model::ElementRecord& node) {
    calls.push_back("window " + node.key.uzel);
}

void FakeRegistryView::openTableForNode(model::ElementRecord& node) {
    calls.push_back("table " + node.key.uzel);
}

void FakeRegistryView::setRegistryTarget(int key, const std::string& description, RegistryTarget target) {
    calls.push_back("target " + std::to_string(key) + " " + description + " " +
                    std::to_string(static_cast<int>(target)));
}

bool FakeRegistryView::beginPickDefiningNodes() {
    calls.push_back("pick");
    return pickTool;
}

// The attempt is logged even when the tool is refused, so a test sees that the page asked.
bool FakeRegistryView::beginPickDistributionNode(DistributionPick pick, int code, const std::string& name) {
    calls.push_back("distribution pick " + std::to_string(static_cast<int>(pick)) + " " +
                    std::to_string(code) + " " + name);
    return distributionTools;
}

} // namespace pelta::operation::testing

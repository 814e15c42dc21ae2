#include "dialogs/pages/pumpdialogs.h"

#include <map>

#include "dialogs/framework/pickers.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/catalogpickers.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

std::unique_ptr<PumpDialogs>& dialogsSlot() {
    static std::unique_ptr<PumpDialogs> dialogs = std::make_unique<PumpDialogs>();
    return dialogs;
}

} // namespace

const std::array<const char*, 9>& nominalCoefficientFields() {
    static const std::array<const char*, 9> fields = {"r0", "r1", "r2", "e0", "e1", "e2", "k0", "k1", "k2"};
    return fields;
}

const std::array<const char*, 9>& realCoefficientFields() {
    static const std::array<const char*, 9> fields = {"r0_z", "r1_z", "r2_z", "e0_z", "e1_z",
                                                      "e2_z", "k0_z", "k1_z", "k2_z"};
    return fields;
}

std::optional<StandardPumpChoice> PumpDialogs::standardPump(CDatabaseSet* databases, const std::string&,
                                                            QWidget* parent) {
    const CatalogueMember* member = findCatalogueMember("NC_");
    if (!member)
        return std::nullopt;
    // The picker's rows are keyed by nomer: the current type preselects none.
    std::vector<std::string> request = catalogueRequest(*member, {});
    CFromInfo picker(databases, member->database, &request, member->dialogTemplate, member->help, parent);
    picker.SetStatement(catalogueStatement(*member));
    if (generic::runModal(picker) != QDialog::Accepted)
        return std::nullopt;
    std::map<std::string, std::string> reply;
    for (std::size_t i = 0; i + 1 < request.size(); i += 2)
        reply[request[i]] = request[i + 1];
    const auto number = [&reply](const char* column) { return text::parseDouble(reply[column]); };
    StandardPumpChoice choice;
    choice.type = reply["tip_nas"];
    choice.d_nomin = number("d_nomin");
    choice.h_nomin = number("h_nomin");
    choice.h_max = number("h_max");
    choice.h_min = number("h_min");
    choice.k_nomin = number("k_nomin");
    choice.q_nomin = number("q_nomin");
    choice.q_max = number("q_max");
    choice.q_min = number("q_min");
    choice.rate_nomin = number("rate_nomin");
    return choice;
}

std::optional<PumpCharacteristic> PumpDialogs::characteristic(CDatabaseSet*, const PumpCharacteristic&,
                                                              QWidget*) {
    showLibraryMessage(generic::kNotImplemented);
    return std::nullopt;
}

void setPumpDialogs(std::unique_ptr<PumpDialogs> dialogs) {
    dialogsSlot() = dialogs ? std::move(dialogs) : std::make_unique<PumpDialogs>();
}

PumpDialogs& pumpDialogs() {
    return *dialogsSlot();
}

} // namespace pelta::dialogs

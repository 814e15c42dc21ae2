/*
 * Runs the calculator dialogs of a pipe section and turns their outcome into optional values. Each
 * dialog is a local object that is run modally and read only after it was accepted, while it still
 * exists. standardPipe reuses standardTube and only rearranges its answer. The pages reach these
 * functions through the generic interface, once installPipeSectionCalculators has registered an
 * instance.
 */
#include "dialogs/equipment/sectioncalculators.h"

#include "dialogs/equipment/localresistancedialog.h"
#include "dialogs/equipment/resistancedialog.h"
#include "dialogs/equipment/standardtubedialog.h"
#include "dialogs/framework/pagedialog.h"
#include "dialogs/framework/showworker.h"

namespace pelta::dialogs {

std::optional<std::string> PipeSectionCalculators::localResistances(CDaoWork& work, QWidget* page) {
    auto* owner = qobject_cast<CPageDialog*>(page);
    // The cast gives null for a null page as well as for a page of another class. The caller gets
    // the same empty answer as for a cancel; only the message differs.
    if (!owner) {
        showLibraryMessage(generic::kNotImplemented);
        return std::nullopt;
    }
    // The dialog works on the database set of `work`, not on a set of its own. The page is passed
    // as the source of the node keys and not as the parent window.
    CUTP_MSoprot dialog(work.databaseSet(), owner, nullptr);
    if (generic::runModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.resultText();
}

std::optional<std::string> PipeSectionCalculators::hydraulicResistance(const std::string& value,
                                                                       QWidget* parent) {
    CUTP_Dav_Resist dialog(value, parent);
    if (generic::runModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.resultText();
}

std::optional<generic::TubeChoice> PipeSectionCalculators::standardTube(CDatabaseSet* databases,
                                                                        const std::string& standard,
                                                                        const std::string& inner,
                                                                        QWidget* parent) {
    CUTP_Tube_Sandard dialog(databases, standard, inner, parent);
    if (generic::runModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    generic::TubeChoice choice;
    choice.inner = dialog.inner();
    // The dialog sets the inner diameter to -1 when no pipe row is current. The other fields then
    // keep the defaults of TubeChoice, so callers should test `inner` before using them.
    if (choice.inner > 0) {
        choice.code = static_cast<int>(dialog.code());
        choice.nominal = dialog.nominal();
        choice.outer = dialog.outer();
        choice.wall = dialog.wall();
    }
    return choice;
}

std::optional<generic::StandardPipe> PipeSectionCalculators::standardPipe(CDaoWork& work,
                                                                          const std::string& standard,
                                                                          const std::string& second,
                                                                          QWidget* parent) {
    const std::optional<generic::TubeChoice> tube =
        standardTube(work.databaseSet(), standard, second, parent);
    if (!tube)
        return std::nullopt;
    generic::StandardPipe pipe;
    pipe.result = tube->inner;
    // The order is inner diameter, wall, nominal: a pipe with 207, 6 and 200 gives the result 207
    // and the values 207, 6, 200. Without a chosen pipe the values stay at their default.
    if (pipe.result > 0)
        pipe.values = {tube->inner, tube->wall, tube->nominal};
    return pipe;
}

void installPipeSectionCalculators() {
    // Ownership of the object passes to the generic library.
    generic::setSectionCalculators(std::make_unique<PipeSectionCalculators>());
}

} // namespace pelta::dialogs

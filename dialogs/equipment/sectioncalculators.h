#pragma once
// The pipe-section calculators behind the call rows of the pipe pages and
// the action rows of the generic pages: the local resistances of a section
// (CUTP_MSoprot), the hydraulic resistance (CUTP_Dav_Resist) and the
// standard-pipe choice (CUTP_Tube_Sandard). Each answers nothing when the
// user cancels.

#include "dialogs/generic/fielddialogs.h"

namespace pelta::dialogs {

class PipeSectionCalculators : public generic::SectionCalculators {
public:
    // `page` must be the section's page (a CPageDialog) that gives its node
    // keys; any other says that the function is not available.
    std::optional<std::string> localResistances(CDaoWork& work, QWidget* page) override;
    std::optional<std::string> hydraulicResistance(const std::string& value, QWidget* parent) override;
    // Nothing chosen (the heading or an empty row) comes back as a choice
    // whose inner diameter is not above 0.
    std::optional<generic::TubeChoice> standardTube(CDatabaseSet* databases, const std::string& standard,
                                                    const std::string& inner, QWidget* parent) override;
    // The same catalogue for a description's "diam" row: the second value is
    // the inner diameter; a chosen pipe gives its inner diameter, wall and
    // nominal diameter, in the order of the section's own fields.
    std::optional<generic::StandardPipe> standardPipe(CDaoWork& work, const std::string& standard,
                                                      const std::string& second, QWidget* parent) override;
};

// Installs PipeSectionCalculators as the library's calculators.
void installPipeSectionCalculators();

} // namespace pelta::dialogs

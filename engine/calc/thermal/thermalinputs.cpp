/*
 * Picks one load group out of a generalised consumer's row, answers the models' questions about
 * the run's options, and passes their messages to the run's protocol.
 */
#include "engine/calc/thermal/thermalinputs.h"

#include "engine/run/runcontext.h"

namespace pelta::engine {

// The cx_co of the result is a view, so the text it points to must outlive the result.
GeneralLoadGroup generalLoadGroup(const GeneralConsumerRecord& c, int group) {
    switch (static_cast<LoadGroup>(group)) {
    case LoadGroup::Parallel:
        return {c.gv_pr, c.otopl_pr, c.gvs_max_pr, c.Tr_gvs_pr, c.Tr_tv_co_pr, c.cx_co_pr, c.uf_zco_pr};
    case LoadGroup::Sequential:
        return {c.gv_ps, c.otopl_ps, c.gvs_max_ps, c.Tr_gvs_ps, c.Tr_tv_co_ps, c.cx_co_ps, c.uf_zco_ps};
    case LoadGroup::Mixed:
        return {c.gv_sm, c.otopl_sm, c.gvs_max_sm, c.Tr_gvs_sm, c.Tr_tv_co_sm, c.cx_co_sm, c.uf_zco_sm};
    case LoadGroup::PreHeating:
        return {c.gv_pw, c.otopl_pw, c.gvs_max_pw, c.Tr_gvs_pw, c.Tr_tv_co_pw, c.cx_co_pw, c.uf_zco_pw};
    }
    // The cast checks nothing: a group outside 0 to 3, say 4, lands here with zero loads and an
    // empty scheme.
    return {};
}

bool ThermalContext::summer() const {
    return run.options.seasonCode != 0;
}

DhwMode ThermalContext::dhwMode() const {
    return static_cast<DhwMode>(run.options.dhwLoadMode);
}

bool ThermalContext::useWind() const {
    return run.options.useWind != 0;
}

bool ThermalContext::reportOnce(std::string_view subject, const std::string& text) {
    // The line break keeps subject "a" with text "bc" apart from "ab" with "c".
    if (!reported_.insert(std::string(subject) + '\n' + text).second)
        return false;
    run.protocol().write(text);
    return true;
}

void ThermalContext::reportDataError(std::string_view subject, const std::string& text) {
    // A repeat does not set the flag again.
    if (reportOnce(subject, text))
        run.setThermalError();
}

void ThermalContext::reportFatal(const std::string& text) {
    run.protocol().write(text);
    run.setFatalError();
}

} // namespace pelta::engine

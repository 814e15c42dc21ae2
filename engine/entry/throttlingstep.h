#pragma once
// The throttling-device pass of a -dross -dross_yes run, after every fragment
// is written: reads the real consumers in table order, the PT_OUT rows this
// run wrote, the elevators and the buildings, sizes each consumer's orifices
// and elevator nozzle, appends the DR_OUT rows and writes the sizes back into
// the "Диафрагма" and "Элеватор" rows. Everything goes into the run's results
// transaction, so a write the database refuses ends the run (EngineExit) and
// leaves every table as it was.

namespace pelta::engine {

class RunContext;
namespace lookups {
class ModelLookups;
}

// A table the pass reads that the scheme lacks ends the pass silently: what
// was written before stays, and the closing line is not printed.
// Without `writeBack` (a run that did not converge) only DR_OUT is written.
void sizeThrottlingDevices(RunContext& run, const lookups::ModelLookups& model, bool writeBack);

} // namespace pelta::engine

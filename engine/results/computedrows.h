#pragma once
// The rows the calculation hands over as values, written through the run's
// row writers (RegimeResultWriter::table): PT_OUT and RPP_OUT rows of the
// consumers, ITOG_OUT and ITOG2_OUT load totals and the DR_OUT rows of the
// throttling pass. An empty optional and a value that is not a finite number
// are written as Null (the latter with a protocol line naming the element and
// the column); a refused insert ends the run with a line naming the table.

#include "engine/calc/consumerresults/consumerresultrows.h"
#include "engine/calc/sizing/loadtotals.h"
#include "engine/calc/sizing/throttlinginputs.h"
#include "engine/results/resultrowwriter.h"

#include <vector>

namespace pelta::engine {

void writePtOutRow(ResultRowWriter& ptOut, const PtOutRow& row);
void writeRppOutRow(ResultRowWriter& rppOut, const RppOutRow& row);
void writeItogOutRows(ResultRowWriter& itogOut, const std::vector<ItogOutRow>& rows);

void writeItog2OutRow(ResultRowWriter& itog2Out, const Itog2OutRow& row);

void writeDrOutRecords(ResultRowWriter& drOut, const std::vector<ThrottlingDrOutRow>& records);

} // namespace pelta::engine

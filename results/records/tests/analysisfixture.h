#pragma once
// A program folder with help and user-unit databases and a result database
// for the analysis and element data dialogs.

#include <QTemporaryDir>

#include <string>

namespace pelta::results::testing {

class AnalysisFixture {
public:
    // "Help_Основная.mdb" with "Help_UT_OUT" (a7: "Расход сетевой воды", stored
    // unit "т/ч", quantity "Расход"; n_pot: "Число потребителей") and
    // "Единицы.mdb" whose user unit of "Расход" is "кг/с". "results.mdb" with
    // UT_OUT (nomer, sos, kod1, uzel1, kod2, uzel2, a7, n_pot, dt, sh,
    // pr_videlen, kod_p, note): row 1 a supply row of section 1 A - 1 B,
    // row 2 its return row, row 3 empty but its key; US_OUT (nomer, kod, uzel,
    // a7) with row 1; DR_OUT (nomer, kod, uzel, d, mark) with d 0 and mark "0".
    AnalysisFixture();
    const std::string& folder() const { return folder_; }
    std::string results() const { return folder_ + "/results.mdb"; }

private:
    QTemporaryDir dir_;
    std::string folder_;
};

} // namespace pelta::results::testing

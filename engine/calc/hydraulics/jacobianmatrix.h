#pragma once
// Compressed-row sparse matrix of the hydraulic Newton step.

#include <vector>

namespace pelta::engine {

struct JacobianMatrix {
    int rows = 0;
    int columns = 0;
    int capacity = 0;          // entries reserved for one assembly
    std::vector<int> rowStart; // rows + 1; row i owns [rowStart[i], rowStart[i+1])
    std::vector<int> columnIndex;
    std::vector<double> values;

    int entryCount() const { return rowStart.empty() ? 0 : rowStart[rows]; }
};

} // namespace pelta::engine

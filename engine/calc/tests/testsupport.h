#pragma once
// Helpers of the calculation tests: matrix builders.

#include "engine/calc/hydraulics/jacobianmatrix.h"

#include <vector>

namespace pelta::engine::testing {

// Compressed-row matrix from dense rows; zero entries are left out unless
// keepZeros is set.
inline JacobianMatrix fromDense(const std::vector<std::vector<double>>& rows, bool keepZeros = false) {
    JacobianMatrix m;
    m.rows = m.columns = static_cast<int>(rows.size());
    m.rowStart.push_back(0);
    for (const auto& row : rows) {
        for (int j = 0; j < static_cast<int>(row.size()); ++j) {
            if (row[j] != 0.0 || keepZeros) {
                m.columnIndex.push_back(j);
                m.values.push_back(row[j]);
            }
        }
        m.rowStart.push_back(static_cast<int>(m.columnIndex.size()));
    }
    m.capacity = static_cast<int>(m.values.size());
    return m;
}

} // namespace pelta::engine::testing

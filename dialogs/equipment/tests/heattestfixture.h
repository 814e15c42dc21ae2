#pragma once
// A reference database for the thermal-test coefficient: the local
// coefficients of "Б" (from 150 mm 1.2, below 1.15), "К" (from 200 mm 1.25,
// below 1.2) and "Н" (from 100 mm 1.3, below 1.25), and norm rows: above
// ground (period 2) at Dy 100 (qp 20 at 50 °C, 40 at 100 °C) and Dy 200 (30,
// 60); in a channel (period 3) one row at Dy 100, t2 95, points 95, 115, 150,
// which at t1 90 and t2 50 gives the supply pipe 15 and the return pipe 10.

#include <gtest/gtest.h>

#include <array>

#include "dialogs/reference/tests/referencefixture.h"

namespace pelta::dialogs::testing {

class HeatTestTables : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void norm(double d, double dy, int set, const char* proklad, double t2, std::array<double, 4> t1,
              std::array<double, 8> q);
    Folder folder;
};

} // namespace pelta::dialogs::testing

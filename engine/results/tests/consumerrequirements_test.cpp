/*
 * Checks the heat loads worked out for real and generalised consumers against sums done by hand.
 * The real consumer is one fixed set of loads, run through the hot water modes and share codes
 * that the settings helper fills in. The generalised one is built in its own test from four groups
 * with different schemes. All cases share one pair of design temperatures and keep no state, so
 * their order does not matter.
 */
#include "engine/results/consumerrequirements.h"

#include <gtest/gtest.h>

using namespace pelta::engine;

namespace {

RealConsumerLoads realConsumer() {
    RealConsumerLoads c;
    c.otoplz = 1.0;
    c.otopln = 0.5;
    c.ventil = 0.2;
    c.Tr_tv_co = 20.0;
    c.Tr_tv_cv = 16.0;
    c.gvop = 0.1;
    c.gvoo = 0.05;
    c.gvpr = 0.2;
    c.gvsm = 0.1;
    c.gvps = 0.05;
    c.gvpw = 0.05;
    c.gvs_max = 2.4;
    c.rez = 10.0;
    return c;
}

RequirementSettings settings(int mode, int share) {
    RequirementSettings s;
    s.dhwLoadMode = mode;
    s.dhwShareCode = share;
    s.c_pr = 1.1;
    s.c_sm = 1.2;
    s.c_ps = 1.3;
    s.c_pw = 1.4;
    return s;
}

const DesignTemperatures kDesign{-26.0, -15.0};

TEST(ConsumerRequirements, RealConsumerByHotWaterModeAndOpenDraw) {
    struct Case {
        int mode, share;
        double closed, openSupply, openReturn, recirculation;
    };
    // Closed loads by hand: weekly 0.2+0.1+0.05+0.05; maximum ×2.4; balance
    // 1.1·0.2+1.2·0.1+1.3·0.05+1.4·0.05; design 1.4·0.05+1.3·0.05+(0.1+0.2)·2.4.
    const Case cases[] = {
        {kDhwNotCounted, 0, 0.0, 0.1, 0.05, 0.15 * 10 * 0.85 * 0.01},
        {kDhwWeeklyAverage, 0, 0.4, 0.1, 0.05, 0.01275},
        {kDhwMaximum, 1, 0.96, 0.24, 0.12, 0.0},
        {kDhwBalance, 2, 0.475, 0.0, 0.0, 0.015},
        {kDhwDesign, 0, 0.855, 0.1, 0.05, 0.01275},
    };
    for (const Case& c : cases) {
        const ConsumerRequirements q =
            realConsumerRequirements(realConsumer(), kDesign, -10.0, settings(c.mode, c.share));
        // Loads scale with indoor minus outdoor temperature over the same difference at design:
        // (20+10)/(20+26) = 30/46 for heating, (16+10)/(16+15) = 26/31 for ventilation.
        const double heatingDependent = 1.0 * 30.0 / 46.0, heatingIndependent = 0.5 * 30.0 / 46.0;
        const double ventilation = 0.2 * 26.0 / 31.0;
        EXPECT_NEAR(q.heatingDependent, heatingDependent, 1e-12);
        EXPECT_NEAR(q.heatingIndependent, heatingIndependent, 1e-12);
        EXPECT_NEAR(q.ventilation, ventilation, 1e-12);
        EXPECT_NEAR(q.closedHotWater, c.closed, 1e-12) << c.mode;
        EXPECT_NEAR(q.openFromSupply, c.openSupply, 1e-12) << c.share;
        EXPECT_NEAR(q.openFromReturn, c.openReturn, 1e-12) << c.share;
        EXPECT_NEAR(q.recirculation, c.recirculation, 1e-12) << c.share;
        EXPECT_NEAR(q.designHotWater, 0.855, 1e-12);
        // The total takes the closed load of the chosen mode. Recirculation and the design hot
        // water load, which is 0.855 in every mode, stay out of it.
        EXPECT_NEAR(q.total,
                    c.closed + c.openSupply + c.openReturn + ventilation + heatingDependent +
                        heatingIndependent,
                    1e-12);
    }
}

TEST(ConsumerRequirements, AtDesignTemperatureHeatingEqualsItsDesignLoad) {
    // At -26 the heating factor is 46/46 = 1, so the loads must come back exactly.
    const ConsumerRequirements q =
        realConsumerRequirements(realConsumer(), kDesign, -26.0, settings(kDhwDesign, 0));
    EXPECT_DOUBLE_EQ(q.heatingDependent, 1.0);
    EXPECT_DOUBLE_EQ(q.heatingIndependent, 0.5);
}

TEST(ConsumerRequirements, GeneralConsumerGroupsOfIndependentSchemeGoToIndependentHeating) {
    GeneralConsumerLoads c;
    c.otopl_zco = 1.0;
    c.otopl_nco = 0.5;
    c.Tr_tv_co_zco = c.Tr_tv_co_nco = 20.0;
    // Three groups keep "Н2" and one becomes "З1": dependent heating is 1 + 0.25, independent 0.5
    // + 3·0.25, both 1.25. Closed hot water at maximum is 4·0.1·2 = 0.8.
    for (GeneralConsumerGroup* g : {&c.pr, &c.sm, &c.ps, &c.pw}) {
        g->otopl = 0.25;
        g->cx_co = "Н2";
        g->gv = 0.1;
        g->gvs_max = 2.0;
    }
    c.sm.cx_co = "З1"; // one dependent group
    const ConsumerRequirements q = generalConsumerRequirements(c, kDesign, -26.0, settings(kDhwMaximum, 0));
    EXPECT_DOUBLE_EQ(q.heatingDependent, 1.25);
    EXPECT_DOUBLE_EQ(q.heatingIndependent, 1.25);
    EXPECT_NEAR(q.closedHotWater, 0.8, 1e-12);
    // Design: c_pw·gv_pw + c_ps·gv_ps + max_sm·gv_sm + max_pr·gv_pr.
    EXPECT_NEAR(q.designHotWater, 0.14 + 0.13 + 0.2 + 0.2, 1e-12);
}

} // namespace

// The one rule that gives a real consumer its heat-substation scheme.

#include "data/schemeselection.h"

#include <gtest/gtest.h>

using pelta::data::SchemeLoadFlags;
using pelta::data::schemeServes;

// Each case gives what a scheme offers, what the consumer needs and whether it has an elevator.
// The cases pin both directions: a load the scheme lacks rules it out, and so does recirculation
// the scheme has but the consumer does not.
TEST(SchemeSelection, LoadsElevatorAndRecirculationDecide) {
    SchemeLoadFlags heatingWithElevator;
    heatingWithElevator.otoplz = true;
    heatingWithElevator.uf = true;
    SchemeLoadFlags openHotWater;
    openHotWater.otoplz = true;
    openHotWater.gvop = true;
    openHotWater.rez = true;
    SchemeLoadFlags ventilationOnly;
    ventilationOnly.ventil = true;

    SchemeLoadFlags heating;
    heating.otoplz = true;
    SchemeLoadFlags heatingAndOpenWater = heating;
    heatingAndOpenWater.gvop = true;
    SchemeLoadFlags ventilation;
    ventilation.ventil = true;

    // The order matters for the brace lists below: scheme before loads, then elevator before the
    // expected answer.
    struct Case {
        const char* name;
        SchemeLoadFlags scheme, loads;
        bool elevator, serves;
    };
    const Case cases[] = {
        {"heating with an elevator", heatingWithElevator, heating, true, true},
        {"heating without the elevator the scheme has", heatingWithElevator, heating, false, false},
        {"open hot water without recirculation", openHotWater, heatingAndOpenWater, false, false},
        {"open hot water with recirculation", openHotWater,
         [&] {
             // Copies the loads and adds recirculation, so this case differs from the one before
             // it only in rez, and that flag alone turns the answer from false to true.
             SchemeLoadFlags l = heatingAndOpenWater;
             l.rez = true;
             return l;
         }(),
         false, true},
        {"a load the scheme lacks", heatingWithElevator, heatingAndOpenWater, true, false},
        {"without heating the elevator does not count", ventilationOnly, ventilation, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(schemeServes(c.scheme, c.loads, c.elevator), c.serves) << c.name;
}

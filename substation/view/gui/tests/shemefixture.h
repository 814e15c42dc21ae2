#pragma once
// A small consumer scheme for the view tests, written to a file: a world of
// 200 x 150 units, an instrumented pipe and a radiator of user (7, "1"), two
// valves of group 2, a pump of group 0, a throttle, and a pipe of user 0.

#include "substation/elements/tests/records.h"
#include "substation/scheme/schemefile.h"

#include <filesystem>
#include <string>

namespace pelta::substation::testing {

inline SchemeScreenBlock fixtureScreen() {
    SchemeScreenBlock s;
    s.worldWidth2 = 100;
    s.worldHeight2 = 75;
    s.width = 800;
    s.height = 600;
    s.currentStep = 4;
    s.originalStep = 4;
    s.wrWidth = 200;
    s.wrHeight = 150;
    s.fore = {0, 0, 0};
    s.back = {255, 255, 255};
    s.back2 = {200, 200, 200};
    s.anim = {0, 128, 0};
    s.cold = {0, 0, 255};
    s.hot = {255, 0, 0};
    return s;
}

// Where the fixture's elements stand.
struct FixturePlaces {
    static constexpr double pipeX = -70, pipeY = 50; // on the instrumented pipe, away from its box
    static constexpr double valveSwitchX = -57, valveSwitchY = 17; // inside the first valve's switch box
    static constexpr double plainPipeX = 40, plainPipeY = -60;     // on the pipe of user 0
};

inline void writeFixtureScheme(const std::filesystem::path& path) {
    PlainSchemeView view;
    view.screen = fixtureScreen();
    view.font.lfHeight = -12;
    CConsrtuctorDoc doc(&view);
    const auto add = [&doc](int kind, ElementExportRecord record) { doc.AddElement(kind, record); };
    add(KindTube,
        Rec().at(-80, 50).radius(3).angle(0).height(40).pribor(1).text("0.6").box(-50, 70).user(7, "1"));
    add(KindBattery, Rec().at(0, -40).radius(1).kol(5).height(25).user(7, "1"));
    add(KindVentil, Rec().at(-80, 0).radius(3).angle(0).box(-60, 20).group(2).user(3, "2"));
    add(KindVentil, Rec().at(-40, 0).radius(3).angle(0).box(-20, 20).group(2).user(4, ""));
    add(KindNasos, Rec().at(40, 20).radius(3).animate(1).box(60, 40).user(5, "x"));
    add(KindDrossel, Rec().at(0, 40).radius(3).angle(0).height(30).animate(2).user(6, "d"));
    add(KindTube, Rec().at(20, -60).radius(3).angle(0).height(40).animate(1).user(0, ""));
    const SchemeWriteResult written = writeSchemeFile(path, doc);
    if (!written.ok)
        throw std::runtime_error(written.message);
}

} // namespace pelta::substation::testing

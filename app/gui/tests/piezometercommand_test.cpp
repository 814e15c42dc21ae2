#include <gtest/gtest.h>

#include "app/gui/frame/piezometercommand.h"
#include "model/elementrecord.h"
#include "model/networkgraph.h"

namespace pelta::app {
namespace {

// The ends of a direction as a user types them: with the scheme code, or
// the name alone when the active scheme has it or only one scheme does.
TEST(PiezometerCommand, DirectionEndsAreFoundAsTheUserTypesThem) {
    model::CNetworkGraph graph;
    for (const auto& [kod, uzel, pipe] :
         {std::tuple{"1", "ИСТ1", U' '}, std::tuple{"1", "ТК 5", U' '}, std::tuple{"2", "ТК1", U'П'},
          std::tuple{"2", "ТК1", U'О'}, std::tuple{"1", "У7", U' '}, std::tuple{"2", "У7", U' '}})
        graph.InsertNode(model::ElementRecord(model::makeNodeKey(kod, uzel, pipe)));
    struct Case {
        const char* activeScheme;
        const char* typed;
        const char* kod; // of the node found; null: none
        const char* uzel;
    };
    const Case cases[] = {
        {"1", "ИСТ1", "1", "ИСТ1"}, {"1", " 1 ИСТ1 ", "1", "ИСТ1"}, {"1", "ТК1", "2", "ТК1"},
        {"1", "2 ТК1", "2", "ТК1"}, {"1", "У7", "1", "У7"},         {"2", "У7", "2", "У7"},
        {"3", "У7", nullptr, ""},   {"1", "ТК 5", "1", "ТК 5"},     {"1", "нет", nullptr, ""},
        {"1", "  ", nullptr, ""},
    };
    for (const Case& c : cases) {
        const model::ElementRecord* found = directionNodeNamed(graph, c.activeScheme, c.typed);
        if (!c.kod) {
            EXPECT_EQ(found, nullptr) << c.typed;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.typed;
        EXPECT_EQ(found->key.kod, c.kod) << c.typed;
        EXPECT_EQ(found->key.uzel, c.uzel) << c.typed;
    }
}

} // namespace
} // namespace pelta::app

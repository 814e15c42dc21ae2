/*
 * Checks the reading of a scheme into a plain sketch, from the text of coordinates up to a whole
 * database. The database tests work on copies of prepared files: one holds a network, the other
 * has no scheme tables and shows how the two ways of reading differ.
 */
#include <gtest/gtest.h>

#include "app/shell/schemesketch.h"
#include "app/shell/shelldatabase.h"
#include "fixtures.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"

namespace pelta::app {
namespace {

TEST(SchemeSketch, CoordTextGivesPointPairs) {
    const auto points = parseCoordText("-16500 52000 0 52000 ");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, -16500.0);
    EXPECT_EQ(points[1].y, 52000.0);
    // A number without a partner is dropped. In the next line reading ends at the first text that
    // is not a number, so 4 5 6 adds no point after (1, 2).
    EXPECT_EQ(parseCoordText("1 2 3").size(), 1u);
    EXPECT_EQ(parseCoordText("1 2 x 4 5 6").size(), 1u);
    EXPECT_TRUE(parseCoordText("").empty());
}

TEST(SchemeSketch, TheDemoNetworkHasSectionsNodesAndAnExtent) {
    testing::ShellFixtureFolder folder;
    const SchemeSketch sketch = loadSchemeSketch(folder.copyOfBuilt("demo.mdb").string());
    EXPECT_GT(sketch.sections.size(), 100u);
    EXPECT_GT(sketch.nodes.size(), 100u);
    // Strict comparison also catches an extent that was never widened by a point, where both
    // limits would be equal.
    EXPECT_LT(sketch.minX, sketch.maxX);
    EXPECT_LT(sketch.minY, sketch.maxY);
}

TEST(SchemeSketch, ADatabaseWithoutSchemeTablesGivesAnEmptySketch) {
    testing::ShellFixtureFolder folder;
    dao::Workspace workspace;
    dao::Database database(workspace);
    openShellDatabase(database, folder.copyOfBuilt("Справочная.mdb").string(), OpenMode::ReadOnly);
    EXPECT_TRUE(SchemeSketch::read(database).empty());
    // Opened as a scheme, the same file is refused with a reason.
    EXPECT_THROW(loadSchemeSketch(database.path()), SchemeFileError);
}

} // namespace
} // namespace pelta::app

// The query composer over the demo scheme with a condition and a sort filled
// in: its statement, and its picture for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>

#include "app/gui/dialogs/querycomposer.h"
#include "guifixture.h"
#include "platform/dao/database.h"
#include "platform/dao/readonlyquery.h"
#include "platform/dao/recordset.h"

namespace pelta::app {
namespace {

TEST(QueryComposerPicture, AConditionAndASortBecomeTheStatement) {
    testing::GuiFixture fixture;
    const std::filesystem::path scheme = fixture.copyOfBuilt("demo.mdb");
    dao::Database database;
    database.open(scheme.string());
    QueryComposerDialog dialog(database, "Участок теплопровода");
    ASSERT_NE(dialog.tableList()->currentItem(), nullptr);
    EXPECT_EQ(dialog.tableList()->currentItem()->text(), QStringLiteral("Участок теплопровода"));
    // Operands go in as typed text; the statement leaves 100 bare after the dlina comparison and
    // puts quotes round the pattern for uzel1. The two condition rows are joined with AND in index
    // order.
    dialog.setCondition(0, "dlina", ">=", "100");
    dialog.setCondition(1, "uzel1", "LIKE", "ТК*");
    dialog.setSort("dlina", true);
    const std::string statement = dialog.statement();
    EXPECT_EQ(statement, "SELECT * FROM [Участок теплопровода] WHERE [dlina] >= 100 AND [uzel1] LIKE \"ТК*\" "
                         "ORDER BY [dlina] DESC");
    // Equal text does not show that the statement suits the database, so it is also checked
    // against the open file and then opened as a snapshot.
    EXPECT_TRUE(dao::isReadOnlyQuery(database, statement));
    dao::Recordset rows(database);
    rows.open(statement, dao::RecordsetType::Snapshot); // it runs
    dialog.show();
    QApplication::processEvents();
    // QPixmap::save does not create missing folders and returns false when it cannot write, so the
    // folder is made first.
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(PICTURE_DIR "/query-composer.png")));
}

} // namespace
} // namespace pelta::app

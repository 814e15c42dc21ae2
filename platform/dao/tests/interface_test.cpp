/*
 * Includes seven headers of the database layer, so their compiling is the main check, and tests
 * one text field's size.
 */
#include <gtest/gtest.h>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/jeterrors.h"
#include "platform/dao/jetsql.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/workspace.h"

using namespace pelta::dao;

TEST(DaoInterface, Compiles) {
    FieldDef f = FieldDef::text("uzel", 25);
    EXPECT_EQ(f.size, 25);
}

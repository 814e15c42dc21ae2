// A conversion run in the test process against templates that differ from
// the shipped one: a missing column is skipped, a row the database refuses
// is dropped and listed, a missing table fails the run and leaves no database.

#include "converter/core/converter.h"
#include "converter/core/tests/databasedump.h"
#include "converter/core/tests/fixtureproject.h"
#include "converter/core/tests/storetemp.h"
#include "platform/dao/database.h"

#include <sqlite3.h>

#include <sstream>

namespace pelta::converter::testing {
namespace {

namespace stdfs = std::filesystem;

class ConverterRun : public StoreFolderTest {
protected:
    void SetUp() override {
        StoreFolderTest::SetUp();
        store::storeShutdown(); // runConverter sets the store up itself
        stdfs::create_directories(dir_ / "bin");
        for (const char* name : {"Основная.mdb", "Вспомогат.mdb"}) {
            stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / name, dir_ / "bin" / name);
            stdfs::permissions(dir_ / "bin" / name, stdfs::perms::owner_read | stdfs::perms::owner_write);
        }
        store::storeInit(10);
        standardProject().write(path("p.mag"));
        store::storeShutdown();
    }
    void TearDown() override {
        store::storeInit(10);
        StoreFolderTest::TearDown();
    }

    void changeTemplate(const std::string& sql) {
        // Through the database layer, which knows the collations.
        pelta::dao::Database db;
        db.open((dir_ / "bin" / "Основная.mdb").string());
        EXPECT_NO_THROW(db.execute(sql));
    }

    int convert(std::string& output) {
        ConverterOptions options;
        options.outputBase = path("out");
        options.projectPath = path("p.mag");
        options.programFolder = dir_ / "bin";
        std::ostringstream out;
        const int code = runConverter(options, out);
        output = out.str();
        return code;
    }
};

TEST_F(ConverterRun, AColumnTheTemplateLacksIsSkipped) {
    changeTemplate("ALTER TABLE [Узел] RENAME COLUMN geodz TO ground_level");
    std::string output;
    ASSERT_EQ(convert(output), ExitSuccess) << output;
    const std::string dump = dumpDatabase(path("out.mdb"));
    EXPECT_NE(dump.find("Узел | nomer=42 | kod=K1 | uzel=N1 | pr=  | h=100.5 | podp=+"), std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("geodz=100.5"), std::string::npos);
}

TEST_F(ConverterRun, ARefusedRowIsDroppedAndListed) {
    // Every node of the standard project has the code K1: the database takes
    // one node row and refuses the others.
    changeTemplate("CREATE UNIQUE INDEX test_unique_kod ON [Узел] (kod)");
    std::string output;
    EXPECT_EQ(convert(output), ExitIncomplete) << output;
    EXPECT_NE(output.find("Не записаны строки проекта ("), std::string::npos) << output;
    EXPECT_NE(output.find("  строка 7 (УС): "), std::string::npos) << output;
    EXPECT_NE(output.find("Конвертация выполнена не полностью\n"), std::string::npos);
    ASSERT_TRUE(stdfs::exists(path("out.mdb")));
    const std::string dump = dumpDatabase(path("out.mdb"));
    // Row 7 is written whole or not at all: its first node group (key 42)
    // went in before the second was refused, and went back with it.
    EXPECT_EQ(dump.find("Узел | nomer=42 |"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Узел | nomer=43 |"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Узел | nomer=48 | kod=K1 | uzel=P0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Участок теплопровода | nomer=13 |"), std::string::npos) << "other kinds are written";
    for (const auto& e : stdfs::directory_iterator(dir_))
        EXPECT_NE(e.path().filename().string().rfind(".pelta3cnv-", 0), 0u) << e.path();
}

TEST_F(ConverterRun, AMissingTableFailsTheRun) {
    changeTemplate("DROP TABLE [Байпас]");
    std::string output;
    EXPECT_EQ(convert(output), ExitConversionFailed);
    EXPECT_NE(output.find("В шаблоне нет таблицы \"Байпас\""), std::string::npos) << output;
    EXPECT_FALSE(stdfs::exists(path("out.mdb")));
}

TEST_F(ConverterRun, AMissingTemplateFailsTheRun) {
    stdfs::remove(dir_ / "bin" / "Основная.mdb");
    std::string output;
    EXPECT_EQ(convert(output), ExitConversionFailed);
    EXPECT_NE(output.find("Основная.mdb"), std::string::npos) << output;
}

} // namespace
} // namespace pelta::converter::testing

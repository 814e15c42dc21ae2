// pelta3cnv -password_stdin: the new database is encrypted with the password
// from its standard input, and holds every table a conversion without one
// writes.

#include "converter/pelta3cnv/tests/pelta3cnvfixture.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/jeterrors.h"
#include "testsupport/tabledump.h"

#include <cctype>

namespace pelta::converter::testing {
namespace {

const std::string kPassword = "пароль новой базы 1";

class Pelta3cnvPassword : public Pelta3cnvProcess {
protected:
    // A run with `input` on the converter's standard input; the inputs stay
    // as they were and no temporary file is left.
    ProcessResult runWithInput(const std::vector<std::string>& args, const std::string& input) {
        const std::string project = readText(in("standard.mag"));
        ProcessResult r = pelta::testing::runProcessWithInput(program_, args, input,
                                                              {"TMPDIR=" + (root_ / "tmp").string()});
        EXPECT_EQ(readText(in("standard.mag")), project);
        EXPECT_TRUE(entries(root_ / "tmp").empty()) << "temporary files left behind";
        return r;
    }
    // The texts of a converted database eight bytes and longer (random bytes
    // do not hold them by chance): its table definitions and its text values.
    std::vector<std::string> longTexts(const std::string& path) {
        std::vector<std::string> texts;
        for (const auto& [table, dump] : pelta::testing::tableDumps(path)) {
            if (table.size() >= 8)
                texts.push_back(table);
            // Each text value is tagged "T" and written in hex up to the next "|" or line end.
            for (std::size_t at = dump.find("|T"); at != std::string::npos; at = dump.find("|T", at + 2)) {
                std::string text;
                for (std::size_t i = at + 2;
                     i + 1 < dump.size() && std::isxdigit(static_cast<unsigned char>(dump[i])); i += 2)
                    text += static_cast<char>(std::stoi(dump.substr(i, 2), nullptr, 16));
                if (text.size() >= 8)
                    texts.push_back(text);
            }
        }
        std::sort(texts.begin(), texts.end());
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        return texts;
    }
};

TEST_F(Pelta3cnvPassword, TheNewDatabaseIsEncryptedWithThePasswordOfStandardInput) {
    const ProcessResult plainRun = run({out("plain"), in("standard.mag"), in("standard.cxe")});
    ASSERT_EQ(plainRun.exitStatus, 0) << plainRun.output;
    const ProcessResult r = runWithInput(
        {"-password_stdin", out("protected"), in("standard.mag"), in("standard.cxe")}, kPassword + "\n");
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output, plainRun.output);
    EXPECT_EQ(r.output.find(kPassword), std::string::npos);
    EXPECT_EQ(entries(root_ / "out"), (std::vector<std::string>{"plain.mdb", "protected.mdb"}));

    const std::vector<std::string> texts = longTexts(out("plain.mdb"));
    ASSERT_GT(texts.size(), 20u);
    const std::string plainBytes = readText(out("plain.mdb"));
    const std::string bytes = readText(out("protected.mdb"));
    EXPECT_NE(bytes.compare(0, 15, "SQLite format 3"), 0);
    for (const std::string& text : texts)
        if (plainBytes.find(text) != std::string::npos) // not one only the dump spells out
            EXPECT_EQ(bytes.find(text), std::string::npos) << text;
    const ProcessResult tool = runProcess(
        "/usr/bin/sqlite3", {out("protected.mdb"), "SELECT count(*) FROM sqlite_master"}, {}, true);
    EXPECT_NE(tool.exitStatus, 0) << tool.output;

    // The password opens it, with every table as without one.
    EXPECT_EQ(pelta::testing::differingTables(pelta::testing::tableDumps(out("protected.mdb"), kPassword),
                                              pelta::testing::tableDumps(out("plain.mdb"))),
              std::vector<std::string>{});
    for (const std::string& wrong : {std::string(), std::string("пароль новой базы")}) {
        pelta::dao::Database db;
        try {
            db.open(out("protected.mdb"), pelta::dao::OpenOptions{false, true, wrong});
            ADD_FAILURE() << "opened with \"" << wrong << "\"";
        } catch (const pelta::dao::DaoException& e) {
            EXPECT_EQ(e.errorCode(), pelta::dao::jet::kWrongPassword) << wrong;
        }
    }
}

TEST_F(Pelta3cnvPassword, AnEmptyPasswordLineLeavesThePlainTemplateCopy) {
    const ProcessResult r = runWithInput({"-password_stdin", out("open")}, "\n");
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(readText(out("open.mdb")).compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
    EXPECT_EQ(dumpDatabase(out("open.mdb")), "");
}

} // namespace
} // namespace pelta::converter::testing

// pelta3cnv from the runner with a password-protected template: the password
// reaches the converter on its input, never on its command line.

#include "app/runs/childrun.h"
#include "app/runs/tests/runtestsupport.h"
#include "platform/dao/database.h"

#include <gtest/gtest.h>

using namespace pelta::app;
using namespace pelta::app::testing;

namespace stdfs = std::filesystem;

// Runs the real converter twice with one request, first without the password and then with it, so
// the password is the difference that turns refusal into success.
TEST(ConverterRun, PasswordProtectedTemplateNeedsThePasswordOnThePipe) {
    ensureApplication();
    const std::string password = "шаблон 2";
    ProgramFolder bin;
    bin.addProgram("pelta3cnv", PELTA3CNV_PROGRAM);
    // The templates are copied because one gets a password below. Owner write permission is set
    // explicitly, since copy_file carries over the source's permissions and a read-only copy could
    // not be changed.
    for (const char* name : {"Основная.mdb", "Вспомогат.mdb"}) {
        stdfs::copy_file(stdfs::path(PELTA_PROGRAM_DIR) / name, bin.file(name));
        stdfs::permissions(bin.file(name), stdfs::perms::owner_read | stdfs::perms::owner_write);
    }
    {
        // The scope ends the test's own use of the template before the converter opens it.
        pelta::dao::Database db;
        pelta::dao::OpenOptions open;
        db.open(bin.file("Основная.mdb").string(), open);
        db.newPassword("", password);
    }
    ProgramFolder out;
    RunRequest request;
    request.programFolder = bin.path();
    request.programName = "pelta3cnv";
    request.kind = RunKind::Conversion;

    request.arguments = {QString::fromStdString(out.file("без пароля").string())};
    const CollectedRun refused = runAndCollect(request);
    // Refusal means exit code 2 and no output database left behind.
    EXPECT_EQ(refused.exitCode, 2) << refused.lines.join('\n').toStdString();
    EXPECT_FALSE(stdfs::exists(out.file("без пароля.mdb")));

    request.arguments = {QString::fromStdString(out.file("сеть").string())};
    request.password = password;
    const CollectedRun run = runAndCollect(request);
    EXPECT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    // The empty line comes from the end of the output stream.
    EXPECT_EQ(run.lines.back(), ""); // a conversion has no closing lines
    for (const auto& texts : {run.commandLine, run.environment})
        for (const std::string& text : texts)
            EXPECT_EQ(text.find(password), std::string::npos) << text;
    pelta::dao::Database converted;
    pelta::dao::OpenOptions open;
    open.readOnly = true;
    open.password = password;
    // The converted database takes over the template's password: it opens with it and reports
    // having one.
    converted.open(out.file("сеть.mdb").string(), open);
    EXPECT_TRUE(converted.hasPassword());
}

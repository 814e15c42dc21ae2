// The demo's archive: its measured tags read back through the import at
// 2025-01-15 03:00 local time, with the outdoor temperature of the curve.

#include "model/measuredimport.h"
#include "platform/archive/processarchive.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/prompt/scriptedprompter.h"
#include "platform/text/localtime.h"
#include "tools/archivegen/archivegen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace pelta::tools {
namespace {

// At 3 h the cosine is cos 0 = 1, giving -20 - 4 = -24; at 15 h it is cos π = -1, giving -16. At 9
// h cos(π/2) is not exactly zero in floating point, hence the tolerance.
TEST(ArchiveGen, OutdoorCurveByHand) {
    EXPECT_DOUBLE_EQ(outdoorTemperatureAt(*text::localMoment({2025, 1, 15, 3, 0, 0})), -24.0);
    EXPECT_DOUBLE_EQ(outdoorTemperatureAt(*text::localMoment({2025, 1, 15, 15, 0, 0})), -16.0);
    EXPECT_NEAR(outdoorTemperatureAt(*text::localMoment({2025, 1, 15, 9, 0, 0})), -20.0, 1e-12);
}

TEST(ArchiveGen, TheDemoImportsFromItsArchive) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("archivegen-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The import writes into the scheme, so it works on a copy and the program's own demo.mdb
    // stays unchanged.
    std::filesystem::copy_file(std::string(PELTA_PROGRAM_DIR) + "/demo.mdb", folder / "demo.mdb",
                               std::filesystem::copy_options::overwrite_existing);
    archive::ProcessArchive source;
    ASSERT_TRUE(source.Open(PELTA_PROGRAM_DIR, "demo-archive.db")) << source.openError();
    const std::int64_t three = *text::localMoment({2025, 1, 15, 3, 0, 0});
    EXPECT_EQ(source.ReadTagValues(three, "parametri\\temp_vozdyha2"), "-24.00");

    dao::Database scheme;
    scheme.open((folder / "demo.mdb").string());
    const std::vector<model::MeasuredTag> tags = model::readMeasuredTags(scheme);
    // With no tags the row counts compared below could agree at zero and prove nothing.
    ASSERT_FALSE(tags.empty());
    // The import is expected to ask nothing: a prompt that reaches this handler fails the test
    // with its text.
    prompt::ScriptedPrompter prompter([](const std::string& p) { ADD_FAILURE() << p; });
    model::MeasuredImportOptions options;
    options.moment = three;
    options.single = true;
    const model::MeasuredImportResult result = model::importMeasuredValues(scheme, source, prompter, options);
    ASSERT_TRUE(result.written) << result.error;
    EXPECT_EQ(result.rows, static_cast<int>(tags.size()));
    dao::Recordset rs(scheme);
    rs.open("SELECT [tag], [value] FROM [TAG]", dao::RecordsetType::Snapshot);
    int numbers = 0;
    for (; !rs.isEOF(); rs.moveNext())
        numbers += rs.value(1).isNumeric();
    // isNumeric adds 1 for a numeric value and 0 otherwise, so a row left without a number makes
    // the sum fall short.
    EXPECT_EQ(numbers, result.rows); // every tag has a value a minute
    scheme.close();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace pelta::tools

// pelta3cnv run as a process: arguments, exit codes, output, the converted
// database against a golden dump, temporary files and the caller's files.

#include "converter/pelta3cnv/tests/pelta3cnvfixture.h"

namespace pelta::converter::testing {
namespace {

TEST_F(Pelta3cnvProcess, WithoutArgumentsDoesNothing) {
    const ProcessResult r = run({});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(entries(root_ / "out").empty());
}

TEST_F(Pelta3cnvProcess, OutputNameAloneWritesTheEmptiedTemplate) {
    // The name is passed without an extension; the entries check below shows that the converter
    // appends ".mdb" itself.
    const ProcessResult r = run({out("empty")});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(entries(root_ / "out"), std::vector<std::string>{"empty.mdb"});
    EXPECT_EQ(dumpDatabase(out("empty.mdb")), "");
    // The dump above must be empty, so it cannot show that these two tables kept their rows. Their
    // row counts are compared with the template beside the program instead.
    const std::string templ = (stdfs::path(PELTA_PROGRAM_DIR) / "Основная.mdb").string();
    for (const char* kept : {"Расчетные температуры", "Организация"})
        EXPECT_EQ(rowCount(out("empty.mdb"), kept), rowCount(templ, kept)) << kept;
    // rfind with position 0 looks at the start of the output only, so this is a "begins with"
    // test; the next line accepts its text anywhere.
    EXPECT_EQ(r.output.rfind("Дросселя\nРасчетная схема\n", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("Потребитель реальный\nНаправления\nНаправления\n"), std::string::npos);
}

TEST_F(Pelta3cnvProcess, ProjectWithSchemeFileMatchesTheGoldenDump) {
    // Must come before run, which starts whatever program_ names. The copy has its own template,
    // catalogue and help file beside it, and TearDown removes it with root_.
    program_ = ownProgram();
    const ProcessResult r = run({out("conv"), in("standard.mag"), in("standard.cxe"), "ignored"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(entries(root_ / "out"), std::vector<std::string>{"conv.mdb"});
    const std::string dump = dumpDatabase(out("conv.mdb"));
    const stdfs::path golden = kSource / "golden" / "standard.dump";
    // Any value of the variable, even an empty one, rewrites the golden file in the source tree.
    // The comparison below then reads back what was just written and passes, so the changed dump
    // has to be judged by eye.
    if (std::getenv("PELTA_UPDATE_GOLDEN")) {
        stdfs::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << dump;
    }
    EXPECT_EQ(dump, readText(golden));
    EXPECT_NE(r.output.find("Продолжение направления \"D9\" без начала пропущено\n"), std::string::npos);
}

TEST_F(Pelta3cnvProcess, CoordinateTextsAreChosenByExtension) {
    // The copy is made before run, which hashes the input folder first and compares afterwards.
    // The upper-case ending checks that the extension is matched without regard to case.
    stdfs::copy_file(in("standard.txt"), in("coords.TXT"));
    ProcessResult r = run({out("a"), in("standard.mag"), in("coords.TXT")});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(pointOf(out("a.mdb"), "Узел", 42), "10,-3");
    EXPECT_EQ(pointOf(out("a.mdb"), "Потребитель реальный", 54), "500,600");
    EXPECT_EQ(pointOf(out("a.mdb"), "Потребитель обобщенный", 60), "70,80");

    r = run({out("b"), in("standard.mag"), in("standard.txt2")});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(pointOf(out("b.mdb"), "Узел", 48), "70,80") << "P_0 matches P0";
    EXPECT_EQ(pointOf(out("b.mdb"), "Узел", 43), "-,-") << "a name of two characters is ignored";
    EXPECT_EQ(pointOf(out("b.mdb"), "Узел", 45), "-,-") << "reading stops at the empty line";

    // An empty third argument must behave as no coordinate file: the run succeeds and both
    // coordinates stay Null, which pointOf shows as "-,-".
    r = run({out("c"), in("standard.mag"), ""});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(pointOf(out("c.mdb"), "Узел", 42), "-,-");
}

// Works on its own copy of the bytes, so the caller's original serves the next case. The range is
// clipped at the end of the data: at 2048 with count 2048 sets bytes 2048 to 4095, or fewer in a
// shorter file.
std::vector<std::uint8_t> damaged(std::vector<std::uint8_t> bytes, std::size_t at, std::size_t count,
                                  std::uint8_t value) {
    for (std::size_t i = at; i < at + count && i < bytes.size(); ++i)
        bytes[i] = value;
    return bytes;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the converter starts.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(Pelta3cnvProcess, DamagedFilesAreRefusedAndLeaveNoDatabase) {
    const auto mag = fileBytes(in("standard.mag"));
    const auto cxe = fileBytes(in("standard.cxe"));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> magBytes;
        std::vector<std::uint8_t> cxeBytes;
    };
    // Each case damages one file and leaves the other intact, so a refusal can be traced to one
    // cause. The fixture must hold at least 3000 bytes for the second case, whose cut falls 952
    // bytes past the 2048 boundary.
    const std::vector<Case> cases = {
        {"project cut in half", {mag.begin(), mag.begin() + mag.size() / 2}, cxe},
        {"project cut inside a page", {mag.begin(), mag.begin() + 3000}, cxe},
        {"project with a page of garbage", damaged(mag, 2048, 2048, 0xA5), cxe},
        {"project of zero bytes", {}, cxe},
        {"not a store file", std::vector<std::uint8_t>(5000, 'x'), cxe},
        {"scheme cut in half", mag, {cxe.begin(), cxe.begin() + cxe.size() / 2}},
        {"scheme with a page of garbage", mag, damaged(cxe, 2048, 2048, 0x5A)},
    };
    // An older database of the same name stays as it was.
    writeBytes(out("conv.mdb"), {'o', 'l', 'd'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are replaced for every case, and before run, since run reports any input
        // whose hash changes while the converter works.
        writeBytes(in("case.mag"), c.magBytes);
        writeBytes(in("case.cxe"), c.cxeBytes);
        const ProcessResult r = run({out("conv"), in("case.mag"), in("case.cxe")});
        EXPECT_EQ(r.exitStatus, 2) << r.output;
        EXPECT_NE(r.output.find("Конвертация не выполнена\n"), std::string::npos) << r.output;
        EXPECT_EQ(entries(root_ / "out"), std::vector<std::string>{"conv.mdb"});
        EXPECT_EQ(fileBytes(out("conv.mdb")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
}

TEST_F(Pelta3cnvProcess, MissingFilesAreRefused) {
    // The first three lists name an absent input; the last has a good input but an output folder
    // that does not exist. Each list needs at least two arguments, because args[1] labels a
    // failure.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {out("m"), in("absent.mag")},
             {out("m"), in("standard.mag"), in("absent.cxe")},
             {out("m"), in("standard.mag"), in("absent.txt")},
             {(root_ / "no-such-folder" / "m").string(), in("standard.mag")},
         }) {
        const ProcessResult r = run(args);
        EXPECT_EQ(r.exitStatus, 2) << args[1];
        EXPECT_NE(r.output.find("Конвертация не выполнена"), std::string::npos) << r.output;
        EXPECT_TRUE(entries(root_ / "out").empty());
    }
}

} // namespace
} // namespace pelta::converter::testing

// The scheme file: golden bytes worked out from the layout, round trips,
// damaged files, the tag text and its reader's rules.

#include "platform/text/codepage.h"
#include "substation/scheme/schemefile.h"
#include "substation/scheme/tagreader.h"
#include "substation/scheme/tests/schemefixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>

namespace pelta::substation {
namespace {

using testing::addAll;
using testing::pipe;
using testing::Placed;
using testing::Rec;

// Each override appends its own word and a trailing space to one string and does not call the base
// version, so a single comparison checks which calls came, how often and in what order. A whole
// tag text load leaves "stop apply rebuild start ". The screen and font blocks still come from
// PlainSchemeView.
class RecordingView : public PlainSchemeView {
public:
    void stopAnimationTimer() override { calls += "stop "; }
    void startAnimationTimer() override { calls += "start "; }
    void keyDown(int key) override { calls += "key" + std::to_string(key) + " "; }
    void rebuildScene() override { calls += "rebuild "; }
    void applyScreenBlock() override { calls += "apply "; }
    // Nothing here clears it, so a view used for two loads holds the calls of both. Compare it
    // before the second load or use a fresh view.
    std::string calls;
};

// Little-endian fields put into golden bytes by offset.
void putInt(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        bytes[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
// The low half goes first, which keeps the whole double little-endian. For 1.0 the bits are
// 0x3FF0000000000000, so the first six bytes are zero and the last two are F0 3F.
void putReal(std::string& bytes, std::size_t at, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    putInt(bytes, at, static_cast<std::uint32_t>(bits));
    putInt(bytes, at + 4, static_cast<std::uint32_t>(bits >> 32));
}
// Starts at the highest byte and shifts it up as the lower ones follow. The cast to unsigned char
// matters where char is signed: a byte of 0xFF would otherwise widen to 0xFFFFFFFF and overwrite
// the bytes already gathered.
std::uint32_t getInt(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    return v;
}

// The values here and the numbers in goldenHead are two separate copies of the same data, so
// change them together. Neighbouring fields mostly differ, as with currentStep 2 and originalStep
// 3, so that a swapped pair shows up in the byte comparison.
void setBlocks(PlainSchemeView& view) {
    SchemeScreenBlock& s = view.screen;
    s.width = 800;
    s.height = -600;
    s.worldWidth2 = 200;
    s.worldHeight2 = 150;
    s.currentStep = 2;
    s.wrLeft = 1.5;
    s.wrTop = -2.25;
    s.wrWidth = 100;
    // 0.1 has no exact binary form. The comparison of binary and tag text further down works on
    // bytes, so the text must carry enough digits to bring back the very same double.
    s.wrHeight = 0.1;
    s.originalStep = 3;
    s.fore = {1, 2, 3};
    s.back = {4, 5, 6};
    s.back2 = {7, 8, 9};
    s.anim = {10, 11, 12};
    s.cold = {13, 14, 15};
    s.hot = {250, 251, 252};
    SchemeFontBlock& f = view.font;
    f.lfHeight = -12;
    f.lfWidth = 0;
    f.lfEscapement = 1;
    f.lfOrientation = 2;
    f.lfWeight = 700;
    f.lfItalic = 1;
    f.lfUnderline = 0;
    f.lfStrikeOut = 1;
    f.lfCharSet = 204;
    f.lfOutPrecision = 3;
    f.lfClipPrecision = 2;
    f.lfQuality = 1;
    f.lfPitchAndFamily = 34;
    // Copies the five letters without a terminator and relies on the rest of the array being zero
    // already. goldenHead expects zeros from offset 113 up to the scale at 144.
    std::memcpy(f.lfFaceName.data(), "Arial", 5);
    f.scaleX = 1.0;
    f.scaleY = 2.0;
    f.scaleZ = 0.5;
    f.color = {255, 128, 0};
}

// The two blocks of setBlocks at their offsets.
std::string goldenHead() {
    // Starting from zeros makes each offset that is not set below an expectation too: the gap at
    // 20 to 23 before the first double, 78 and 79 after the colours, lfWidth at 84 and the tail
    // after the font colour.
    std::string b(176, '\0');
    putInt(b, 0, 800);
    putInt(b, 4, static_cast<std::uint32_t>(-600));
    putInt(b, 8, 200);
    putInt(b, 12, 150);
    putInt(b, 16, 2);
    putReal(b, 24, 1.5);
    putReal(b, 32, -2.25);
    putReal(b, 40, 100);
    putReal(b, 48, 0.1);
    putInt(b, 56, 3);
    const unsigned char colours[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 250, 251, 252};
    std::memcpy(b.data() + 60, colours, sizeof colours);
    putInt(b, 80, static_cast<std::uint32_t>(-12));
    putInt(b, 88, 1);
    putInt(b, 92, 2);
    putInt(b, 96, 700);
    const unsigned char flags[] = {1, 0, 1, 204, 3, 2, 1, 34};
    std::memcpy(b.data() + 100, flags, sizeof flags);
    std::memcpy(b.data() + 108, "Arial", 5);
    putReal(b, 144, 1.0);
    putReal(b, 152, 2.0);
    putReal(b, 160, 0.5);
    b[168] = static_cast<char>(255);
    b[169] = static_cast<char>(128);
    return b;
}

// The size is 176 bytes of blocks plus 14 counts of 4 bytes, which gives 232. A section without
// elements therefore still writes its count.
TEST(BinaryFileTest, EmptySchemeIsTheBlocksAndFourteenZeroCounts) {
    PlainSchemeView view;
    setBlocks(view);
    CConsrtuctorDoc doc(&view);
    const std::string bytes = writeSchemeBinary(doc);
    ASSERT_EQ(bytes.size(), 232u);
    EXPECT_EQ(bytes, goldenHead() + std::string(56, '\0'));

    PlainSchemeView read;
    CConsrtuctorDoc back(&read);
    EXPECT_TRUE(readSchemeBinary(bytes, back).complete);
    EXPECT_EQ(read.screen, view.screen);
    EXPECT_EQ(read.font, view.font);
}

// The sensor is added before the pipe, yet the pipe comes first in the file, because sections
// follow the kind number and not the order of adding. Each record takes 1432 bytes: the pipe fills
// 180 to 1611, and the sensor runs from 1664 to the end at 3096.
TEST(BinaryFileTest, OnePipeAndOneSensorStandInTheFirstAndLastSections) {
    PlainSchemeView view;
    setBlocks(view);
    CConsrtuctorDoc doc(&view);
    addAll(doc, {{KindExtTermo, Rec().at(145, 8).radius(2).text("-25").box(128, 45).user(7, "Наружный")},
                 {KindTube, Rec().at(100, 60).radius(3).angle(90).height(40).user(12, "Узел 1")}});
    const std::string bytes = writeSchemeBinary(doc);
    ASSERT_EQ(bytes.size(), 232u + 2 * 1432u);
    EXPECT_EQ(bytes.substr(0, 176), goldenHead());
    // Counts: 1 at 176, the pipe at 180, twelve zeros at 1612, 1 at 1660, the sensor at 1664.
    EXPECT_EQ(getInt(bytes, 176), 1u);
    EXPECT_EQ(bytes.substr(1612, 48), std::string(48, '\0'));
    EXPECT_EQ(getInt(bytes, 1660), 1u);
    const std::size_t pipeAt = 180, sensorAt = 1664;
    EXPECT_EQ(getInt(bytes, pipeAt + 0), 1u);
    EXPECT_EQ(getInt(bytes, pipeAt + 104), 12u);
    // "Узел 1" in code page 1251, then zeros to the end of the field.
    EXPECT_EQ(bytes.substr(pipeAt + 108, 7), std::string("\xD3\xE7\xE5\xEB 1\0", 7));
    // The text field starts at 108 and ends where X0 starts, at 1108, so it is 1000 bytes long.
    // Six letters and a zero reach 115, which leaves 993 bytes that must not carry leftovers.
    EXPECT_EQ(bytes.substr(pipeAt + 115, 993), std::string(993, '\0'));
    EXPECT_EQ(getInt(bytes, pipeAt + 1108), 100u);
    EXPECT_EQ(getInt(bytes, pipeAt + 1112), 60u);
    EXPECT_EQ(getInt(bytes, pipeAt + 1116), 3u);
    EXPECT_EQ(getInt(bytes, pipeAt + 1120), 90u);
    EXPECT_EQ(getInt(bytes, pipeAt + 1124), 40u);
    // Bounds of a pipe going up: left x0 - R, top y0 + H, width 2 R, height H.
    EXPECT_EQ(getInt(bytes, pipeAt + 1408), 97u);
    EXPECT_EQ(getInt(bytes, pipeAt + 1412), 100u);
    EXPECT_EQ(getInt(bytes, pipeAt + 1416), 6u);
    EXPECT_EQ(getInt(bytes, pipeAt + 1420), 40u);
    // Padding stays zero.
    EXPECT_EQ(bytes.substr(pipeAt + 1393, 3), std::string(3, '\0'));
    EXPECT_EQ(bytes.substr(pipeAt + 1429, 3), std::string(3, '\0'));
    EXPECT_EQ(getInt(bytes, sensorAt + 0), 14u);
    EXPECT_EQ(getInt(bytes, sensorAt + 104), 7u);
    EXPECT_EQ(getInt(bytes, sensorAt + 1108), 145u);

    PlainSchemeView readView;
    CConsrtuctorDoc back(&readView);
    ASSERT_TRUE(readSchemeBinary(bytes, back).complete);
    EXPECT_EQ(back.GetElement(KindTube, 0)->GetCommonData().userString, "Узел 1");
    EXPECT_EQ(back.GetElement(KindExtTermo, 0)->GetCommonData().userString, "Наружный");
    // Writing the loaded document again compares every byte of the file, including the fields that
    // are not checked one by one above.
    EXPECT_EQ(writeSchemeBinary(back), bytes);
}

// A small scheme of several kinds, joined.
std::vector<Placed> smallScheme() {
    // The first pipe runs from (0, 0) to (10, 0), where the second begins, so the scheme has at
    // least one chain. Tests below use that to tell whether chains were built or cleared.
    return {pipe(0, 0, 0),
            pipe(10, 0, 0),
            {KindVentil, Rec().at(108, 104).radius(2).angle(0).box(126, 118).group(2).user(3, "Задвижка")},
            {KindNasos, Rec().at(62, 50).radius(2).animate(1).box(36, 60).group(2)},
            {KindLabel, Rec().at(80, 30).text("Тепловой пункт")},
            {KindExtTermo, Rec().at(145, 8).radius(2).text("-25").box(128, 45)}};
}

// The three pipes lie at y = 0, 50 and 100 and touch nowhere, so their scheme has no chains. Any
// chain left after the second load would belong to the first. User number 33 at index 2 shows that
// the list kept the order of the file.
TEST(BinaryFileTest, ListOrderIsFileOrderAndASecondLoadReplacesTheFirst) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    addAll(doc, {pipe(0, 0, 0),
                 pipe(0, 50, 0),
                 {KindTube, Rec().at(0, 100).radius(5).angle(0).height(10).user(33, "")}});
    const std::string three = writeSchemeBinary(doc);
    CConsrtuctorDoc other(&view);
    addAll(other, smallScheme());
    const std::string small = writeSchemeBinary(other);

    CConsrtuctorDoc back(&view);
    ASSERT_TRUE(readSchemeBinary(small, back).complete);
    // Makes sure the first load really left chains behind; without it the later check for none
    // could pass without anything having been cleared.
    ASSERT_FALSE(back.Chains().empty());
    ASSERT_TRUE(readSchemeBinary(three, back).complete);
    EXPECT_EQ(back.ElementTotal(), 3);
    EXPECT_TRUE(back.Chains().empty());
    EXPECT_EQ(back.GetElement(KindTube, 2)->GetCommonData().userNumber, 33);
}

// Tries every length short of the whole file. The first record ends at 180 + 1432 = 1612, so a cut
// at 1611 must give no elements and a cut at 1612 exactly one, with the read still reported as
// incomplete.
TEST(BinaryFileTest, AFileCutAnywhereFailsAndKeepsTheWholeRecordsBeforeTheCut) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    addAll(doc, smallScheme());
    const std::string bytes = writeSchemeBinary(doc);
    // Where each record ends, in file order.
    std::vector<std::size_t> recordEnds;
    // Walks the layout without the reader's help: past the blocks, then for each kind past a
    // 4-byte count and its records. The assertion after the loop proves that the walk ends exactly
    // at the end of the file, so the list of ends can be relied on below.
    std::size_t at = 176;
    for (int kind = 1; kind <= kKindCount; ++kind) {
        at += 4;
        for (int n = 0; n < doc.ElementCount(kind); ++n)
            recordEnds.push_back(at += 1432);
    }
    ASSERT_EQ(at, bytes.size());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        PlainSchemeView readView;
        CConsrtuctorDoc back(&readView);
        // This pipe is not in the file. The expected totals leave it out, even at length 0, so a
        // failed read must also drop what the document held before.
        addAll(back, {pipe(500, 500, 0)});
        const SchemeReadResult result = readSchemeBinary(std::string_view(bytes).substr(0, length), back);
        ASSERT_FALSE(result.complete) << length;
        ASSERT_FALSE(result.message.empty());
        const auto whole = std::count_if(recordEnds.begin(), recordEnds.end(),
                                         [&](std::size_t end) { return end <= length; });
        ASSERT_EQ(back.ElementTotal(), whole) << length;
        if (length < 176) {
            ASSERT_EQ(readView.screen, SchemeScreenBlock{});
        }
    }
    // Bytes behind the last section are left unread, as they always were, and noted.
    PlainSchemeView readView;
    CConsrtuctorDoc back(&readView);
    const SchemeReadResult longer = readSchemeBinary(bytes + "xy", back);
    EXPECT_TRUE(longer.complete);
    EXPECT_NE(longer.message.find("2 байт"), std::string::npos);
    EXPECT_EQ(back.ElementTotal(), doc.ElementTotal());
}

// The file is 176 bytes of blocks and one count, with no record after it. The message names the
// record that could not be read, the first of 1000000, and the document stays empty.
TEST(BinaryFileTest, AHugeCountWithNothingBehindItFails) {
    std::string bytes(180, '\0');
    putInt(bytes, 176, 1000000);
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    const SchemeReadResult result = readSchemeBinary(bytes, doc);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.message.find("1 из 1000000"), std::string::npos) << result.message;
    EXPECT_EQ(doc.ElementTotal(), 0);
}

// A record starts at 180 + 1432 for the second pipe; 1116 is its radius and 1112 its Y0. 30000 is
// still accepted, while 30001 and -30001 are not. A refused record ends the read with the first
// pipe kept, hence 1 element instead of 2.
TEST(BinaryFileTest, CoordinatesBeyondTheLimitAreDamage) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    addAll(doc, {pipe(0, 0, 0), pipe(10, 0, 0)});
    const std::string bytes = writeSchemeBinary(doc);
    // The second pipe's radius, then its Y0.
    for (const auto& [offset, value, ok] :
         std::vector<std::tuple<std::size_t, std::int32_t, bool>>{{180 + 1432 + 1116, 30000, true},
                                                                  {180 + 1432 + 1116, 30001, false},
                                                                  {180 + 1432 + 1116, -2000000000, false},
                                                                  {180 + 1432 + 1112, -30001, false}}) {
        std::string damaged = bytes;
        putInt(damaged, offset, static_cast<std::uint32_t>(value));
        CConsrtuctorDoc back(&view);
        const SchemeReadResult result = readSchemeBinary(damaged, back);
        EXPECT_EQ(result.complete, ok) << value;
        EXPECT_EQ(back.ElementTotal(), ok ? 2 : 1) << value;
        if (!ok) {
            EXPECT_NE(result.message.find("запись 2 раздела TUBE"), std::string::npos) << result.message;
        }
    }
    // The same in tag text.
    std::string text = writeSchemeTagText(doc);
    // The first pipe has X0 = 0, so this finds the object of the second one. The 11 in the
    // replacement below is the length of this line of text; change the two together.
    const std::size_t second = text.find("<X0>10</X0>");
    ASSERT_NE(second, std::string::npos);
    text.replace(second, 11, "<X0>99999</X0>");
    CConsrtuctorDoc back(&view);
    const SchemeReadResult result = readSchemeTagText(text, back);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.message.find("X0"), std::string::npos);
    EXPECT_EQ(back.ElementTotal(), 1);
}

// Only the last three letters count, in either case and without need of a dot, so "schemexml" is
// tag text and "a.xml.con" is binary. "ml" and the empty path are shorter than the ending and must
// fall back to binary.
TEST(FileFormTest, TheNameChoosesTheForm) {
    const struct {
        const char* path;
        SchemeForm form;
    } cases[] = {{"Схемы/1.con", SchemeForm::Binary},
                 {"a.dat", SchemeForm::Binary},
                 {"scheme", SchemeForm::Binary},
                 {"ml", SchemeForm::Binary},
                 {"", SchemeForm::Binary},
                 {"a.xml", SchemeForm::TagText},
                 {"A.XML", SchemeForm::TagText},
                 {"schemexml", SchemeForm::TagText},
                 {"a.XmL", SchemeForm::TagText},
                 {"a.xml.con", SchemeForm::Binary}};
    for (const auto& c : cases)
        EXPECT_EQ(schemeFormOf(c.path), c.form) << c.path;
}

TEST(TagTextTest, EmptySchemeHoldsTheFourteenSections) {
    PlainSchemeView view;
    setBlocks(view);
    view.screen.wrWidth = 100.0;
    CConsrtuctorDoc doc(&view);
    const std::string text = writeSchemeTagText(doc);
    EXPECT_EQ(text.substr(0, 8), "<body>\r\n");
    // A real without a fraction keeps its decimal point, so 100 is written as "100." and not as
    // "100". The reader accepts both, as the value line test below shows.
    EXPECT_NE(text.find("<WR_Width>100.</WR_Width>\r\n"), std::string::npos);
    EXPECT_NE(text.find("<WR_Left>1.5</WR_Left>\r\n"), std::string::npos);
    EXPECT_NE(text.find("<lfFaceName>Arial</lfFaceName>\r\n"), std::string::npos);
    EXPECT_NE(text.find("<Hot>\r\n<R>250</R>\r\n<G>251</G>\r\n<B>252</B>\r\n</Hot>\r\n"), std::string::npos);
    // Sections stand in the order of the kind numbers, and the fourteenth has an empty name, so
    // its lines are "<>" and "</>". The reader has to cope with that pair, as the read below must
    // be complete.
    const std::string sections =
        "</Font_data>\r\n<TUBE>\r\n</TUBE>\r\n<BATTERY>\r\n</BATTERY>\r\n<TURN>\r\n</TURN>\r\n<TRINITY>\r\n</"
        "TRINITY>\r\n<VENTIL>\r\n</VENTIL>\r\n<NASOS>\r\n</NASOS>\r\n<DROSSEL>\r\n</"
        "DROSSEL>\r\n<AIRBATTERY>\r\n</"
        "AIRBATTERY>\r\n<VODOBATTERY>\r\n</VODOBATTERY>\r\n<SOPLO>\r\n</SOPLO>\r\n<CONNECTOR>\r\n</"
        "CONNECTOR>\r\n<KRAN>\r\n</KRAN>\r\n<LABEL>\r\n</LABEL>\r\n<>\r\n</>\r\n</body>\r\n";
    // Both sizes are unsigned: if the text were shorter, the subtraction below would wrap to a
    // huge offset and substr would throw instead of giving a readable failure.
    ASSERT_GE(text.size(), sections.size());
    EXPECT_EQ(text.substr(text.size() - sections.size()), sections);

    RecordingView read;
    CConsrtuctorDoc back(&read);
    EXPECT_TRUE(readSchemeTagText(text, back).complete);
    EXPECT_EQ(read.screen, view.screen);
    EXPECT_EQ(read.font, view.font);
    EXPECT_EQ(read.calls, "stop apply rebuild start ");
}

// A line whose tag is found but whose value is malformed still counts as found and gives 0: a
// missing closing tag, leading spaces or a stray letter before the tag. Trailing junk is dropped
// (" -12x" gives -12), too large a number stops at INT32_MAX, and Radius1 is not taken for Radius.
TEST(TagTextTest, ReaderRulesForValueLines) {
    const struct {
        std::string text;
        std::string name;
        long value;
    } ints[] = {
        {"<Kol>7</Kol>\r\n", "Kol", 7},
        {"<Kol>7\r\n", "Kol", 0},
        {"  <Kol>7</Kol>\r\n", "Kol", 0},
        {"<Kol> -12x</Kol>\r\n", "Kol", -12},
        {"<Kol></Kol>\r\n", "Kol", 0},
        {"<Radius1>5</Radius1>\r\n<Radius>3</Radius>\r\n", "Radius", 3},
        {"junk\r\n<Object>\r\nx<Kol>9</Kol>\r\n", "Kol", 0},
        {"<Kol>99999999999</Kol>", "Kol", INT32_MAX},
    };
    for (const auto& c : ints) {
        TagReader in(c.text);
        // Starts at -1, so an expected 0 proves that the reader stored it and did not merely leave
        // the variable alone.
        std::int32_t v = -1;
        ASSERT_TRUE(in.readIntTag(c.name, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    for (const char* text : {"<X>100.</X>", "<X>100</X>", "<X>1e2</X>"}) {
        TagReader in(text);
        double v = 0;
        ASSERT_TRUE(in.readRealTag("X", v));
        EXPECT_EQ(v, 100.0) << text;
    }
    TagReader missing("<Kol>1</Kol>\r\n");
    std::int32_t v = 0;
    // False is kept for a tag that no remaining line holds, unlike the malformed lines above,
    // which return true with 0.
    EXPECT_FALSE(missing.readIntTag("Radius", v));
    // findBlockLine takes whole lines only.
    TagReader blocks(" <Object>\r\n<Object> \r\n<Object>\r\n<Type>5</Type>\r\n");
    ASSERT_TRUE(blocks.findBlockLine("Object"));
    EXPECT_EQ(blocks.lineNumber(), 3);
}

// The tag text of a scheme with the text of one line replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A flag is brought down to 0 or 1: Right 2 comes back as 1. 257 gives 1 as well, its low byte
// being 1 already. The text of 1200 letters is cut to 999, which leaves room for the closing zero
// in the 1000-byte field of the record.
TEST(TagTextTest, ByteFieldsFlagsAndLongTexts) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    addAll(doc, {{KindTube, Rec().at(0, 0).radius(5).angle(0).height(40).animate(1).user(1, "a")}});
    std::string text = writeSchemeTagText(doc);
    text = replaced(text, "<Right>0</Right>", "<Right>2</Right>");
    text = replaced(text, "<animate>1</animate>", "<animate>257</animate>");
    text = replaced(text, "<UserString>a</UserString>",
                    "<UserString>" + std::string(1200, 'b') + "</UserString>");
    CConsrtuctorDoc back(&view);
    ASSERT_TRUE(readSchemeTagText(text, back).complete);
    ElementExportRecord r;
    back.GetElement(KindTube, 0)->SaveRecord(r);
    EXPECT_EQ(r.readByte(ElementExportRecord::Right), 1);
    EXPECT_EQ(r.readByte(ElementExportRecord::Animate), 1);
    EXPECT_EQ(back.GetElement(KindTube, 0)->GetCommonData().userString, std::string(999, 'b'));
}

TEST(TagTextTest, TheTypeDecidesTheListAndObjectsAreNumberedPerType) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    addAll(doc, {{KindTube, Rec().at(0, 0).radius(5).angle(0).height(40).user(1, "")},
                 {KindTube, Rec().at(0, 50).radius(5).angle(0).height(40).user(2, "")},
                 {KindLabel, Rec().at(80, 30).text("Узел").user(3, "")}});
    const std::string text = writeSchemeTagText(doc);
    // The first pipe's object moves behind the label's, into the LABEL section.
    const std::size_t first = text.find("<Object>");
    const std::size_t second = text.find("<Object>", first + 1);
    // Both pipes stand in the same section, so the stretch between their opening lines is one
    // whole object with no section line caught in it.
    const std::string object = text.substr(first, second - first);
    std::string moved = text;
    moved.erase(first, object.size());
    moved = replaced(moved, "</LABEL>", object + "</LABEL>");
    RecordingView read;
    CConsrtuctorDoc back(&read);
    ASSERT_TRUE(readSchemeTagText(moved, back).complete);
    ASSERT_EQ(back.ElementCount(KindTube), 2);
    // The moved pipe is now read last, so the pipe with user number 2 takes index 0 and the moved
    // one index 1. It lands in the pipe list although it stands in the LABEL section.
    EXPECT_EQ(back.GetElement(KindTube, 0)->GetCommonData().userNumber, 2);
    EXPECT_EQ(back.GetElement(KindTube, 1)->GetCommonData().userNumber, 1);
    EXPECT_EQ(back.ElementCount(KindLabel), 1);
}

// Type 15 lies one past the last kind. Unlike a cut in the font block, damage among the objects
// still ends in a usable scheme: the objects before it stay, the scene is rebuilt and the
// animation starts again.
TEST(TagTextTest, AnUnknownTypeOrADamagedObjectKeepsTheObjectsBeforeIt) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    addAll(doc, {pipe(0, 0, 0), pipe(10, 0, 0), pipe(20, 0, 0)});
    const std::string text = writeSchemeTagText(doc);
    const std::size_t second = text.find("<Type>1</Type>", text.find("<Type>1</Type>") + 1);
    std::string unknown = text;
    unknown.replace(second, 14, "<Type>15</Type>");
    RecordingView read;
    CConsrtuctorDoc back(&read);
    const SchemeReadResult result = readSchemeTagText(unknown, back);
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.message.find("15"), std::string::npos);
    EXPECT_EQ(back.ElementCount(KindTube), 1);
    EXPECT_EQ(read.calls, "stop apply rebuild start ");

    // Cut inside the third object: two pipes, joined.
    const std::size_t third = text.find("<Object>", text.find("<Object>", text.find("<Object>") + 1) + 1);
    CConsrtuctorDoc cut(&read);
    // Forty characters take in the opening line and part of the fields, so the third object has
    // begun but is not whole. The two pipes before it meet at (10, 0) and give the single chain.
    EXPECT_FALSE(readSchemeTagText(text.substr(0, third + 40), cut).complete);
    EXPECT_EQ(cut.ElementCount(KindTube), 2);
    EXPECT_EQ(cut.Chains().size(), 1u);
}

// The element itself reports type 0, which the tag text reader could not assign to a list. Both
// writers therefore take the number from the list that holds the element, so the pipe is written
// as 1 and survives the round trip.
TEST(TagTextTest, AnElementItsKindRefusedIsWrittenUnderItsKind) {
    PlainSchemeView view;
    CConsrtuctorDoc doc(&view);
    // A pipe without length keeps the pipe's defaults and Type 0.
    addAll(doc, {pipe(0, 0, 0, 0), pipe(0, 50, 0)});
    ASSERT_EQ(doc.GetElement(KindTube, 0)->GetType(), 0);
    const std::string text = writeSchemeTagText(doc);
    EXPECT_EQ(text.find("<Type>0</Type>"), std::string::npos);
    CConsrtuctorDoc back(&view);
    EXPECT_TRUE(readSchemeTagText(text, back).complete);
    EXPECT_EQ(back.ElementCount(KindTube), 2);
    EXPECT_EQ(getInt(writeSchemeBinary(doc), 180), 1u);
}

// The document is emptied although the load fails early, so its earlier pipe is gone too. With the
// blocks incomplete the view gets neither apply nor rebuild nor start, and lfWeight, set to 700 in
// the written scheme, stays 0.
TEST(TagTextTest, AFileEndingInsideTheFontBlockLeavesTheDocumentEmptyAndTheAnimationStopped) {
    PlainSchemeView view;
    setBlocks(view);
    CConsrtuctorDoc doc(&view);
    addAll(doc, smallScheme());
    const std::string text = writeSchemeTagText(doc);
    RecordingView read;
    CConsrtuctorDoc back(&read);
    addAll(back, {pipe(0, 0, 0)});
    const SchemeReadResult result = readSchemeTagText(text.substr(0, text.find("<Scale>")), back);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(back.ElementTotal(), 0);
    EXPECT_EQ(read.calls, "stop ");
    // The screen block was read whole, the font block's colour too.
    EXPECT_EQ(read.screen, view.screen);
    EXPECT_EQ(read.font.color, view.font.color);
    EXPECT_EQ(read.font.lfWeight, 0);
}

TEST(TagTextTest, BinaryAndTagTextAgreeExceptTheOwnedData) {
    PlainSchemeView view;
    setBlocks(view);
    CConsrtuctorDoc doc(&view);
    addAll(doc, smallScheme());
    addAll(doc, {{KindTube, Rec().at(5, 88).radius(2).angle(0).height(30).pribor(1).text("0.6").box(22, 101)},
                 {KindAirBattery, Rec().at(78, 76).radius(1).height(20).kol(4).box(104, 68)},
                 {KindVodoVodo, Rec().at(140, 76).radius(1).radius1(1).height(24)},
                 {KindConnector,
                  Rec().at(45, 22).radius(2).angle(0).height(20).animate(1).text("0.35").box(66, 38)}});
    std::string binary = writeSchemeBinary(doc);
    PlainSchemeView read;
    CConsrtuctorDoc back(&read);
    ASSERT_TRUE(readSchemeTagText(writeSchemeTagText(doc), back).complete);
    std::string again = writeSchemeBinary(back);
    ASSERT_EQ(again.size(), binary.size());
    // Blank offsets 1400 to 1407 of every record in both.
    std::size_t at = 176;
    for (int kind = 1; kind <= kKindCount; ++kind) {
        at += 4;
        for (int n = 0; n < doc.ElementCount(kind); ++n, at += 1432) {
            // Writes eight zeros over eight bytes, so no later offset moves. Counts from doc serve
            // both strings because their sizes were just found equal. All other bytes, including
            // the bounds that start at 1408, must agree.
            binary.replace(at + 1400, 8, 8, '\0');
            again.replace(at + 1400, 8, 8, '\0');
        }
    }
    EXPECT_EQ(again, binary);
    EXPECT_EQ(back.Chains(), doc.Chains());
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "schemefileXXXXXX").string();
        // mkdtemp fills in the six X characters in place, so it needs a writable buffer and the X
        // characters must stand at the end of the name. Each test gets a folder of its own this
        // way.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(TempFolder, FilesRoundTripInBothFormsAndAFailedSaveKeepsTheOldFile) {
    PlainSchemeView view;
    setBlocks(view);
    CConsrtuctorDoc doc(&view);
    addAll(doc, smallScheme());
    for (const char* name : {"1.con", "1.xml"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = folder / name;
        const SchemeWriteResult written = writeSchemeFile(path, doc);
        ASSERT_TRUE(written.ok) << written.message;
        EXPECT_TRUE(written.replaced.empty());
        const std::string first = fileBytes(path);
        PlainSchemeView read;
        CConsrtuctorDoc back(&read);
        ASSERT_TRUE(readSchemeFile(path, back).complete);
        ASSERT_TRUE(writeSchemeFile(path, back).ok);
        EXPECT_EQ(fileBytes(path), first);
        // The only entry may be the scheme file itself, so a save must not leave a helper file
        // behind. The file is removed at the end of each round to keep this count true for the
        // next name.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
        std::filesystem::remove(path);
    }
    // A save into a folder that is not there fails and says so.
    const SchemeWriteResult failed = writeSchemeFile(folder / "нет" / "1.con", doc);
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.message.find("1.con"), std::string::npos);
    // A save over a read-only folder keeps the previous file whole.
    const std::filesystem::path kept = folder / "2.con";
    ASSERT_TRUE(writeSchemeFile(kept, doc).ok);
    const std::string before = fileBytes(kept);
    // Only the folder is locked: no entry can be added or renamed in it, while 2.con itself keeps
    // its own permissions. The expected refusal thus holds only as long as saving needs a new
    // entry in the folder and does not write straight into the old file.
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    CConsrtuctorDoc empty(&view);
    const SchemeWriteResult refused = writeSchemeFile(kept, empty);
    // Must come before the checks and before TearDown, which could not delete the files from a
    // folder without write permission.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Root is not bound by the permission bits, so its save may succeed. The old bytes are
    // compared only when the save was in fact refused.
    if (::geteuid() != 0) {
        EXPECT_FALSE(refused.ok);
    }
    if (!refused.ok) {
        EXPECT_EQ(fileBytes(kept), before);
    }
}

// readSchemeFile fills the document it is given and may leave it partly loaded, whereas
// openSchemeFile must leave elements, chains, blocks and even the animation alone until the whole
// file has proved readable. The empty call string shows that the view was not touched.
TEST_F(TempFolder, OpeningADamagedFileLeavesTheShownSchemeAsItWas) {
    PlainSchemeView view;
    setBlocks(view);
    CConsrtuctorDoc doc(&view);
    addAll(doc, smallScheme());
    const std::filesystem::path good = folder / "good.con";
    ASSERT_TRUE(writeSchemeFile(good, doc).ok);
    const std::string bytes = fileBytes(good);
    const std::filesystem::path bad = folder / "bad.con";
    // The temporary stream closes at the end of this statement, so the shortened file is fully on
    // disk before it is opened below. Ten bytes less cut into the last record.
    std::ofstream(bad, std::ios::binary) << bytes.substr(0, bytes.size() - 10);

    RecordingView shown;
    CConsrtuctorDoc shownDoc(&shown);
    addAll(shownDoc, {pipe(0, 0, 0), pipe(10, 0, 0)});
    const SchemeReadResult failed = openSchemeFile(bad, shownDoc);
    EXPECT_FALSE(failed.complete);
    EXPECT_NE(failed.message.find("bad.con"), std::string::npos);
    EXPECT_EQ(shownDoc.ElementTotal(), 2);
    EXPECT_EQ(shownDoc.Chains().size(), 1u);
    EXPECT_EQ(shown.screen, SchemeScreenBlock{});
    EXPECT_EQ(shown.calls, "");
    EXPECT_FALSE(openSchemeFile(folder / "missing.con", shownDoc).complete);

    ASSERT_TRUE(openSchemeFile(good, shownDoc).complete);
    EXPECT_EQ(shownDoc.ElementTotal(), doc.ElementTotal());
    EXPECT_EQ(shownDoc.Chains(), doc.Chains());
    EXPECT_EQ(shown.screen, view.screen);
    // The same order as a plain tag text load, with one key press passed to the view after the
    // stop and before the new blocks are applied.
    EXPECT_EQ(shown.calls, "stop key27 apply rebuild start ");
    EXPECT_EQ(writeSchemeBinary(shownDoc), bytes);
}

} // namespace
} // namespace pelta::substation

// The editing side of the old project: a table of operations on a new
// project, the file read again after Close, the kind index kept and
// repaired, and a failure in the middle of an edit leaving the file as it was.

#include "converter/core/converterror.h"
#include "converter/core/helptexts.h"
#include "converter/core/oldproject.h"
#include "converter/core/oldtext.h"
#include "converter/core/tests/fixtureproject.h"
#include "converter/core/tests/storetemp.h"
#include "converter/store/storehandles.h"
#include "platform/text/codepage.h"

#include <fstream>
#include <functional>

namespace pelta::converter::testing {
namespace {

using OldProjectEditTest = StoreFolderTest;

// 1251 bytes of a UTF-8 text, as GetFieldText gives and SetFieldText takes texts.
std::string ansi(const std::string& utf8) {
    return text::fromUtf8(text::CodePage::Cp1251, utf8);
}

std::int32_t readI32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Low byte first, so 2A 00 00 00 gives 42. The top byte is made unsigned before its shift,
    // because from 0x80 up it would reach the sign bit of an int. The caller must see to it that
    // four bytes follow `at`.
    return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

TEST(OldText, LatinLookalikesBecomeCyrillic) {
    // The result is in code page 866, hence the conversion before comparing. Letters without a
    // Cyrillic twin, here b and z, and digits pass through unchanged.
    const std::string oem = latinToCyrillicLookalikes("ABCEHKMOPTX acoxep bz1");
    EXPECT_EQ(text::toUtf8(text::CodePage::Cp866, oem), "АВСЕНКМОРТХ асохер bz1");
}

TEST(OldLayout, KindTitlesAndLimits) {
    EXPECT_EQ(kindTitle(5), "6. Потребители тепловой энергии                  - код ПТ");
    EXPECT_EQ(kindTitle(17), "");
    // The list counts from 0, so [10] is field 11 of a section, whose default of 1000 shows up
    // again in the appended section row of the next test.
    const FieldDescriptor& length = kindFields(KindSection)[10];
    EXPECT_TRUE(length.hasMinimum && length.hasMaximum);
    EXPECT_EQ(length.minimum, 10);
    EXPECT_EQ(length.maximum, 1500);
    EXPECT_EQ(length.defaultValue, 1000);
    EXPECT_EQ(text::toUtf8(text::CodePage::Cp866, kindFields(KindThrottle)[11].allowed), "12345");
    EXPECT_FALSE(kindFields(KindThrottle)[14].hasMaximum);
}

TEST_F(OldProjectEditTest, OperationsThenTheFileReadAgain) {
    COldProject p;
    p.Open(path("new.mag")); // a missing file becomes an empty project
    EXPECT_EQ(p.GetRecordCount(), 0);
    EXPECT_FALSE(p.MoveTo(1));
    // Creating the empty project does not count as a change; the same call gives true once rows
    // have been edited.
    EXPECT_FALSE(p.ResetChanged());

    // Each step works on what the earlier ones left, so their order matters. The expectations are
    // checked after refused steps too, where the row count, the current row and its field must be
    // as before.
    struct Step {
        const char* what;
        std::function<bool(COldProject&)> action;
        bool result;
        int rows;    // after the step
        int current; // current row's kind after the step, -1 none
        int field;   // a field of the current row to read, 0 none
        std::string text;
    };
    // Field 4 of a node is shown in four characters, so 101.25 reads back as "101.". InsertRow
    // puts its row before the current one and makes it current. DeleteRow leaves no current row
    // (-1) although rows remain, so a caller has to move before reading again.
    const std::vector<Step> steps = {
        {"append a node row", [](COldProject& q) { return q.AppendRow(KindNode); }, true, 1, KindNode, 3, ""},
        {"a text field (a Latin K stored as Cyrillic)",
         [](COldProject& q) { return q.SetFieldText(1, "K1"); }, true, 1, KindNode, 1, ansi("К1")},
        {"Latin A and o stored as Cyrillic", [](COldProject& q) { return q.SetFieldText(2, "Ao-1"); }, true,
         1, KindNode, 2, ansi("Ао-1")},
        {"cycle to П", [](COldProject& q) { return q.CycleValue(3); }, true, 1, KindNode, 3, ansi("П")},
        {"cycle to О", [](COldProject& q) { return q.CycleValue(3); }, true, 1, KindNode, 3, ansi("О")},
        {"cycle to blank", [](COldProject& q) { return q.CycleValue(3); }, true, 1, KindNode, 3, ""},
        {"cycle to П again", [](COldProject& q) { return q.CycleValue(3); }, true, 1, KindNode, 3, ansi("П")},
        {"a float field", [](COldProject& q) { return q.SetFieldText(4, "101.25"); }, true, 1, KindNode, 4,
         "101."},
        {"append a consumer", [](COldProject& q) { return q.AppendRow(KindConsumer); }, true, 2, KindConsumer,
         10, "0"},
        {"a value above the maximum", [](COldProject& q) { return q.SetFieldText(10, "1000000"); }, false, 2,
         KindConsumer, 10, "0"},
        {"a symbol in a number", [](COldProject& q) { return q.SetFieldText(10, "12x"); }, false, 2,
         KindConsumer, 10, "0"},
        {"a number", [](COldProject& q) { return q.SetFieldText(10, " 150.5 "); }, true, 2, KindConsumer, 10,
         "150.5"},
        {"a short below its minimum", [](COldProject& q) { return q.SetFieldText(31, "-11"); }, false, 2,
         KindConsumer, 31, "0"},
        {"insert a scheme row before the consumer",
         [](COldProject& q) { return q.InsertRow(KindCalcScheme); }, true, 3, KindCalcScheme, 6, ansi("З")},
        {"no list on a wide text", [](COldProject& q) { return q.CycleValue(1); }, false, 3, KindCalcScheme,
         6, ansi("З")},
        {"move to the node row", [](COldProject& q) { return q.MoveTo(1); }, true, 3, KindNode, 1,
         ansi("К1")},
        {"delete it", [](COldProject& q) { return q.DeleteRow(); }, true, 2, -1, 0, ""},
        {"append a section with defaults", [](COldProject& q) { return q.AppendRow(KindSection); }, true, 3,
         KindSection, 11, "1000"},
        {"an unknown kind", [](COldProject& q) { return q.AppendRow(17); }, false, 3, KindSection, 22, "1"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.action(p), s.result) << p.GetMessage();
        EXPECT_EQ(p.GetRecordCount(), s.rows);
        EXPECT_EQ(p.GetCurrentKind(), s.current);
        if (s.field > 0)
            EXPECT_EQ(p.GetFieldText(s.field), s.text);
    }
    EXPECT_TRUE(p.ResetChanged());
    // The rows are now scheme, consumer, section: the scheme row went in between node and
    // consumer, and the node row was then deleted. Row 2 is therefore the consumer.
    ASSERT_TRUE(p.MoveTo(2));
    // A refused value is not stored: the row still holds 150.5, which is what the second project
    // reads from the file below.
    EXPECT_FALSE(p.SetFieldText(10, "1000000"));
    EXPECT_EQ(p.GetMessage(), "Значение поля вышло за допустимый интервал\nДопустимое значение поля:\n"
                              "\nмаксимальное значение 20000.000");
    EXPECT_FALSE(p.SetFieldText(10, "12x"));
    EXPECT_EQ(p.GetMessage(), "В данном поле вместо цифры введен смвол.\nСкорректируйте значение");
    EXPECT_EQ(p.GetKindTitle(), "6. Потребители тепловой энергии                  - код ПТ");
    EXPECT_EQ(p.GetColumnCount(), 38);
    EXPECT_EQ(p.GetColumnWidth(5), 20);
    EXPECT_TRUE(p.HasValueList(1));
    EXPECT_FALSE(p.HasValueList(3));
    // Closed before the second object opens the same path, so that what it reads comes from the
    // file and not from the first object's state.
    p.Close();

    COldProject again;
    again.OpenReadOnly(path("new.mag"));
    ASSERT_EQ(again.GetRecordCount(), 3);
    const int kinds[] = {KindCalcScheme, KindConsumer, KindSection};
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(again.MoveTo(n));
        EXPECT_EQ(again.GetCurrentKind(), kinds[n - 1]) << n;
    }
    again.MoveTo(2);
    EXPECT_EQ(again.GetFieldText(10), "150.5");
    EXPECT_EQ(again.kindRecordCount(KindNode), 0);
    // The kind index holds one entry per row, under its kind.
    for (int kind : kinds) {
        auto rows = again.openKindIterator(kind);
        ASSERT_TRUE(rows) << kind;
        store::RecordHandle handle = 0;
        int found = 0;
        while (rows->next(handle))
            ++found;
        // An entry left by a failed or repeated edit would make this more than one.
        EXPECT_EQ(found, 1) << kind;
    }
    // A kind without rows gives no iterator at all, not an empty one, so the result must be tested
    // before next is called.
    EXPECT_FALSE(again.openKindIterator(KindNode));
    // Unlike a value out of range or an unknown kind, which return false, an edit on a read-only
    // project throws.
    EXPECT_THROW(again.AppendRow(KindNode), ConvertError) << "read only";
}

TEST_F(OldProjectEditTest, ColumnTitlesComeFromTheHelpTexts) {
    writeStandardHelp(path("devuzed.hlp"));
    HelpTexts help;
    ASSERT_TRUE(help.loadHelpTexts(path("devuzed.hlp")));
    standardProject().write(path("p.mag"));
    COldProject p;
    p.OpenReadOnly(path("p.mag"));
    EXPECT_EQ(p.GetFieldName(1), "") << "without help texts";
    // The project is given the address of `help`, which is declared before it and so is destroyed
    // after it.
    p.setHelpTexts(&help);
    ASSERT_TRUE(p.MoveTo(1));
    EXPECT_EQ(p.GetFieldName(1), " Наименование системы");
    EXPECT_EQ(p.GetFieldName(2), "Район эксплуатации");
    EXPECT_EQ(p.GetFieldName(9), "") << "beyond the kind's columns";
    ASSERT_TRUE(p.MoveTo(9));
    // Fields count from 1 here and from 0 in HelpTexts: field 2 of a consumer is the title that
    // getFieldTitle(5, 1) gives.
    EXPECT_EQ(p.GetFieldName(2), "Признак обобщенного A+F3");
}

TEST(DoubleFields, ShownInTheirWidth) {
    // Worked by hand from the rule: "%g", cut after the integer part, an
    // exponent form of precision width - 7 (- 8 when negative), "*" or 0.
    EXPECT_EQ(formatDoubleField(0.1, 5), "0.1");
    // "%g" gives 1234.57, and cutting that to six characters leaves 1234.5; rounding to the width
    // would have given 1234.6.
    EXPECT_EQ(formatDoubleField(1234.5678, 6), "1234.5");
    // The precision is 9 - 7 = 2, so "1.2e+08" takes seven characters and two blanks fill the
    // width.
    EXPECT_EQ(formatDoubleField(123456789.0, 9), "  1.2e+08");
    // Width 4 leaves no room for an exponent form (4 - 8 is below zero), so a large number becomes
    // "*" and one close to zero, as in the next check, becomes 0.
    EXPECT_EQ(formatDoubleField(-1e30, 4), "*");
    EXPECT_EQ(formatDoubleField(1e-30, 4), "0");
}

TEST_F(OldProjectEditTest, AnEmptyFileIsCreatedAsAProject) {
    // The file exists but has no bytes. Open treats it like a missing file, whereas a store that
    // lacks the project header is refused.
    std::ofstream(path("zero.mag")).close();
    COldProject p;
    p.Open(path("zero.mag"));
    EXPECT_EQ(p.GetRecordCount(), 0);
    EXPECT_TRUE(p.AppendRow(KindComment));
    p.Close();
    p.OpenReadOnly(path("zero.mag"));
    EXPECT_EQ(p.GetRecordCount(), 1);
}

// The kind index descriptor of a project file (header offset 42).
store::RecordHandle kindIndexOf(store::StoreFile* f) {
    // The root record is the project header. It must exist and reach at least to byte 45, as
    // neither the dereference nor readI32 checks this.
    const auto header = store::storeReadRecord(f, store::storeGetRoot(f));
    return readI32(*header, 42);
}

TEST_F(OldProjectEditTest, DeletingARowMissingFromTheKindIndexRebuildsIt) {
    standardProject().write(path("p.mag"));
    store::RecordHandle second = 0;
    {
        // Takes the index entry of row 2 away while leaving its record and its slot in place. The
        // block closes these handles before COldProject opens the same file.
        store::StoreFileHandle f(store::storeOpen(path("p.mag")));
        const auto header = store::storeReadRecord(f.get(), store::storeGetRoot(f.get()));
        // Header offset 0 names the row list, a long record of four-byte record handles in row
        // order, so the slot of row 2 is at bytes 4 to 7.
        store::LongRecordHandle list(store::longRecordOpen(f.get(), readI32(*header, 0), "r"));
        std::vector<std::uint8_t> slots(8);
        store::longRecordRead(slots.data(), 8, list.get());
        second = readI32(slots, 4);
        store::StoreCursorHandle index(store::storeOpenIndex(f.get(), kindIndexOf(f.get())));
        // The key is the kind as a two-byte word, low byte first. Many rows share a key, so the
        // record handle is passed as well to pick out the one entry.
        const std::uint8_t kind[2] = {KindCalcScheme, 0};
        ASSERT_EQ(store::storeDeleteKey(index.get(), second, kind), 0);
    }
    COldProject p;
    p.Open(path("p.mag"));
    const int rows = p.GetRecordCount();
    ASSERT_TRUE(p.MoveTo(2));
    // There is no entry to remove for this row, yet the delete has to succeed and leave an index
    // that agrees with the rows.
    ASSERT_TRUE(p.DeleteRow());
    p.Close();

    p.OpenReadOnly(path("p.mag"));
    EXPECT_EQ(p.GetRecordCount(), rows - 1);
    auto schemes = p.openKindIterator(KindCalcScheme);
    ASSERT_TRUE(schemes);
    store::RecordHandle handle = 0;
    int found = 0;
    while (schemes->next(handle)) {
        EXPECT_NE(handle, second);
        ++found;
    }
    // Comparing with the count taken from the rows also catches entries of other scheme rows lost
    // in the rebuild.
    EXPECT_EQ(found, p.kindRecordCount(KindCalcScheme));
    p.Close();
    store::StoreFileHandle f(store::storeOpenReadOnly(path("p.mag")));
    const store::IndexShape shape = store::storeCheckIndex(f.get(), kindIndexOf(f.get()), true);
    // The iterator above walked one kind; this count covers the entries of all kinds, one for each
    // remaining row.
    EXPECT_EQ(shape.entries, rows - 1);
}

TEST_F(OldProjectEditTest, DeletingARepeatedSlotKeepsTheRecordItShares) {
    ProjectFixture fixture = standardProject();
    const int rows = static_cast<int>(fixture.rows().size());
    fixture.add(KindComment, {{1, "лишняя"}});
    // The extra row's slot now names the record of row 4, so two slots share one record and the
    // row count is still rows + 1.
    fixture.repeatSlot(rows + 1, 4);
    fixture.write(path("p.mag"));
    COldProject p;
    p.Open(path("p.mag"));
    EXPECT_NE(p.rowProblem(rows + 1), "");
    ASSERT_TRUE(p.MoveTo(rows + 1));
    // Only the slot may go. Freeing the record with it would leave row 4 naming a record that no
    // longer exists.
    ASSERT_TRUE(p.DeleteRow());
    // The last row is now number `rows`, which had nothing to do with the shared record and must
    // not be reported.
    EXPECT_EQ(p.rowProblem(rows), "");
    p.Close();
    p.OpenReadOnly(path("p.mag"));
    EXPECT_EQ(p.GetRecordCount(), rows);
    ASSERT_TRUE(p.MoveTo(4));
    EXPECT_EQ(p.GetCurrentKind(), KindFixedHead) << "row 4 keeps its record";
}

TEST_F(OldProjectEditTest, AFailureInsideAnEditLeavesTheFileAsItWas) {
    standardProject().write(path("p.mag"));
    {
        // The kind index is made to name the header record: adding a row
        // stores the row's record, then fails on the index.
        store::StoreFileHandle f(store::storeOpen(path("p.mag")));
        const store::RecordHandle root = store::storeGetRoot(f.get());
        auto header = *store::storeReadRecord(f.get(), root);
        // Stores the handle low byte first in bytes 42 to 45, the order readI32 expects: a root of
        // 0x0102 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            header[static_cast<std::size_t>(42 + i)] = static_cast<std::uint8_t>((root >> (8 * i)) & 0xFF);
        store::storeWriteRecord(f.get(), root, header.data(), static_cast<int>(header.size()));
    }
    // Taken after the header was changed and its handle closed, so the comparison at the end shows
    // the effect of the edits alone.
    const std::vector<std::uint8_t> before = fileBytes(path("p.mag"));
    COldProject p;
    p.Open(path("p.mag"));
    const int rows = p.GetRecordCount();
    // All three kinds of edit must throw and undo what they had already done; otherwise a later
    // one would start from a half-changed project.
    EXPECT_THROW(p.AppendRow(KindNode), store::StoreError);
    EXPECT_THROW(p.InsertRow(KindNode), store::StoreError);
    ASSERT_TRUE(p.MoveTo(3));
    EXPECT_THROW(p.DeleteRow(), store::StoreError);
    EXPECT_EQ(p.GetRecordCount(), rows);
    ASSERT_TRUE(p.MoveTo(3));
    EXPECT_EQ(p.GetCurrentKind(), KindCalcScheme);
    p.Close();
    // Whole files are compared because a row record left behind by a failed append would not show
    // in the row count.
    EXPECT_EQ(fileBytes(path("p.mag")), before);
}

} // namespace
} // namespace pelta::converter::testing

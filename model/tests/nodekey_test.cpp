#include <gtest/gtest.h>

#include <random>

#include "platform/text/codepage.h"

#include "model/networkgraph.h"
#include "model/nodekey.h"

namespace pelta::model {
namespace {

TEST(NodeKey, KindOrderIsReturnSupplyCommonAndPrefixesComeFirst) {
    const NodeKey ret = makeNodeKey("1", "ТК5", "О");
    const NodeKey sup = makeNodeKey("1", "ТК5", "П");
    const NodeKey common = makeNodeKey("1", "ТК5", " ");
    EXPECT_TRUE(nodeKeyLess(ret, sup));
    EXPECT_TRUE(nodeKeyLess(sup, common));
    EXPECT_TRUE(nodeKeyLess(ret, common));
    EXPECT_FALSE(nodeKeyLess(common, sup));
    EXPECT_TRUE(nodeKeyLess(makeNodeKey("12", "Я", " "), makeNodeKey("123", "А", " ")));
    // The code decides before the name, the name before the kind.
    EXPECT_TRUE(nodeKeyLess(makeNodeKey("1", "Я", " "), makeNodeKey("2", "А", "О")));
    EXPECT_TRUE(nodeKeyLess(makeNodeKey("1", "А", " "), makeNodeKey("1", "Б", "О")));
}

TEST(NodeKey, NamesCompareAsCodePage1251Bytes) {
    // "№" is 0xB9 in 1251 and sorts before "А" (0xC0); its UTF-8 bytes would sort after.
    EXPECT_TRUE(nodeKeyLess(makeNodeKey("1", "№5", " "), makeNodeKey("1", "А5", " ")));
    // "Ё" (0xA8) before "Е" (0xC5); "я" (0xFF) after every other letter.
    EXPECT_TRUE(nodeKeyLess(makeNodeKey("1", "Ёлка", " "), makeNodeKey("1", "Ель", " ")));
    EXPECT_TRUE(nodeKeyLess(makeNodeKey("1", "Юг", " "), makeNodeKey("1", "яма", " ")));
    // Latin and digits (below 0x80) before Cyrillic.
    EXPECT_TRUE(nodeKeyLess(makeNodeKey("1", "Z", " "), makeNodeKey("1", "А", " ")));
}

TEST(NodeKey, OrderAgreesWithTheCodePageComparatorOnMixedNames) {
    const char* letters[] = {"a", "Z", "1", "#", "А", "Б", "я", "Ё", "ё", "Е", "№", "é", "—", "п", "р", "Я", "а"};
    std::mt19937 random(5);
    std::uniform_int_distribution<int> letter(0, static_cast<int>(std::size(letters)) - 1);
    std::uniform_int_distribution<int> length(0, 6);
    auto name = [&] {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += letters[letter(random)];
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        // Shared beginnings make the first difference fall anywhere.
        const std::string stem = name();
        const NodeKey a = makeNodeKey("1", stem + name(), " ");
        const NodeKey b = makeNodeKey("1", stem + name(), " ");
        const int expected = text::compareCp1251(a.uzel, b.uzel);
        ASSERT_EQ(nodeKeyLess(a, b), expected < 0) << a.uzel << " / " << b.uzel;
        ASSERT_EQ(nodeKeyLess(b, a), expected > 0) << a.uzel << " / " << b.uzel;
    }
}

TEST(NodeKey, BrokenBytesThatDecodeAlikeAreStillDifferentKeys) {
    // A lone 0xC0 decodes as U+00C0, as the valid "À" does.
    const NodeKey broken = makeNodeKey("1", std::string("A\xC0"), " ");
    const NodeKey valid = makeNodeKey("1", "AÀ", " ");
    EXPECT_NE(nodeKeyLess(broken, valid), nodeKeyLess(valid, broken));
    EXPECT_FALSE(broken == valid);
}

TEST(NodeKey, TrailingBlanksAndWidthsCountCharacters) {
    EXPECT_EQ(makeNodeKey("12  ", "N1   ", " "), makeNodeKey("12", "N1", " "));
    EXPECT_EQ(makeNodeKey(" 12", "N1", " ").kod, " 12"); // a leading blank stays
    // 26 Cyrillic characters (52 bytes) cut to 25 characters, never inside a character.
    const NodeKey longName = makeNodeKey("Кодище", "ТепловаяКамераНомерСемьТри", "П");
    EXPECT_EQ(longName.kod, "Кодищ");
    EXPECT_EQ(longName.uzel, "ТепловаяКамераНомерСемьТр");
    // A cut that leaves a blank at the end drops it.
    EXPECT_EQ(makeNodeKey("1", "ТК 5 ул. Ленина дом 12 корп. 3", " ").uzel, "ТК 5 ул. Ленина дом 12 ко");
    EXPECT_EQ(makeNodeKey("1", "abcdefghijklmnopqrstuvwx yz", " ").uzel, "abcdefghijklmnopqrstuvwx");
}

// The key's fields in views, and the hash in two steps, agree with the made key.
TEST(NodeKey, FittedTextsAndTheHashInTwoStepsAgreeWithTheMadeKey) {
    const char* texts[] = {"",
                           "N1",
                           "N1   ",
                           " 12",
                           "Кодище",
                           "ТепловаяКамераНомерСемьТри",
                           "ТК 5 ул. Ленина дом 12 корп. 3",
                           "abcdefghijklmnopqrstuvwx yz",
                           "abcdefghijklmnopqrstuvwxy",
                           "\xC0\xC0\xC0\xC0\xC0\xC0",
                           "12345"};
    for (const char* kod : texts)
        for (const char* uzel : texts)
            for (const char32_t kind : {kCommonPipe, kSupplyPipe, kReturnPipe, U'x'}) {
                const NodeKey key = makeNodeKey(kod, uzel, kind);
                ASSERT_EQ(fitKeyText(kod, kKodChars), key.kod) << kod;
                ASSERT_EQ(fitKeyText(uzel, kUzelChars), key.uzel) << uzel;
                ASSERT_EQ(nodeKeyHashOfKind(nodeKeyTextHash(key.kod, key.uzel), kind), nodeKeyHash(key));
            }
    // Equivalent keys share the hash; other kinds do not share it.
    const NodeKey common = makeNodeKey("1", "A", " ");
    EXPECT_NE(nodeKeyHash(common), nodeKeyHash(makeNodeKey("1", "A", "П")));
    EXPECT_TRUE(nodeKindsEquivalent(kSupplyPipe, kSupplyPipe));
    EXPECT_FALSE(nodeKindsEquivalent(kSupplyPipe, kReturnPipe));
}

TEST(NodeKey, PipeCharacterOfTheRow) {
    EXPECT_EQ(makeNodeKey("1", "A", "").kind, kCommonPipe);
    EXPECT_EQ(makeNodeKey("1", "A", "Подача").kind, kSupplyPipe);
    EXPECT_EQ(makeNodeKey("1", "A", std::string_view("\0", 1)).kind, kCommonPipe);
    EXPECT_EQ(pipeText(kReturnPipe), "О");
    // A "|" in a name is an ordinary character (keys are never joined by it).
    const NodeKey bar = makeNodeKey("1", "A|B", " ");
    EXPECT_EQ(bar.uzel, "A|B");
    EXPECT_FALSE(bar == makeNodeKey("1", "A", "|"));
}

TEST(ElementRecord, EveryRecordTakesASerialNumberLookupsIncluded) {
    ElementRecord first(makeNodeKey("1", "A", " "));
    ElementRecord lookup(makeNodeKey("1", "B", " "));
    ElementRecord second(makeNodeKey("1", "C", " "));
    EXPECT_EQ(lookup.serial, first.serial + 1);
    EXPECT_EQ(second.serial, first.serial + 2);
    const ElementRecord copy = second; // a copy keeps its serial
    EXPECT_EQ(copy.serial, second.serial);
    EXPECT_EQ(first.level, -1);
    EXPECT_EQ(first.supplyRow, -1);
    EXPECT_EQ(first.hasDesignLoads, 1);
    EXPECT_EQ(first.pr_avtomat, U' ');
}

TEST(ElementRecord, LinkListsRunThroughBothEnds) {
    CNetworkGraph graph;
    ElementRecord* a = graph.InsertNode(ElementRecord(makeNodeKey("1", "A", " ")));
    ElementRecord* b = graph.InsertNode(ElementRecord(makeNodeKey("1", "B", " ")));
    ElementRecord* c = graph.InsertNode(ElementRecord(makeNodeKey("1", "C", " ")));
    SectionLink* ab = graph.GetOrAddLink(a, b, {}, true);
    SectionLink* cb = graph.GetOrAddLink(c, b, {}, true);
    // b's list: newest first; b is end B of both.
    ASSERT_EQ(b->links.link, cb);
    EXPECT_EQ(b->links.end, 1);
    EXPECT_EQ(b->links.other(), c);
    const LinkRef second = b->links.next();
    EXPECT_EQ(second.link, ab);
    EXPECT_EQ(second.other(), a);
    EXPECT_FALSE(second.next());
    EXPECT_EQ(ab->end[0], a);
    EXPECT_EQ(CNetworkGraph::linkCount(b), 2);
}

} // namespace
} // namespace pelta::model

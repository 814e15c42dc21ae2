/*
 * Checks how node keys are built, taken apart, rewritten and displayed. One key part holds kod
 * padded to 5 characters, uzel padded to 25 and one pipe character, 31 in all; a node inside a
 * parent has the parent's part followed by its own. The tests make their input with formatNodeName
 * and pass it to the functions that read or change a key, so a changed layout shows up well beyond
 * the formatting tests. They share no state and need no order.
 */
#include "engine/input/nodekey.h"

#include "platform/text/utf8.h"

#include <gtest/gtest.h>

using namespace pelta::engine;
namespace text = pelta::text;

TEST(NodeKey, FormatPadsByCharactersAndNeverTruncates) {
    const std::string key = formatNodeName("ТК", "Узел №5", "П");
    // Cyrillic letters take two bytes and № three, so this key is 40 bytes long but 31 characters;
    // padding by bytes would shift the uzel and the pipe.
    EXPECT_EQ(text::charLength(key), 31u);
    EXPECT_EQ(key, "ТК   Узел №5                  П");
    EXPECT_EQ(formatNodeName("1", "a", ""), "1    a                         ");
    EXPECT_EQ(formatNodeName("1", "a", U'\0'), "1    a                         ");
    // A kod of 6 characters pushes the rest along: 6 + 25 + 1 = 32.
    EXPECT_EQ(text::charLength(formatNodeName("123456", "a", "О")), 32u);
}

TEST(NodeKey, SplitTakesTheOwnPartOfALongKey) {
    const std::string key = formatNodeName("P1", "Потр", "П") + formatNodeName("K2", "Узел 7", "О");
    const NodeKeyParts parts = splitNodeKey(key);
    // The key has 62 characters, and the own part is the last 31: kod from character 31, uzel from
    // 36, pipe at 61.
    EXPECT_EQ(parts.kod, "K2");
    EXPECT_EQ(parts.uzel, "Узел 7");
    EXPECT_EQ(parts.pipe, U'О');
}

TEST(NodeKey, PipeReplacement) {
    const std::string key = formatNodeName("1", "a", "П");
    EXPECT_EQ(pipeOfKey(key), U'П');
    EXPECT_EQ(keyWithPipe(key, U'О'), formatNodeName("1", "a", "О"));
    EXPECT_EQ(keyWithBlankPipe(key), formatNodeName("1", "a", " "));
    // Character 30 of a long key is the parent's pipe character.
    const std::string longKey = formatNodeName("1", "a", "П") + formatNodeName("2", "b", "О");
    EXPECT_EQ(keyWithBlankPipe(longKey), formatNodeName("1", "a", " ") + formatNodeName("2", "b", "О"));
}

TEST(NodeKey, ParentKeyNeedsKodOrUzel) {
    // The key builders read these six members by name, so a local struct will do in place of a
    // table record.
    struct Row {
        std::string kod, uzel, pr, kod_p, uzel_p, pr_p;
    };
    const Row noParent{"1", "a", "П", "", "", " "};
    const Row uzelOnly{"1", "a", "П", "", "X", " "};
    EXPECT_EQ(parentElementKeyOf(noParent), "");
    EXPECT_EQ(realConsumerNodeKey(noParent), formatNodeName("1", "a", "П"));
    // A blank kod still takes its five spaces, so X starts at character 5 of the parent part.
    EXPECT_EQ(parentElementKeyOf(uzelOnly), formatNodeName("", "X", " "));
    EXPECT_EQ(generalConsumerNodeKey(uzelOnly), formatNodeName("", "X", " ") + formatNodeName("1", "a", "П"));
    EXPECT_EQ(pumpStationNodeKey(uzelOnly), generalConsumerNodeKey(uzelOnly));
    EXPECT_EQ(threeWayValveNodeKey(uzelOnly), generalConsumerNodeKey(uzelOnly));
}

TEST(NodeKey, DisplayNames) {
    struct Case {
        std::string key, shown;
    };
    const Case cases[] = {
        {formatNodeName("ТК", "Узел 1", "П"), "[ТК    Узел 1                    П]"},
        {formatNodeName("1", "a", " "), "[1     a                         ' ']"},
        {formatNodeName("P", "Потр", "П") + formatNodeName("K", "У3", "О"),
         "[(P     Потр                     ) У3                        О]"},
        // A parent part with a blank uzel shows the 31-character form.
        {formatNodeName("P", "", "П") + formatNodeName("K", "У3", "О"),
         "[K     У3                        О]"},
    };
    for (const Case& c : cases) {
        // The table writes a blank pipe as ' ' to make it visible; the displayed name has a bare
        // space there.
        std::string expected = c.shown;
        const auto quoted = expected.find("' '");
        if (quoted != std::string::npos)
            expected.replace(quoted, 3, " ");
        EXPECT_EQ(nodeKeyDisplayName(c.key), expected) << c.key;
    }
    EXPECT_EQ(bracketNodeName("1", "a"), "[1     a                        ]");
}

TEST(NodeName, PadsByCharacters) {
    struct Case {
        const char* kod;
        const char* uzel;
        char32_t pipe;
        std::string expected;
    };
    std::string wide;
    // Twenty-five letters fill the uzel field exactly, in 50 bytes, so no padding may be added.
    for (int i = 0; i < 25; ++i)
        wide += "Ы";
    const Case cases[] = {
        {"К1", "У12а", 0, "К1   У12а" + std::string(21, ' ') + " "},
        {"12345", "Узел", U'П', "12345Узел" + std::string(21, ' ') + "П"},
        {"", "", U'О', std::string(30, ' ') + "О"},
        {"К1", wide.c_str(), U' ', "К1   " + wide + " "},
        {"КОД123", "У", U'П', "КОД123У" + std::string(24, ' ') + "П"}, // longer kod kept whole
    };
    for (const Case& c : cases) {
        const std::string key = formatNodeName(c.kod, c.uzel, c.pipe);
        EXPECT_EQ(key, c.expected) << c.kod << "|" << c.uzel;
    }
    EXPECT_EQ(pelta::text::charLength(formatNodeName("К1", "У12а", 0)), 31u);
}

// Blanking the pipe and splitting off the own part walk a key once: both
// against the same worked out character by character (text::charLength,
// text::midChars), on keys around a key's length, Cyrillic, ASCII runs,
// broken bytes and a lead byte cut off at the end.
TEST(NodeKey, BlankPipeAndSplitAgreeWithACharacterByCharacterReading) {
    const std::vector<std::string> keys = {
        "",
        formatNodeName("ТК", "Узел №5", "П"),
        formatNodeName("1", "a", "О"),
        formatNodeName("1", "a", "П").substr(0, 30),
        formatNodeName("ТК", "Узел", "П") + "x",
        formatNodeName("P1", "Потр", "П") + formatNodeName("K2", "Узел 7", "О"),
        formatNodeName("123456", "Длинный узел двадцать пять+", "О"),
        std::string(29, 'a') + "Ж\xD0",
        std::string(30, 'a') + "\xD0",
        std::string(30, 'a') + "\xC1\xBF" + "b",
        "\x80\x80" + std::string(40, ' ') + "\xE2\x84\x96",
    };
    for (const std::string& key : keys) {
        const std::size_t length = text::charLength(key);
        // Below 31 characters there is no pipe to blank and the key must come back unchanged.
        const std::string blank = length < 31 ? key
                                              : text::midChars(key, 0, 30) + " " +
                                                    text::midChars(key, 31, std::string::npos);
        EXPECT_EQ(keyWithBlankPipe(key), blank) << key;
        const NodeKeyParts parts = splitNodeKey(key);
        // Offsets count from the end, so that a parent part is passed over: for 62 characters kod
        // starts at 31 and uzel at 36, for 31 at 0 and 5.
        const std::string kod = length >= 31 ? std::string(text::trimRight(text::midChars(key, length - 31, 5))) : "";
        const std::string uzel =
            length >= 31 ? std::string(text::trimRight(text::midChars(key, length - 26, 25))) : "";
        EXPECT_EQ(parts.kod, kod) << key;
        EXPECT_EQ(parts.uzel, uzel) << key;
        EXPECT_EQ(parts.pipe, pipeOfKey(key)) << key;
    }
}

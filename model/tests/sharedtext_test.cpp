// Text fields held as one pointer into a shared pool: what is written reads
// back byte for byte, records copied keep their own values, and writers on
// several threads at once get the same texts.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model/elementrecord.h"
#include "model/sectionlink.h"

namespace pelta::model {
namespace {

TEST(SharedText, ReadsBackWhatWasWritten) {
    const std::string withNul("a\0b", 3);
    const std::vector<std::string> texts = {
        "",
        "+",
        "-",
        " ",
        "ЦТП-12",
        "Plant.Boiler.Temp",
        std::string(200, 'x'),
        "Узел присоединения №7 ",
        withNul,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const SharedText fromString(text);
        const SharedText fromView{std::string_view(text)};
        SharedText assigned;
        assigned = text;
        const SharedText* const all[] = {&fromString, &fromView, &assigned};
        for (const SharedText* t : all) {
            EXPECT_EQ(t->str(), text);
            EXPECT_EQ(t->size(), text.size());
            EXPECT_EQ(t->empty(), text.empty());
            EXPECT_EQ(std::string(t->data(), t->size()), text);
            EXPECT_TRUE(*t == text);
            EXPECT_TRUE(*t == fromString);
        }
        if (text.find('\0') == std::string::npos) {
            SharedText fromChars(text.c_str());
            EXPECT_EQ(fromChars.str(), text);
            EXPECT_TRUE(fromChars == text.c_str());
        }
    }
    // Texts that differ only in a trailing blank or in case stay apart.
    const struct {
        const char* a;
        const char* b;
    } apart[] = {{"a", "a "}, {"tag", "TAG"}, {"", " "}, {"ТК-1", "ТК-1\t"}};
    for (const auto& pair : apart) {
        SCOPED_TRACE(pair.a);
        EXPECT_FALSE(SharedText(pair.a) == SharedText(pair.b));
        EXPECT_FALSE(SharedText(pair.a) == std::string(pair.b));
    }
}

TEST(SharedText, CopiedRecordsKeepTheirOwnValues) {
    ElementRecord node(makeNodeKey("1", "У1", " "));
    node.opc = "A.1";
    node.labelText = "+";
    node.name = "Котельная";
    ElementRecord copy = node;
    copy.opc = "B.2";
    copy.labelText.clear();
    EXPECT_EQ(node.opc, "A.1");
    EXPECT_EQ(node.labelText, "+");
    EXPECT_EQ(copy.opc, "B.2");
    EXPECT_TRUE(copy.labelText.empty());
    EXPECT_EQ(copy.name, "Котельная");

    SectionLink link;
    link.opc = node.opc;
    node.opc = "C.3";
    EXPECT_EQ(link.opc, "A.1");
    EXPECT_TRUE(link.opc2.empty());
}

TEST(SharedText, WritersOnSeveralThreadsGetTheSameTexts) {
    constexpr int kThreads = 8;
    constexpr int kTexts = 2000;
    std::vector<std::vector<SharedText>> written(kThreads, std::vector<SharedText>(kTexts));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&written, t] {
            // Each thread goes through the texts in its own order.
            for (int i = 0; i < kTexts; ++i) {
                const int n = (i * 7 + t * 131) % kTexts;
                written[t][n] = "Т." + std::to_string(n);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int n = 0; n < kTexts; ++n) {
        EXPECT_EQ(written[0][n].str(), "Т." + std::to_string(n));
        for (int t = 1; t < kThreads; ++t)
            EXPECT_TRUE(written[t][n] == written[0][n]) << n;
    }
}

} // namespace
} // namespace pelta::model

// Text fields held as one pointer into a shared pool: what is written reads
// back byte for byte, records copied keep their own values, writers on
// several threads at once get the same texts, and a value leaves the pool
// with the last text that holds it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/elementrecord.h"
#include "model/sectionlink.h"

namespace pelta::model {
namespace {

// Runs `body` on a thread of its own: the last value a thread found stays
// with the thread until it ends, so counts are taken after the join.
void onOwnThread(const std::function<void()>& body) {
    std::thread thread(body);
    thread.join();
}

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

TEST(SharedText, PoolLetsGoOfValuesNoTextHolds) {
    const std::size_t start = SharedText::pooledCount();
    onOwnThread([start] {
        constexpr int kRecords = 5000;
        std::vector<ElementRecord> records;
        for (int i = 0; i < kRecords; ++i) {
            ElementRecord& r = records.emplace_back(makeNodeKey("1", "П" + std::to_string(i), " "));
            r.name = "Pool.name." + std::to_string(i);
            r.opc = "Pool.opc." + std::to_string(i);
            r.labelText = "+";
        }
        // Copies, moves and links share the values and add none.
        std::vector<ElementRecord> copies = records;
        std::vector<ElementRecord> moved = std::move(copies);
        std::vector<SectionLink> links(kRecords);
        for (int i = 0; i < kRecords; ++i)
            links[i].opc = records[i].opc;
        EXPECT_GE(SharedText::pooledCount(), start + 2 * kRecords);
        EXPECT_LE(SharedText::pooledCount(), start + 2 * kRecords + 1);
        EXPECT_EQ(moved[kRecords - 1].name, "Pool.name." + std::to_string(kRecords - 1));
        EXPECT_TRUE(links[17].opc == moved[17].opc);
        records.clear();
        EXPECT_EQ(links[42].opc, "Pool.opc.42");
        moved.clear();
        links.clear();
    });
    EXPECT_EQ(SharedText::pooledCount(), start);
}

TEST(SharedText, ReassignedTextLeavesOnlyItsLastValue) {
    const std::size_t start = SharedText::pooledCount();
    onOwnThread([start] {
        SharedText text;
        SharedText other;
        for (int i = 0; i < 10000; ++i) {
            // Every way a value is replaced, in turn.
            const std::string value = "Re." + std::to_string(i);
            switch (i % 5) {
            case 0: text = value; break;
            case 1: text = value.c_str(); break;
            case 2: other = value; text = other; other.clear(); break;
            case 3: text = SharedText(value); break;
            case 4: text.clear(); text = std::string_view(value); break;
            }
            ASSERT_EQ(text.str(), value);
        }
        EXPECT_EQ(text, "Re.9999");
        EXPECT_EQ(SharedText::pooledCount(), start + 1);
        // A text set from its own value, while it holds the only reference.
        text = "Self";
        other = "Else";
        text = std::string_view(text);
        EXPECT_EQ(text, "Self");
        text = text.str();
        EXPECT_EQ(text, "Self");
        text = text;
        EXPECT_EQ(text, "Self");
        EXPECT_EQ(SharedText::pooledCount(), start + 2);
    });
    EXPECT_EQ(SharedText::pooledCount(), start);
}

TEST(SharedText, ThreadsCreatingCopyingAndDroppingTextsKeepTheCount) {
    constexpr int kThreads = 8;
    constexpr int kCommon = 64;
    constexpr int kOwn = 100;
    constexpr int kRounds = 20000;
    const std::size_t start = SharedText::pooledCount();
    onOwnThread([&] {
        // Written here, copied by every thread.
        std::vector<SharedText> shared;
        for (int k = 0; k < kCommon; ++k)
            shared.emplace_back("Shared." + std::to_string(k));
        std::vector<std::vector<SharedText>> kept(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::vector<SharedText> local;
                for (int i = 0; i < kRounds; ++i) {
                    // Same values on every thread, made and dropped at once,
                    // so their counts go to zero and back while others look.
                    const int k = (i * 13 + t * 7) % kCommon;
                    SharedText common("Common." + std::to_string(k));
                    SharedText copy = common;
                    SharedText fromShared = shared[k];
                    common = "Own." + std::to_string(t) + "." + std::to_string(i % kOwn);
                    local.push_back(common);
                    local.push_back(std::move(copy));
                    if (local.size() > 64)
                        local.erase(local.begin(), local.begin() + 32);
                    copy = fromShared;
                    if (copy.str() != "Shared." + std::to_string(k))
                        ADD_FAILURE() << copy.str();
                }
                for (int n = 0; n < kOwn; ++n)
                    kept[t].emplace_back("Own." + std::to_string(t) + "." + std::to_string(n));
                for (int k = 0; k < kCommon; ++k)
                    kept[t].push_back(SharedText("Common." + std::to_string(k)));
            });
        for (std::thread& thread : threads)
            thread.join();
        // The workers have ended: only what is held here stays.
        EXPECT_EQ(SharedText::pooledCount(), start + kCommon + kThreads * kOwn + kCommon);
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_EQ(kept[t].size(), static_cast<std::size_t>(kOwn + kCommon));
            for (int n = 0; n < kOwn; ++n)
                EXPECT_EQ(kept[t][n], "Own." + std::to_string(t) + "." + std::to_string(n));
            for (int k = 0; k < kCommon; ++k) {
                EXPECT_EQ(kept[t][kOwn + k], "Common." + std::to_string(k));
                EXPECT_TRUE(kept[t][kOwn + k] == kept[0][kOwn + k]);
            }
        }
        kept.clear();
        shared.clear();
    });
    EXPECT_EQ(SharedText::pooledCount(), start);
}

} // namespace
} // namespace pelta::model

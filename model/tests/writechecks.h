#pragma once
// Checks shared by the editing tests: a write failing at each of its
// statements in turn must leave the stored rows and the graph as they were.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/schememodel.h"
#include "model/tests/schemefixture.h"
#include "platform/dao/daoexception.h"

namespace pelta::model::testing {

// Makes statement `failing` of the next writes of `model` fail (0: none fails).
inline void failStatement(CSchemeModel& model, int failing) {
    model.beforeStatement = [failing](int number, const dao::SqlText&) {
        if (number == failing)
            throw dao::DaoException(3146, "сбой на операторе " + std::to_string(number));
    };
}

// Counts the statements `operation` runs on a model of its own (a fresh
// fixture made by `prepare`), so that each can be failed in turn.
inline int countStatements(const std::function<bool(CSchemeModel&)>& operation,
                           const std::function<void(SchemeFixture&, CSchemeModel&)>& prepare) {
    SchemeFixture probe;
    CSchemeModel counting;
    RecordingPrompter quiet;
    counting.prompter = &quiet;
    int total = 0;
    counting.beforeStatement = [&](int number, const dao::SqlText&) { total = number; };
    prepare(probe, counting);
    EXPECT_TRUE(operation(counting));
    return total;
}

// Fails each statement of `operation` in turn on `model` over `f`: the
// operation returns false, the dump and `graphText()` stay as they were.
inline void expectEachFailureChangesNothing(SchemeFixture& f, CSchemeModel& model,
                                            const std::function<bool(CSchemeModel&)>& operation,
                                            int statementTotal,
                                            const std::function<std::string()>& graphText) {
    ASSERT_GT(statementTotal, 0);
    const std::string before = f.dump();
    const std::string graphBefore = graphText();
    for (int failing = 1; failing <= statementTotal; ++failing) {
        failStatement(model, failing);
        EXPECT_FALSE(operation(model)) << "statement " << failing;
        ASSERT_EQ(f.dump(), before) << "statement " << failing;
        ASSERT_EQ(graphText(), graphBefore) << "statement " << failing;
    }
    model.beforeStatement = nullptr;
}

// The graph as text: each node's key, class and flags, each link's ends and rows.
std::string graphDump(const CNetworkGraph& graph);

// A stand-in for the dialog library: records each window, lets the test
// write into the row as the window would, and ends with `result`.
class ScriptedWindows : public ElementWindows {
public:
    int showElementWindow(const ElementWindowRequest& request) override {
        requests.push_back(request);
        if (edit)
            edit(request);
        return result;
    }
    int showGeobaseObjectCard(const ElementWindowRequest& request) override {
        cards.push_back(request);
        if (edit)
            edit(request);
        return result;
    }
    ElementWindowEnd showElementWindowWithKey(const ElementWindowRequest& request) override {
        const int code = showElementWindow(request);
        return {code, resultKey >= 0 ? resultKey : request.row};
    }
    std::vector<ElementWindowRequest> requests;
    std::vector<ElementWindowRequest> cards; // shown as map object cards
    std::function<void(const ElementWindowRequest&)> edit;
    int result = 1;
    std::int32_t resultKey = -1; // the key a window that created its row ends on; -1: the request's row
};

// A scheme that `Fill` writes, loaded (code "1" current) into a model with a
// recording prompter.
template <void (*Fill)(SchemeFixture&)> class EditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.prompter = &prompter;
        prepare(f, model);
    }
    static void prepare(SchemeFixture& fixture, CSchemeModel& into) {
        Fill(fixture);
        into.schemeDb = &fixture.cursor();
        ASSERT_TRUE(into.LoadNetwork(nullptr));
        into.schemeCode = "1";
    }
    ElementRecord* node(const std::string& uzel, char32_t pipe = kCommonPipe) {
        return model.graph->FindNode(makeNodeKey("1", uzel, pipe));
    }
    // Every statement of `operation` failing in turn changes neither rows nor graph.
    void expectAtomic(const std::function<bool(CSchemeModel&)>& operation) {
        const int total = countStatements(operation, [&](SchemeFixture& probe, CSchemeModel& other) {
            other.prompter = &prompter;
            prepare(probe, other);
        });
        expectEachFailureChangesNothing(f, model, operation, total, [&] { return graphDump(*model.graph); });
    }
    SchemeFixture f;
    RecordingPrompter prompter;
    CSchemeModel model;
};

} // namespace pelta::model::testing

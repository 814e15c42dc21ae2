#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "exchange/textscheme.h"
#include "model/schememodel.h"
#include "model/sectionlink.h"

namespace pelta::exchange {
namespace {

using model::CNetworkGraph;
using model::ElementRecord;
using model::makeNodeKey;

ElementRecord* addNode(CNetworkGraph& graph, const std::string& kod, const std::string& uzel,
                       const std::string& pr, double x, double y) {
    ElementRecord r(makeNodeKey(kod, uzel, pr));
    r.position = {x, y, 0};
    return graph.InsertNode(r);
}

TEST(TextScheme, EmptySchemeGivesAnEmptyFile) {
    CNetworkGraph graph;
    EXPECT_EQ(schemeTextOf(graph), "");
    QTemporaryDir dir;
    model::CSchemeModel model;
    model.graph = &graph;
    const std::string path = dir.filePath("s.txt").toStdString();
    std::string error;
    ASSERT_TRUE(writeSchemeText(model, path, error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "");
}

TEST(TextScheme, NodeAndLinkLinesAgainstHandTypedBytes) {
    CNetworkGraph graph;
    // "П" is 0xCF in code page 1251, "У" 0xD3.
    ElementRecord* a = addNode(graph, "1", "У1", "П", 1234567, -250.5);
    ElementRecord* b = addNode(graph, "1", "B", " ", 100, 200);
    ElementRecord* c = addNode(graph, "2", "C", " ", 0, 0);
    model::SectionLink* straight = graph.GetOrAddLink(a, b, {}, true);
    ASSERT_NE(straight, nullptr);
    dbaccess::MapShape bend;
    bend.AddPoint(10, 20);
    bend.AddPoint(30.5, 40);
    ASSERT_NE(graph.GetOrAddLink(b, c, bend, true), nullptr);

    const std::string expected = "n \"1\" \"B\" \" \" 100 200\r\n"
                                 "n \"1\" \"\xD3"
                                 "1\" \"\xCF\" 1.23457e+06 -250.5\r\n"
                                 "n \"2\" \"C\" \" \" 0 0\r\n";
    const std::string text = schemeTextOf(graph);
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    const std::string links = text.substr(expected.size());
    EXPECT_NE(links.find("l \"1\" \"\xD3"
                         "1\" \"\xCF\" \"1\" \"B\" \" \" 0\r\n"),
              std::string::npos)
        << links;
    EXPECT_NE(links.find("l \"1\" \"B\" \" \" \"2\" \"C\" \" \" 2 10 20 30.5 40\r\n"), std::string::npos)
        << links;
    // Every line ends CRLF; no bare line feed.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ++lines;
            EXPECT_EQ(text[i - 1], '\r');
        }
    EXPECT_EQ(lines, 5u);
}

TEST(TextScheme, NumbersIgnoreTheProcessLocale) {
    CNetworkGraph graph;
    addNode(graph, "1", "A", " ", 12.5, 3);
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"))
        GTEST_SKIP() << "no ru_RU.UTF-8 locale";
    const std::string text = schemeTextOf(graph);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "n \"1\" \"A\" \" \" 12.5 3\r\n");
}

TEST(TextScheme, AFileThatCannotBeCreatedIsReported) {
    CNetworkGraph graph;
    model::CSchemeModel model;
    model.graph = &graph;
    std::string error;
    EXPECT_FALSE(writeSchemeText(model, "/nonexistent-folder/x/s.txt", error));
    EXPECT_NE(error.find("/nonexistent-folder/x/s.txt"), std::string::npos);
}

} // namespace
} // namespace pelta::exchange

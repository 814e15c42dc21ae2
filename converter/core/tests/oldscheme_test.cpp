/*
 * Builds the pipe network from a project's rows and places it with coordinates from a scheme file
 * or a text file. LoadFromProject runs first and gives nodes and sections their serials; ReadCxe
 * or ReadTxt then fills in points, and what the project lacks is added with serial -1. Nodes are
 * found by code, name and side, so one name can stand for a supply and a return node.
 */
#include "converter/core/oldproject.h"
#include "converter/core/oldscheme.h"
#include "converter/core/tests/fixtureproject.h"
#include "converter/core/tests/storetemp.h"
#include "platform/text/codepage.h"

namespace pelta::converter::testing {
namespace {

std::string ansi(const std::string& utf8) {
    return text::fromUtf8(text::CodePage::Cp1251, utf8);
}

TEST(NodeNames, Normalised) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // A separator between a letter and a digit is dropped (ТК-1 gives тк1), but a hyphen between
    // two digits, between two letters or at either end stays. The slash in 12/3 becomes a hyphen.
    // In з-5 the letter turns into the digit 3 and the hyphen goes all the same, giving 35.
    const Case cases[] = {
        {"tk_12/3a", "tk12-3а"}, {"ТК-1", "тк1"}, {"з-5", "35"}, {"-1", "-1"},
        {"12-34", "12-34"},      {"A-B", "а-b"},  {"1-", "1-"},  {"Ёлка", "ёлка"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::toUtf8(text::CodePage::Cp1251, normalizeNodeName(ansi(c.name))), c.expected)
            << c.name;
}

TEST(NodeNames, CsvFields) {
    // A comma inside quotes does not split the field, blanks before a field are skipped and blanks
    // after it are kept. Each call returns the position the next one starts from, and past the end
    // the field comes back empty.
    const std::string line = "\"a,b\",  c ,d";
    std::string f;
    std::size_t pos = nextCsvField(line, 0, f);
    EXPECT_EQ(f, "a,b");
    pos = nextCsvField(line, pos, f);
    EXPECT_EQ(f, "c ");
    pos = nextCsvField(line, pos, f);
    EXPECT_EQ(f, "d");
    nextCsvField(line, pos, f);
    EXPECT_EQ(f, "");
}

TEST(NodeKeys, ReturnSortsBeforeSupplyAndBothBeforeBlank) {
    const NodeKey ret{"K", "N", SideReturn}, supply{"K", "N", SideSupply}, blank{"K", "N", ' '};
    EXPECT_LT(ret, supply);
    EXPECT_LT(supply, blank);
    // Code and name decide before the side does: name A with a blank side still comes before N on
    // the return side.
    EXPECT_LT((NodeKey{"K", "A", ' '}), ret);
}

using OldSchemeTest = StoreFolderTest;

TEST_F(OldSchemeTest, ProjectRowsAndSchemeFileMeet) {
    standardProject().write(path("p.mag"));
    standardScheme().write(path("s.cxe"));
    COldProject project;
    project.Open(path("p.mag"));
    COldScheme scheme;
    scheme.LoadFromProject(project);
    scheme.ReadCxe(path("s.cxe"));
    EXPECT_TRUE(scheme.coordinatesRead());

    const COldNode* n1 = scheme.findNode({"K1", "N1", SideSupply});
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(n1->serial, 42);
    EXPECT_EQ(n1->x, 1000);
    EXPECT_EQ(n1->y, 2000);
    EXPECT_EQ(n1->width, 10);
    EXPECT_EQ(n1->kind, ' ') << "both pipes drawn";
    EXPECT_EQ(n1->label, text::fromUtf8(text::CodePage::Cp866, "У-1  "));
    const COldNode* n3 = scheme.findNode({"K1", "N3", SideReturn});
    ASSERT_NE(n3, nullptr);
    EXPECT_EQ(n3->kind, SideReturn) << "only the return pipe drawn";
    EXPECT_EQ(n3->serial, 45);
    const COldNode* p1 = scheme.findNode({"K1", "P1", SideReturn});
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->serial, 54);
    EXPECT_EQ(p1->flags & 1, 1) << "consumer node";

    // Rows 13, 19, 21 and 23 all join N1 and N2 on the supply pipe: one
    // section, named by the first of them, which runs from N1.
    ASSERT_EQ(n1->links.size(), 1u);
    const COldLink* toN2 = nullptr;
    // A link belongs to one end of a section and its partner to the other, so partner->node is the
    // neighbour.
    for (const COldLink* l : n1->links)
        if (l->partner->node->key == NodeKey{"K1", "N2", SideSupply})
            toN2 = l;
    ASSERT_NE(toN2, nullptr);
    EXPECT_EQ(toN2->flags & 1, 1);
    EXPECT_EQ(toN2->section->serial, 13);
    EXPECT_EQ(toN2->section->polyline.size(), 4u);
    EXPECT_FALSE(toN2->section->schemeOnly);

    // A section no project row names is marked as drawn only.
    const COldNode* z1 = scheme.findNode({"K7", "Z1", SideSupply});
    ASSERT_NE(z1, nullptr);
    ASSERT_EQ(z1->links.size(), 1u);
    EXPECT_TRUE(z1->links.front()->section->schemeOnly);
    EXPECT_EQ(z1->links.front()->section->serial, -1);
}

TEST_F(OldSchemeTest, TextCoordinatesPlaceEverySideOfTheNamedNode) {
    standardProject().write(path("p.mag"));
    writeTextFile(path("c.txt"), standardTxt());
    COldProject project;
    project.Open(path("p.mag"));
    COldScheme scheme;
    scheme.LoadFromProject(project);
    scheme.ReadTxt(path("c.txt"));
    // A text line gives code, name and point but no side, so the supply and the return node must
    // both get the point.
    for (char side : {SideSupply, SideReturn}) {
        const COldNode* n = scheme.findNode({"K1", "N1", side});
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->x, 10);
        EXPECT_EQ(n->y, -3);
    }
    // A name the project lacks is added with a blank side, as the text gives it.
    writeTextFile(path("d.txt"), "K5 Q 1 2\n");
    scheme.ReadTxt(path("d.txt"));
    const COldNode* q = scheme.findNode({"K5", "Q", ' '});
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->serial, -1);
}

} // namespace
} // namespace pelta::converter::testing

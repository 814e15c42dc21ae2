// The shipped standard schemes: each "Схемы/<n>.con" reads whole, its
// elements were all accepted by their kinds, its UserNumber and UserString
// pairs are exactly the rows of scheme n in "B5_Структура оборудования
// схемы", and every port of every element is joined to another element's.

#include "substation/scheme/schemefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pelta::substation {
namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

// nomer_cx -> (nomer_mesto, Nomer_v_gr) of every row.
std::map<int, Pairs> b5Rows() {
    std::ifstream in(B5_CSV);
    std::map<int, Pairs> out;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (header) {
            EXPECT_EQ(line.substr(0, 40), "nomer_cx,nomer_mesto,kod_enginery,Nomer_");
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, ',');)
            fields.push_back(f);
        out[std::stoi(fields.at(0))].emplace_back(std::stoi(fields.at(1)), fields.at(3));
    }
    return out;
}

TEST(ShippedSchemesTest, EachSchemeCarriesExactlyItsB5Rows) {
    const std::map<int, Pairs> rows = b5Rows();
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& [scheme, expected] : rows) {
        SCOPED_TRACE(scheme);
        PlainSchemeView view;
        CConsrtuctorDoc doc(&view);
        const SchemeReadResult read =
            readSchemeFile(std::string(SCHEME_DIR) + "/" + std::to_string(scheme) + ".con", doc);
        ASSERT_TRUE(read.complete) << read.message;
        Pairs found;
        doc.forEachElement([&](int, const CTempl& e) {
            const CommonData c = e.GetCommonData();
            if (!c.userString.empty())
                found.emplace_back(c.userNumber, c.userString);
            // A kind that refused its record would have empty bounds.
            EXPECT_GT(e.bounds().width, 0) << c.typeString << " " << c.userNumber;
        });
        Pairs want = expected;
        std::sort(found.begin(), found.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(found, want);
        EXPECT_GT(view.screen.currentStep, 0);
    }
}

// Water passes the whole substation: no element has an open end, the flow
// runs in chains of joined elements, and the inlet's instruments stand on
// its pipes (a manometer and a thermometer on either pipe, a flowmeter on
// the supply).
TEST(ShippedSchemesTest, EveryPortIsJoinedAndTheInletCarriesItsInstruments) {
    for (int scheme = 1; scheme <= 5; ++scheme) {
        SCOPED_TRACE(scheme);
        PlainSchemeView view;
        CConsrtuctorDoc doc(&view);
        ASSERT_TRUE(
            readSchemeFile(std::string(SCHEME_DIR) + "/" + std::to_string(scheme) + ".con", doc).complete);
        std::map<int, int> instruments; // place -> the instrument kind of its pipe
        int flowing = 0;
        doc.forEachElement([&](int kind, const CTempl& e) {
            const CommonData c = e.GetCommonData();
            for (int port = 0; port < e.GetPortCount(); ++port)
                EXPECT_TRUE(e.IsPortJoined(port))
                    << "kind " << kind << " place " << c.userNumber << " port " << port;
            if (kind == 1 && e.HasInstrument())
                instruments[c.userNumber] = c.typeString == "Манометр"    ? 1
                                            : c.typeString == "Термометр" ? 2
                                                                          : 3;
            if (kind == 1 && !e.HasInstrument())
                ++flowing;
        });
        EXPECT_EQ(instruments, (std::map<int, int>{{60, 1}, {61, 1}, {62, 2}, {63, 2}, {64, 3}}));
        EXPECT_GT(flowing, 10);
        EXPECT_FALSE(doc.Chains().empty());
    }
}

} // namespace
} // namespace pelta::substation

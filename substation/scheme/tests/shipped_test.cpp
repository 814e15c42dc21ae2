// The shipped standard schemes: each "Схемы/<n>.con" reads whole, its
// elements were all accepted by their kinds, and its UserNumber and
// UserString pairs are exactly the rows of scheme n in
// "B5_Структура оборудования схемы".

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

} // namespace
} // namespace pelta::substation

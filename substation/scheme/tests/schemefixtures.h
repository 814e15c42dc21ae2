#pragma once
// Small scheme layouts for the document and file tests.

#include "substation/elements/tests/records.h"
#include "substation/scheme/schemedocument.h"

#include <vector>

namespace pelta::substation::testing {

struct Placed {
    int kind;
    ElementExportRecord record;
};

// A straight pipe from (x, y) of length `length` in direction `angle`.
inline Placed pipe(int x, int y, int angle, int length = 10, int radius = 5) {
    return {KindTube, Rec().at(x, y).radius(radius).angle(angle).height(length)};
}
// A left bend (right = 0) from (x, y) entering in direction `angle`: it leaves
// length - radius further along and to the side, turned by 90 degrees.
inline Placed bend(int x, int y, int angle, int right = 0, int length = 15, int radius = 5) {
    return {KindTurn, Rec().at(x, y).radius(radius).angle(angle).height(length).right(right)};
}
// A tee from (x, y) in direction `angle`: run 2 L long, branch at L.
inline Placed tee(int x, int y, int angle, int length = 10, int radius = 5) {
    return {KindTrinity, Rec().at(x, y).radius(radius).angle(angle).height(length)};
}

inline void addAll(CConsrtuctorDoc& doc, std::vector<Placed> elements) {
    for (Placed& p : elements)
        doc.AddElement(p.kind, p.record);
}

// The joined flags of every element of a kind, in list order.
inline std::vector<std::vector<int>> joinedFlags(const CConsrtuctorDoc& doc, int kind) {
    std::vector<std::vector<int>> out;
    for (int n = 0; n < doc.ElementCount(kind); ++n) {
        const CTempl& e = *doc.GetElement(kind, n);
        std::vector<int> flags;
        for (int p = 0; p < e.GetPortCount(); ++p)
            flags.push_back(e.IsPortJoined(p) ? 1 : 0);
        out.push_back(flags);
    }
    return out;
}

} // namespace pelta::substation::testing

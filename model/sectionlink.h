#pragma once
// One two-node element (pipe section, pump unit, regulator, valve ...) of the
// loaded network. Created and freed only by its CNetworkGraph; it hangs on the
// link lists of both end nodes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dbaccess/mapshape.h"
#include "model/elementrecord.h"

namespace pelta::model {

// The data of one pipe (supply or return) of a link. Assigned field by field,
// so that a link keeps small fields of its own in the room after the last one.
struct PipeData {
    PipeData() = default;
    PipeData(const PipeData&) = default;
    PipeData& operator=(const PipeData& other) {
        flow = other.flow;
        dlina = other.dlina;
        diametr = other.diametr;
        diametr_usl = other.diametr_usl;
        tol = other.tol;
        a14 = other.a14;
        a15 = other.a15;
        a16 = other.a16;
        a17 = other.a17;
        a11 = other.a11;
        a9 = other.a9;
        a10 = other.a10;
        tzam = other.tzam;
        dru_home = other.dru_home;
        stateMark = other.stateMark;
        return *this;
    }

    double flow = 0.0; // result flow, signed from end A to end B
    double dlina = 0.0;
    double diametr = 0.0;
    double diametr_usl = 0.0;
    double tol = 0.0;
    // Pipe-section results: the UT_OUT columns of the same names.
    double a14 = 0.0;
    double a15 = 0.0;
    double a16 = 0.0;
    double a17 = 0.0;
    double a11 = 0.0;
    double a9 = 0.0;
    double a10 = 0.0;
    double tzam = 0.0;
    double dru_home = 0.0;      // an orifice's diameter found by the sizing (Диафрагма)
    std::uint8_t stateMark = 0; // 1 when the element is closed on this pipe
};
// Every field is in the assignment above.
static_assert(sizeof(PipeData) == 15 * sizeof(double) && offsetof(PipeData, stateMark) == 14 * sizeof(double));

inline void initPipeData(PipeData& data) {
    data = PipeData{};
}

// Heads met at end A and end B inside an inner scheme: the rows' nomer (-1
// none) and the heads.
struct EndHeads {
    std::array<std::int32_t, 2> rowSupply{-1, -1};
    std::array<std::int32_t, 2> rowReturn{-1, -1};
    std::array<double, 2> headSupply{0.0, 0.0};
    std::array<double, 2> headReturn{0.0, 0.0};
};
inline const EndHeads kNoEndHeads{};

struct SectionLink {
    SectionLink() = default;
    SectionLink(const SectionLink&) = delete;
    SectionLink& operator=(const SectionLink&) = delete;
    // Links are cut from shared blocks of many, without the heap's header
    // and rounding on each; the blocks go back once no link is left.
    static void* operator new(std::size_t size);
    static void operator delete(void* link, std::size_t size) noexcept;

    // [[no_unique_address]] lets the fields after a member sit in the room
    // after its last field: a link is one of hundreds of thousands.
    [[no_unique_address]] dbaccess::MapShape shape; // intermediate points; the ends are the end nodes' positions
    std::uint8_t labelShown = 1;
    std::uint8_t hidden = 0;
    std::int32_t elementIndex = -1; // index in the element-table list
    std::int32_t supplyRow = -1;
    std::int32_t returnRow = -1;
    std::int32_t resultRowSupply = -1;
    std::int32_t resultRowReturn = -1;
    [[no_unique_address]] PipeData supplyData;
    MarkFlag selected;
    std::int32_t branchNumber = 0; // along the flow from the sources; 0 none
    [[no_unique_address]] PipeData returnData;
    char32_t layingType = U'К'; // first character of name_typ
    SharedText opc;
    SharedText opc2;
    // Few links have end heads: they are kept apart, made on the first write.
    const EndHeads& endHeads() const { return endHeads_ ? *endHeads_ : kNoEndHeads; }
    EndHeads& endHeadsToWrite() {
        if (!endHeads_)
            endHeads_ = std::make_unique<EndHeads>();
        return *endHeads_;
    }
    void clearEndHeads() { endHeads_.reset(); }
    // The next entry of end A's (0) and of end B's (1) list.
    LinkRef& nextOf(std::size_t end) { return end == 0 ? nextA_ : nextB_; }
    const LinkRef& nextOf(std::size_t end) const { return end == 0 ? nextA_ : nextB_; }
    std::array<ElementRecord*, 2> end{nullptr, nullptr};

private:
    [[no_unique_address]] LinkRef nextA_;
    std::unique_ptr<EndHeads> endHeads_;
    [[no_unique_address]] LinkRef nextB_;

public:
    std::uint32_t graphSlot = 0; // the graph's own: its place in the graph's list of links
};
static_assert(sizeof(void*) != 8 || sizeof(SectionLink) <= 376, "a link record grew");

inline ElementRecord* LinkRef::node() const {
    return link->end[end];
}
inline ElementRecord* LinkRef::other() const {
    return link->end[1 - end];
}
inline LinkRef LinkRef::next() const {
    return link->nextOf(end);
}

} // namespace pelta::model

/*
 * Keeps the scheme's elements in one list per kind, together with the flow chains that tell which
 * element leads into which. A chain entry names an element by kind and index and gives the ports
 * by which the chain enters and leaves it. AddElement stores an element and joins it: old joints
 * are cut, meeting ports are searched, and recordJoint starts, extends, merges or closes chains.
 * The joined flags in the elements and the chains describe the same joints and must change
 * together. Apart from this, group events switch the elements that share a group number and report
 * them to the view.
 */
#include "substation/scheme/schemedocument.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pelta::substation {

namespace {

// The lists a group switch turns on or off, in switching order.
constexpr std::array kGroupFlowKinds{KindTube,    KindAirBattery, KindVentil, KindNasos,
                                     KindDrossel, KindSoplo,      KindKran};
// The lists whose switches follow a group, in order.
constexpr std::array kGroupSwitchKinds{KindVentil, KindNasos, KindAirBattery, KindKran};

// Two ports meet only at exactly the same point, with equal radius and facing each other, as 0
// with 180 or 90 with 270. There is no tolerance, so a port one unit off stays free.
bool portsMeet(const PortRecord& p, const PortRecord& q) {
    return q.radius == p.radius && std::abs(q.angle - p.angle) == 180 && q.x == p.x && q.y == p.y;
}

// Both the order and the two ports of each entry are turned round; with only one of them done, an
// entry's way out would no longer face the next entry's way in.
FlowChain reversed(const FlowChain& chain) {
    FlowChain out(chain.rbegin(), chain.rend());
    for (ChainEntry& e : out)
        std::swap(e.InPort, e.OutPort);
    return out;
}

bool isEntryOf(const ChainEntry& e, ElementRef ref) {
    return e.Kind == ref.Kind && e.Index == ref.Index;
}

} // namespace

CConsrtuctorDoc::CConsrtuctorDoc(SchemeDocumentView* view) : view_(view) {
    DeleteContents();
}

CConsrtuctorDoc::~CConsrtuctorDoc() {
    chains_.clear();
    // The lists from the last kind to the first.
    for (int kind = kKindCount; kind >= 1; --kind)
        forEachList([kind](int k, auto& list) {
            if (k == kind)
                list.clear();
        });
}

void CConsrtuctorDoc::DeleteContents() {
    forEachList([](int, auto& list) { list.clear(); });
    chains_.clear();
}

// Lists and chains move together, so the indexes in the chains stay right and nothing has to be
// joined anew. The elements still hold the view of the other document and are given this one's.
// The other document ends up empty; it must not be this same document, whose contents are deleted
// first.
void CConsrtuctorDoc::TakeContents(CConsrtuctorDoc& other) {
    DeleteContents();
    std::swap(lists_, other.lists_);
    std::swap(chains_, other.chains_);
    AttachElementsToView(view_ ? view_->elementView() : nullptr);
}

bool CConsrtuctorDoc::OnNewDocument() {
    // The timer is stopped before the lists are emptied and started again only after the scene is
    // rebuilt.
    if (view_)
        view_->stopAnimationTimer();
    DeleteContents();
    if (view_) {
        view_->keyDown(27);
        view_->rebuildScene();
        view_->startAnimationTimer();
    }
    return true;
}

bool CConsrtuctorDoc::AddElement(int kind, ElementExportRecord& record) {
    CTempl* added = nullptr;
    forEachList([&](int k, auto& list) {
        if (k != kind)
            return;
        using Element = typename std::decay_t<decltype(list)>::value_type;
        Element made(record, false);
        made.SetView(view_ ? view_->elementView() : nullptr);
        list.push_back(made);
        // The pointer must be to the stored copy, not to `made`, because LocateElement finds an
        // element by its address.
        added = &list.back();
    });
    if (!added)
        return false;
    JoinElement(*added);
    return true;
}

int CConsrtuctorDoc::ElementCount(int kind) const {
    int count = 0;
    forEachList([&](int k, const auto& list) {
        if (k == kind)
            count = static_cast<int>(list.size());
    });
    return count;
}

int CConsrtuctorDoc::ElementTotal() const {
    int total = 0;
    forEachList([&](int, const auto& list) { total += static_cast<int>(list.size()); });
    return total;
}

// The element is sought by address, so a copy held outside the lists is not found and gives index
// -1. A type outside the known kinds gives index 0 instead, so the kind has to be checked as well.
ElementRef CConsrtuctorDoc::LocateElement(const CTempl& element) const {
    const int kind = element.GetType();
    if (kind < 1 || kind > kKindCount)
        return {kind, 0};
    int index = -1;
    forEachList([&](int k, const auto& list) {
        if (k != kind)
            return;
        for (std::size_t n = 0; n < list.size(); ++n)
            if (static_cast<const CTempl*>(&list[n]) == &element)
                index = static_cast<int>(n);
    });
    return {kind, index};
}

// An unknown kind or an index outside the list gives null.
const CTempl* CConsrtuctorDoc::GetElement(int kind, int index) const {
    const CTempl* found = nullptr;
    forEachList([&](int k, const auto& list) {
        if (k == kind && index >= 0 && index < static_cast<int>(list.size()))
            found = &list[static_cast<std::size_t>(index)];
    });
    return found;
}

CTempl* CConsrtuctorDoc::GetElement(int kind, int index) {
    return const_cast<CTempl*>(std::as_const(*this).GetElement(kind, index));
}

// Ports pair up as 0 with 1 and 2 with 3, so the two circuits of a four-port element stay apart. A
// three-port element has no single way through and gives -1, as does port 0 of an element with one
// port.
int CConsrtuctorDoc::GetThroughPort(const CTempl& element, int port) {
    const int count = element.GetPortCount();
    if (count == 3)
        return -1;
    switch (port) {
    case 0:
        return count > 1 ? 1 : -1;
    case 1:
        return 0;
    case 2:
        return count >= 4 ? 3 : -1;
    case 3:
        return 2;
    }
    return -1;
}

// Looks for a chain that can be extended at `port`. Result 1 means the chain starts with the
// element and enters it by that port, 2 that it ends with the element and leaves by it. A closed
// ring has -2 at both outer ports and so does not match a real port there.
CConsrtuctorDoc::ChainEnd CConsrtuctorDoc::FindChainEnd(int kind, int index, int port, int through) const {
    for (std::size_t c = 0; c < chains_.size(); ++c) {
        const FlowChain& chain = chains_[c];
        if (chain.empty())
            continue;
        if (chain.back() == ChainEntry{kind, index, through, port})
            return {2, static_cast<int>(c), static_cast<int>(chain.size()) - 1};
        if (chain.front() == ChainEntry{kind, index, port, through})
            return {1, static_cast<int>(c), 0};
    }
    return {};
}

void CConsrtuctorDoc::JoinElement(CTempl& element) {
    const ElementRef ref = LocateElement(element);
    // Old joints go first, so an element that has been moved or changed can be joined again from a
    // clean start.
    DetachElement(element, ref);
    for (int kind = KindTube; kind <= KindExtTermo; ++kind)
        if (kind != KindLabel)
            joinWithList(element, ref, kind);
}

void CConsrtuctorDoc::joinWithList(CTempl& t, ElementRef ref, int kind) {
    for (int i = 0; i < t.GetPortCount(); ++i) {
        const PortRecord p = t.GetPort(i);
        const int count = ElementCount(kind);
        for (int n = 0; n < count; ++n) {
            CTempl& e = *GetElement(kind, n);
            for (int j = 0; j < e.GetPortCount(); ++j) {
                // The element is in the list of its own kind too, but a port cannot meet itself,
                // as its angle differs by 0 and not 180.
                if (e.IsPortJoined(j) || !portsMeet(p, e.GetPort(j)))
                    continue;
                recordJoint(t, ref, i, e, {kind, n}, j);
                break;
            }
        }
    }
}

// Records that port i of t meets port j of e. What happens to the chains depends on whether t is
// already joined on its other side and on which chain ends lie at the joint.
void CConsrtuctorDoc::recordJoint(CTempl& t, ElementRef refT, int i, CTempl& e, ElementRef refE, int j) {
    t.JoinPort(i);
    e.JoinPort(j);
    const int tT = GetThroughPort(t, i);
    const int tE = GetThroughPort(e, j);
    const ChainEntry tPass{refT.Kind, refT.Index, tT, i};
    const ChainEntry ePass{refE.Kind, refE.Index, j, tE};

    // With its far side free, t is new to the chains on this pass, so only e's chain is sought. It
    // gets t in front or behind; if there is none, a new chain starts. For pipes A and B, port 1
    // of A on port 0 of B gives A 0 to 1, then B 0 to 1.
    if (!t.IsPortJoined(tT)) {
        const ChainEnd sE = FindChainEnd(refE.Kind, refE.Index, j, tE);
        if (sE.result == 1)
            chains_[sE.chain].insert(chains_[sE.chain].begin(), tPass);
        else if (sE.result == 2)
            chains_[sE.chain].push_back({refT.Kind, refT.Index, i, tT});
        else
            chains_.push_back({tPass, ePass});
        return;
    }

    const ChainEnd sT = FindChainEnd(refT.Kind, refT.Index, i, tT);
    const ChainEnd sE = FindChainEnd(refE.Kind, refE.Index, j, tE);
    // Both sides of the joint are ends of one chain, so it closes into a ring. The -2 marks keep
    // FindChainEnd from extending it and tell DetachElement that it must be opened first.
    if (sT.result && sE.result && sT.chain == sE.chain) {
        FlowChain& ring = chains_[sT.chain];
        ring.front().InPort = -2;
        ring.back().OutPort = -2;
        return;
    }
    if (sT.result == 0) {
        return;
    }
    FlowChain& ct = chains_[sT.chain];
    // Only t's chain reaches the joint, so e is added beyond t, with its ports set to follow the
    // direction of that chain.
    if (sE.result == 0) {
        if (sT.result == 1)
            ct.insert(ct.begin(), {refE.Kind, refE.Index, tE, j});
        else
            ct.push_back(ePass);
        return;
    }
    FlowChain& ce = chains_[sE.chain];
    // The joined chain goes into `keep`; the other place is removed.
    FlowChain joined;
    int keep = 0, drop = 0;
    const bool ctShorter = ct.size() < ce.size();
    // Example with both starting at the joint: T, A and E, B, C become A, T, E, B, C, where A and
    // T have their ports swapped. At equal length e's chain is the one turned.
    if (sE.result == sT.result) {
        // Both start (1) or both end (2) at the joint: the shorter one turns round.
        const bool reverseCt = ctShorter;
        const FlowChain& turned = reverseCt ? ct : ce;
        const FlowChain& other = reverseCt ? ce : ct;
        FlowChain r = reversed(turned);
        if (sE.result == 1) {
            joined = std::move(r);
            joined.insert(joined.end(), other.begin(), other.end());
        } else {
            joined = other;
            joined.insert(joined.end(), r.begin(), r.end());
        }
        keep = reverseCt ? sE.chain : sT.chain;
        drop = reverseCt ? sT.chain : sE.chain;
    } else {
        // One chain ends at the joint and the other starts there, so they are put one after the
        // other without turning. The one that ends there comes first.
        const FlowChain& first = sE.result == 2 ? ce : ct;
        const FlowChain& second = sE.result == 2 ? ct : ce;
        joined = first;
        joined.insert(joined.end(), second.begin(), second.end());
        keep = ctShorter ? sE.chain : sT.chain;
        drop = ctShorter ? sT.chain : sE.chain;
    }
    // The result is stored before the erase, because erasing moves every chain behind `drop` down
    // by one and `keep` could then be wrong.
    chains_[keep] = std::move(joined);
    chains_.erase(chains_.begin() + drop);
}

void CConsrtuctorDoc::clearEntryPorts(const ChainEntry& entry, bool clearIn, bool clearOut) {
    if (entry.Kind == KindLabel)
        return;
    CTempl* element = GetElement(entry.Kind, entry.Index);
    if (!element)
        return;
    if (clearIn)
        element->FreePort(entry.InPort);
    if (clearOut)
        element->FreePort(entry.OutPort);
}

void CConsrtuctorDoc::DetachElement(CTempl& t, ElementRef ref) {
    // A three-port element stands in chains with -1 as its inner port, and several chains may meet
    // in it, so the whole list is searched.
    if (t.GetPortCount() == 3) {
        std::size_t c = 0;
        while (c < chains_.size()) {
            FlowChain& chain = chains_[c];
            const auto it = std::find_if(chain.begin(), chain.end(),
                                         [&](const ChainEntry& e) { return isEntryOf(e, ref); });
            if (it == chain.end()) {
                ++c;
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(it - chain.begin());
            // With -1 as the way in, the joint is with the next entry; with -1 as the way out, it
            // is with the previous one. Only the neighbour's port that faces t is freed.
            if (it->InPort == -1 && k + 1 < chain.size())
                clearEntryPorts(chain[k + 1], true, false);
            if (it->OutPort == -1 && k > 0)
                clearEntryPorts(chain[k - 1], false, true);
            // A chain needs at least two entries, so one that would be left with a single entry is
            // removed whole.
            if (chain.size() > 2) {
                chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(k));
                ++c;
            } else {
                chains_.erase(chains_.begin() + static_cast<std::ptrdiff_t>(c));
                c = 0;
            }
        }
        for (int i = 0; i < t.GetPortCount(); ++i)
            t.FreePort(i);
        return;
    }

    for (int i = 0; i < t.GetPortCount(); ++i) {
        if (!t.IsPortJoined(i))
            continue;
        const int th = GetThroughPort(t, i);
        // Finds t's pass through ports i and th in either direction. At the end of a ring one of
        // the two ports reads -2, so there the other one alone has to match.
        const auto holds = [&](const ChainEntry& e) {
            if (!isEntryOf(e, ref))
                return false;
            if ((e.InPort == th && e.OutPort == i) || (e.InPort == i && e.OutPort == th))
                return true;
            if (e.OutPort == -2 && (e.InPort == th || e.InPort == i))
                return true;
            return e.InPort == -2 && (e.OutPort == th || e.OutPort == i);
        };
        for (std::size_t c = 0; c < chains_.size(); ++c) {
            FlowChain& chain = chains_[c];
            const auto it = std::find_if(chain.begin(), chain.end(), holds);
            if (it == chain.end()) {
                t.FreePort(i);
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(it - chain.begin());
            const std::size_t last = chain.size() - 1;
            if (chain.front().InPort == -2 || chain.back().OutPort == -2) {
                // A ring opens again.
                ChainEntry& front = chain.front();
                ChainEntry& back = chain.back();
                // The -2 marks are replaced by the real ports, worked out from the opposite port
                // of the same entry, before any port is freed through them.
                if (const CTempl* f = GetElement(front.Kind, front.Index))
                    front.InPort = GetThroughPort(*f, front.OutPort);
                if (const CTempl* b = GetElement(back.Kind, back.Index))
                    back.OutPort = GetThroughPort(*b, back.InPort);
                // In a ring the first and last entries are neighbours, so removing one of them
                // also frees the facing port of the other. The cut below then treats the chain as
                // open.
                if (k == 0)
                    clearEntryPorts(back, false, true);
                if (k == last)
                    clearEntryPorts(front, true, false);
                if (k != 0 && k != last) {
                    clearEntryPorts(chain[k + 1], true, false);
                    clearEntryPorts(chain[k - 1], false, true);
                    // Taking an inner entry out of a ring leaves one open chain that starts behind
                    // the gap: A, B, T, C, D becomes C, D, A, B. The flag of t's other port is
                    // cleared when the outer loop reaches that port and finds no chain holding t.
                    FlowChain rotated(chain.begin() + static_cast<std::ptrdiff_t>(k + 1), chain.end());
                    rotated.insert(rotated.end(), chain.begin(),
                                   chain.begin() + static_cast<std::ptrdiff_t>(k));
                    chain = std::move(rotated);
                    t.FreePort(i);
                    continue;
                }
            }
            // An open chain is cut at T's entry.
            clearEntryPorts(chain[k], true, true);
            if (k > 0)
                clearEntryPorts(chain[k - 1], false, true);
            if (k < last)
                clearEntryPorts(chain[k + 1], true, false);
            // Both parts are copied out first, since the chain they come from is overwritten or
            // erased next. The front part keeps its place, the rear part goes to the end of the
            // list, and a part with fewer than two entries is dropped.
            FlowChain before(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(k));
            FlowChain after(chain.begin() + static_cast<std::ptrdiff_t>(k + 1), chain.end());
            if (before.size() >= 2) {
                chain = std::move(before);
            } else {
                if (before.size() == 1)
                    clearEntryPorts(before.front(), true, true);
                chains_.erase(chains_.begin() + static_cast<std::ptrdiff_t>(c));
            }
            if (after.size() >= 2)
                chains_.push_back(std::move(after));
            return;
        }
    }
}

void CConsrtuctorDoc::DeselectAll() {
    forEachElement([](int, CTempl& e) { e.SetSelected(0); });
}

void CConsrtuctorDoc::AttachElementsToView(SchemeView* view) {
    forEachElement([view](int, CTempl& e) { e.SetView(view); });
}

// Valves rule their group: a pump or air heater switches the group only if no valve or tap belongs
// to it. Other codes are ignored, and the result is 1 in each case.
int CConsrtuctorDoc::OnGroupEvent(int group, int code) {
    switch (code) {
    case ValveOpened:
        SwitchGroupOn(group);
        break;
    case ValveClosed:
        SwitchGroupOff(group);
        break;
    case PumpOn:
    case AirHeaterOn:
        if (!GroupHasValve(group))
            SwitchGroupOn(group);
        break;
    case PumpOff:
    case AirHeaterOff:
        if (!GroupHasValve(group))
            SwitchGroupOff(group);
        break;
    default:
        break;
    }
    return 1;
}

void CConsrtuctorDoc::switchGroup(int group, std::uint8_t on, int code) {
    for (int kind : kGroupFlowKinds) {
        const int count = ElementCount(kind);
        for (int n = 0; n < count; ++n) {
            CTempl& e = *GetElement(kind, n);
            if (e.GetGroupData().first != group)
                continue;
            e.SetGroupOn(on);
            // The element already has its new group state when the view hears of it.
            ReportSwitchedElement(e, code);
        }
    }
}

void CConsrtuctorDoc::SwitchGroupOn(int group) {
    // The view gets the pump code even when a valve set off the switching.
    switchGroup(group, 1, PumpOn);
}

void CConsrtuctorDoc::SwitchGroupOff(int group) {
    switchGroup(group, 0, PumpOff);
}

// Only membership counts here; a closed valve still keeps pumps from switching the group.
bool CConsrtuctorDoc::GroupHasValve(int group) const {
    bool found = false;
    forEachElement([&](int kind, const CTempl& e) {
        if ((kind == KindVentil || kind == KindKran) && e.GetGroupData().first == group)
            found = true;
    });
    return found;
}

void CConsrtuctorDoc::ReportSwitchedElement(const CTempl& element, int code) {
    const int type = element.GetType();
    if (type != KindVentil && type != KindNasos && type != KindAirBattery && type != KindKran)
        return;
    const ElementRef ref = LocateElement(element);
    if (!view_)
        return;
    // The view is told which element it was before the event itself arrives.
    view_->setLastSwitched({ref.Kind, ref.Index, 0, 0});
    view_->elementEvent(code);
}

void CConsrtuctorDoc::SetGroupSwitches(int group, std::uint8_t state) {
    for (int kind : kGroupSwitchKinds) {
        const int count = ElementCount(kind);
        for (int n = 0; n < count; ++n) {
            auto* device = dynamic_cast<CDescreetDevice*>(GetElement(kind, n));
            if (!device || device->GetGroupData().first != group || !device->switcher())
                continue;
            // ToggleSwitch is called only where the state differs, since a toggle on a device
            // already in the wanted state would turn it the wrong way.
            if (device->switcher()->IsActive() != state)
                device->ToggleSwitch();
        }
    }
}

} // namespace pelta::substation

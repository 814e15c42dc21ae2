#pragma once
// One heat-substation scheme in memory: fourteen element lists held by value,
// one per kind, the flow chains that join the elements at their ports, and
// the group switching of valves, pumps, air heaters and taps. Elements are
// named outside the document only by kind and index.

#include "substation/elements/airbattery.h"
#include "substation/elements/battery.h"
#include "substation/elements/connector.h"
#include "substation/elements/drossel.h"
#include "substation/elements/elementfactory.h"
#include "substation/elements/exttermo.h"
#include "substation/elements/kran.h"
#include "substation/elements/label.h"
#include "substation/elements/nasos.h"
#include "substation/elements/soplo.h"
#include "substation/elements/trinity.h"
#include "substation/elements/tube.h"
#include "substation/elements/turn.h"
#include "substation/elements/ventil.h"
#include "substation/elements/vodovodo.h"
#include "substation/scheme/schemeblocks.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

namespace pelta::substation {

struct ElementRef {
    int Kind = 0;
    int Index = 0;
    bool operator==(const ElementRef&) const = default;
};

// One passage of the water through one element; -1 no port, -2 ring closure.
struct ChainEntry {
    int Kind = 0;
    int Index = 0;
    int InPort = -1;
    int OutPort = -1;
    bool operator==(const ChainEntry&) const = default;
};
using FlowChain = std::vector<ChainEntry>;

// What the document needs of the view that shows it. The defaults do nothing.
class SchemeDocumentView {
public:
    virtual ~SchemeDocumentView() = default;
    virtual SchemeScreenBlock& screenBlock() = 0;
    virtual SchemeFontBlock& fontBlock() = 0;
    // The view the elements draw through; none by default.
    virtual SchemeView* elementView() { return nullptr; }
    virtual void stopAnimationTimer() {}
    virtual void startAnimationTimer() {}
    virtual void keyDown(int virtualKey) { (void)virtualKey; }
    virtual void applyScreenBlock() {}
    virtual void rebuildScene() {}
    virtual void setLastSwitched(const std::array<int, 4>& element) { (void)element; }
    virtual void elementEvent(int code) { (void)code; }
};

// A view that only holds the two blocks: for programs and tests without a screen.
class PlainSchemeView : public SchemeDocumentView {
public:
    SchemeScreenBlock& screenBlock() override { return screen; }
    SchemeFontBlock& fontBlock() override { return font; }
    SchemeScreenBlock screen;
    SchemeFontBlock font;
};

class CConsrtuctorDoc {
public:
    using Lists =
        std::tuple<std::vector<CTube>, std::vector<CBattery>, std::vector<CTurn>, std::vector<CTrinity>,
                   std::vector<CVentil>, std::vector<CNasos>, std::vector<CDrossel>, std::vector<CAirBattery>,
                   std::vector<CVodoVodo>, std::vector<CSoplo>, std::vector<CConnector>, std::vector<CKran>,
                   std::vector<CLabel>, std::vector<CExtTermo>>;

    explicit CConsrtuctorDoc(SchemeDocumentView* view);
    CConsrtuctorDoc(const CConsrtuctorDoc&) = delete;
    CConsrtuctorDoc& operator=(const CConsrtuctorDoc&) = delete;
    ~CConsrtuctorDoc();

    SchemeDocumentView* GetView() const { return view_; }
    void DeleteContents();
    // Takes over the elements and chains of `other`, which is left empty; the
    // elements are given this document's view.
    void TakeContents(CConsrtuctorDoc& other);
    bool OnNewDocument();
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    // Adds an element of kind 1 ... 14 built from the record and joins it to
    // the elements before it; false (nothing added) for another kind.
    bool AddElement(int kind, ElementExportRecord& record);

    // The number of elements of a kind; 0 outside 1 ... 14.
    int ElementCount(int kind) const;
    int ElementTotal() const;
    ElementRef LocateElement(const CTempl& element) const;
    CTempl* GetElement(int kind, int index);
    const CTempl* GetElement(int kind, int index) const;
    const std::vector<FlowChain>& Chains() const { return chains_; }

    static int GetThroughPort(const CTempl& element, int port);
    struct ChainEnd {
        int result = 0; // 1 a chain starts there, 2 one ends there, 0 none
        int chain = 0;
        int entry = 0;
    };
    ChainEnd FindChainEnd(int kind, int index, int port, int through) const;
    void JoinElement(CTempl& element);
    void DetachElement(CTempl& element, ElementRef ref);

    void DeselectAll();
    void AttachElementsToView(SchemeView* view);

    int OnGroupEvent(int group, int code);
    void SwitchGroupOn(int group);
    void SwitchGroupOff(int group);
    bool GroupHasValve(int group) const;
    void ReportSwitchedElement(const CTempl& element, int code);
    void SetGroupSwitches(int group, std::uint8_t state);

    // Calls f(kind, element) for every element, lists in kind order.
    template <typename F> void forEachElement(F&& f) {
        forEachList([&](int kind, auto& list) {
            for (auto& e : list)
                f(kind, static_cast<CTempl&>(e));
        });
    }
    template <typename F> void forEachElement(F&& f) const {
        forEachList([&](int kind, const auto& list) {
            for (const auto& e : list)
                f(kind, static_cast<const CTempl&>(e));
        });
    }

private:
    template <typename F> void forEachList(F&& f) {
        std::apply(
            [&](auto&... list) {
                int kind = 0;
                (f(++kind, list), ...);
            },
            lists_);
    }
    template <typename F> void forEachList(F&& f) const {
        std::apply(
            [&](const auto&... list) {
                int kind = 0;
                (f(++kind, list), ...);
            },
            lists_);
    }
    void joinWithList(CTempl& element, ElementRef ref, int kind);
    void recordJoint(CTempl& t, ElementRef refT, int i, CTempl& e, ElementRef refE, int j);
    void clearEntryPorts(const ChainEntry& entry, bool clearIn, bool clearOut);
    void switchGroup(int group, std::uint8_t on, int code);

    Lists lists_;
    std::vector<FlowChain> chains_;
    SchemeDocumentView* view_;
    bool modified_ = false;
};

} // namespace pelta::substation

#pragma once
// The root of every scheme element: what all kinds share, the seventeen
// operations through which the document, the file code, the port joining
// and the views handle every element alike, and their base behaviour.

#include "substation/elements/exportrecord.h"
#include "substation/elements/schemeview.h"
#include "substation/view/drawsink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelta::substation {

// A rectangle: x from left to left + width, y from top - height to top.
struct BoxRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const BoxRect&) const = default;
};

struct PortRecord {
    int x = 0;
    int y = 0;
    double radius = 0;
    int angle = 0; // the direction in which the port opens outwards
};

// Group event codes a switch reports.
enum GroupEvent {
    ValveOpened = 1,
    ValveClosed = 2,
    PumpOn = 4,
    PumpOff = 8,
    AirHeaterOn = 16,
    AirHeaterOff = 32
};

// The common data of an element in record form: Type, TypeString,
// UserNumber, UserString.
struct CommonData {
    int type = 0;
    std::string typeString; // UTF-8, at most 99 characters of 1251
    int userNumber = 0;
    std::string userString; // UTF-8, at most 999 characters of 1251
};

class CTempl {
public:
    CTempl() = default;
    CTempl(const CTempl&) = delete;
    CTempl& operator=(const CTempl&) = delete;
    virtual ~CTempl() = default;

    // 1-17: the operations every kind may override.
    virtual void Draw(DrawSink& sink, bool markFreePorts);
    virtual void DrawDynamic(DrawSink& sink);
    virtual void LoadRecord(ElementExportRecord& record);
    virtual void LoadFromBounds(ElementExportRecord& record);
    virtual bool HitTest(const double point[2]) const;
    virtual void SetSelected(int selected);
    virtual void SaveRecord(ElementExportRecord& record) const;
    virtual int GetPortCount() const;
    virtual PortRecord GetPort(int index) const;
    virtual void SetView(SchemeView* view);
    virtual bool HitTestBox(const double point[2]) const;
    virtual bool HasMovableBox() const;
    virtual bool HasInstrument() const;
    virtual void MoveBox(const int point[2]);
    virtual BoxRect GetBox() const;
    virtual bool HitTestSwitch(const double point[2]) const;
    virtual bool ToggleSwitch();

    void AllocatePortFlags();
    void CopyFrom(const CTempl& other);
    bool IsPortJoined(int i) const;
    bool JoinPort(int i);
    bool FreePort(int i);
    void LoadCommonData(const ElementExportRecord& record);
    void SetTypeInRecord(ElementExportRecord& record, int code);
    CommonData GetCommonData() const;
    int GetType() const { return common_.type; }
    std::pair<int, std::uint8_t> GetGroupData() const { return {group_, groupOn_}; }
    void SetGroupOn(std::uint8_t on) { groupOn_ = on; }
    void SetShowValue(std::uint8_t show) { showValue_ = show; }
    std::uint8_t GetShowValue() const { return showValue_; }
    std::uint8_t ToggleShowValue();
    void DrawFreePortMarks(DrawSink& sink, bool mark) const;

    // The record's Bounds.
    static BoxRect readBounds(const ElementExportRecord& record);
    int selected() const { return selected_; }
    const BoxRect& bounds() const { return bounds_; }
    SchemeView* view() const { return view_; }
    // An absent view counts as animation allowed.
    bool animationAllowed() const { return !view_ || view_->animationOn(); }

protected:
    // A kind's copy: the view, showValue and port flags of other, the rest
    // through other's record, so the copy holds what the record holds.
    void copyThroughRecord(const CTempl& other);
    // A kind's first load from its record constructor, once its ports are known:
    // all ports free, then the record or its bounds.
    void firstLoad(ElementExportRecord& record, bool fromBounds);
    // The box position of an owned instrument or switch (record offsets 1400 and 1404).
    static std::pair<int, int> readBoxPosition(const ElementExportRecord& record);
    static void writeBoxPosition(ElementExportRecord& record, int left, int top);
    // The kind's name, written into the element and the record on every load.
    void setTypeString(std::string_view utf8);
    // Writes the bounds into the record's Bounds.
    void writeBounds(ElementExportRecord& record) const;
    // The view's water colours; blue and red without a view.
    Rgb coldColour() const;
    Rgb hotColour() const;
    // Reports a group event to the view; false and nothing without one.
    bool reportEvent(int code);
    // The selection frame around the bounds while selected.
    void drawSelection(DrawSink& sink) const;
    // The direction opposite to an angle, in 0 ... 359.
    static int opposite(int angle) { return angle - 180 < 0 ? angle + 180 : angle - 180; }

    std::uint8_t reportedOn_ = 1;
    std::uint8_t showValue_ = 1;
    int x1_ = 0, y1_ = 0;
    int x0_ = 0, y0_ = 0;
    int length_ = 0;
    int radius_ = 0;
    BoxRect bounds_;
    CommonData common_;
    int selected_ = 0;
    int group_ = 0;
    std::uint8_t groupOn_ = 1;
    int angle_ = 0;
    std::vector<std::uint8_t> portFlags_;
    SchemeView* view_ = nullptr;
};

} // namespace pelta::substation

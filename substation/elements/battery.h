#pragma once
// The radiator: two headers joined by a row of sections, supply and return
// both on its left side.

#include "substation/elements/templ.h"

namespace pelta::substation {

class CBattery : public CTempl {
public:
    CBattery(ElementExportRecord& record, bool fromBounds);
    CBattery(const CBattery& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override { drawSelection(sink); }
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 2; }
    PortRecord GetPort(int index) const override;

    int sections() const { return sections_; }
    int length() const { return length_; }
    double gap() const { return gap_; }

private:
    int sections_ = 0;
    double gap_ = 0;
};

} // namespace pelta::substation

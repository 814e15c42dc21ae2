#pragma once
// The water-water heater: two tube bundles in a shell with four ports, the
// heating water through ports 0 and 1, the heated water through 2 and 3.

#include "substation/elements/templ.h"

namespace pelta::substation {

class CVodoVodo : public CTempl {
public:
    CVodoVodo(ElementExportRecord& record, bool fromBounds);
    CVodoVodo(const CVodoVodo& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override { drawSelection(sink); }
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 4; }
    PortRecord GetPort(int index) const override;

private:
    int innerRadius_ = 0;
    int x2_ = 0, y2_ = 0;
    int x3_ = 0, y3_ = 0;
};

} // namespace pelta::substation

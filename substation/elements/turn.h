#pragma once
// The bend: a quarter turn to the left or right of the incoming direction.

#include "substation/elements/templ.h"

namespace pelta::substation {

class CTurn : public CTempl {
public:
    CTurn(ElementExportRecord& record, bool fromBounds);
    CTurn(const CTurn& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override { drawSelection(sink); }
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 2; }
    PortRecord GetPort(int index) const override;

private:
    std::uint8_t right_ = 0; // 0 turns left of the incoming direction, 1 right
};

} // namespace pelta::substation

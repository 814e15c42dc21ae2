#pragma once
// The tee: a straight run of twice its size with a branch leaving its middle
// to the left of the run, or to the right when its side is set.

#include "substation/elements/templ.h"

namespace pelta::substation {

class CTrinity : public CTempl {
public:
    CTrinity(ElementExportRecord& record, bool fromBounds);
    CTrinity(const CTrinity& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override { drawSelection(sink); }
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 3; }
    PortRecord GetPort(int index) const override;

private:
    int branchX_ = 0, branchY_ = 0;
    int branchAngle_ = 0;
    std::uint8_t side_ = 0;
};

} // namespace pelta::substation

#pragma once
// The nozzle (elevator): a straight run with a side inlet from below, drawn
// with running flow marks along the run and up the inlet.

#include "substation/elements/flowmark.h"
#include "substation/elements/templ.h"

#include <vector>

namespace pelta::substation {

class CSoplo : public CTempl {
public:
    CSoplo(ElementExportRecord& record, bool fromBounds);
    CSoplo(const CSoplo& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override;
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 3; }
    PortRecord GetPort(int index) const override;

    const std::vector<FlowMark>& mainMarks() const { return mainMarks_; }
    const std::vector<FlowMark>& sideMarks() const { return sideMarks_; }

private:
    int x2_ = 0, y2_ = 0;
    std::vector<FlowMark> mainMarks_;
    std::vector<FlowMark> sideMarks_;
};

} // namespace pelta::substation

#pragma once
// The tap: a valve at the end of a line with a spout; while it is not closed
// and its group's flow is on, water runs out of the spout.

#include "substation/elements/flowmark.h"
#include "substation/elements/ventil.h"

#include <vector>

namespace pelta::substation {

class CKran : public CVentil {
public:
    CKran(ElementExportRecord& record, bool fromBounds);
    // A copy runs two water marks where a tap made from a record runs one.
    CKran(const CKran& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override;
    void LoadRecord(ElementExportRecord& record) override;
    int GetPortCount() const override { return 1; }
    PortRecord GetPort(int index) const override;

    const std::vector<FlowMark>& waterMarks() const { return marks_; }

private:
    void makeMarks(int count);

    std::vector<FlowMark> marks_;
};

} // namespace pelta::substation

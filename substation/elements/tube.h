#pragma once
// The pipe: a straight run between two ports, drawn solid or, while it
// carries flow, as a band in the cold or hot colour with flow marks running
// along it. It may carry one measuring instrument in its middle.

#include "substation/elements/flowmark.h"
#include "substation/elements/pribor.h"

#include <memory>
#include <string>
#include <vector>

namespace pelta::substation {

// What a pipe carries (record field Pribor).
enum class PipeInstrument { None = 0, Gauge = 1, Thermometer = 2, Flowmeter = 3, HeatMeter = 4 };

class CTube : public CTempl {
public:
    CTube(ElementExportRecord& record, bool fromBounds);
    CTube(const CTube& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override;
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 2; }
    PortRecord GetPort(int index) const override;
    void SetView(SchemeView* view) override;
    bool HitTestBox(const double point[2]) const override;
    bool HasInstrument() const override;
    void MoveBox(const int point[2]) override;
    BoxRect GetBox() const override;

    std::uint8_t animate() const { return animate_; }
    std::uint8_t instrumentKind() const { return instrumentKind_; }
    const std::vector<FlowMark>& flowMarks() const { return flowMarks_; }
    const CDevice* gauge() const { return gauge_.get(); }
    const CTermo* thermometer() const { return termo_.get(); }
    const CFlowmeter* flowmeter() const { return flowmeter_.get(); }
    const CHeatCounter* heatMeter() const { return heatCounter_.get(); }
    // The first instrument that exists and is active, in the order gauge,
    // thermometer, flowmeter, heat meter; null when none.
    CPribor* activeInstrument() const;

protected:
    // The kind defaults only; a subclass loads itself.
    CTube() = default;

    // Takes the run from the record after the kind's checks: anchor, size,
    // flow marks, end point and bounds (also into the record).
    void loadRun(ElementExportRecord& record);
    // Turns the record's Bounds into X0, Y0 and Height by the angle.
    static void boundsToRun(ElementExportRecord& record);
    // The solid pipe (no flow) or the flat band in the flow colour, from the
    // anchor in direction `angle` to (x1, y1).
    void drawSolid(DrawSink& sink, int angle) const;
    void drawBand(DrawSink& sink, int angle, int x1, int y1) const;

    std::uint8_t animate_ = 0;
    std::uint8_t instrumentKind_ = 0;
    std::uint8_t side_ = 0;
    std::string text_; // UTF-8, at most 256 characters of 1251
    std::vector<FlowMark> flowMarks_;

private:
    void loadInstrument(const ElementExportRecord& record);

    std::unique_ptr<CDevice> gauge_;
    std::unique_ptr<CTermo> termo_;
    std::unique_ptr<CFlowmeter> flowmeter_;
    std::unique_ptr<CHeatCounter> heatCounter_;
};

} // namespace pelta::substation

#pragma once
// The pump: an inlet from the right, a round casing with a turning impeller
// and an outlet upwards. While its group's flow is on, water marks come in,
// circle the casing and leave up the outlet.

#include "substation/elements/descreetdevice.h"

#include <array>
#include <vector>

namespace pelta::substation {

// Sine and cosine of 0, 10, ..., 90 degrees; the ends are exact.
struct QuarterTables {
    std::array<double, 10> sine{};
    std::array<double, 10> cosine{};
    QuarterTables();
};

// A water mark of a pump with its anchor (x0, y0), outlet end (x1, y1) and radius R.
class PumpMark {
public:
    // Where the mark is: 0 coming in, 1 to 5 on the casing's circle
    // (bottom to left, left to top, top to right, right to bottom, bottom to
    // left again), 6 going out up the outlet.
    enum State : std::uint8_t { Inlet = 0, Outlet = 6 };

    PumpMark(const QuarterTables& tables, int x0, int y0, int x1, int y1, int radius, double startX);
    void StepAndDraw(DrawSink& sink);

    double x() const { return x_; }
    double y() const { return y_; }
    std::uint8_t state() const { return state_; }
    double speed() const { return speed_; }

private:
    QuarterTables tables_;
    int k_ = 0;
    double x_ = 0, y_ = 0;
    int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    int radius_ = 0, size_ = 0;
    std::uint8_t state_ = 0;
    double markSize_ = 0;
    double speed_ = 0;
    double cx_ = 0, cy_ = 0;
};

class CNasos : public CDescreetDevice {
public:
    CNasos(ElementExportRecord& record, bool fromBounds);
    CNasos(const CNasos& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override;
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 2; }
    PortRecord GetPort(int index) const override;

    const std::vector<PumpMark>& waterMarks() const { return marks_; }
    int impellerPhase() const { return phase_; }
    std::uint8_t animate() const { return animate_; }

private:
    std::vector<PumpMark> marks_;
    int size_ = 0; // 5 R
    std::uint8_t animate_ = 0;
    int phase_ = 0;
    QuarterTables tables_;
};

} // namespace pelta::substation

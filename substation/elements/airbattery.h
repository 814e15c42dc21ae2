#pragma once
// The water-air heater: a finned loop with a fan that turns while its
// group's flow is on.

#include "substation/elements/descreetdevice.h"

namespace pelta::substation {

class CAirBattery : public CDescreetDevice {
public:
    CAirBattery(ElementExportRecord& record, bool fromBounds);
    CAirBattery(const CAirBattery& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override;
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 2; }
    PortRecord GetPort(int index) const override;

    int fanPhase() const { return phase_; }

private:
    static bool tallEnough(const ElementExportRecord& record);

    int sections_ = 0;
    int height_ = 0;
    int phase_ = 0;
};

} // namespace pelta::substation

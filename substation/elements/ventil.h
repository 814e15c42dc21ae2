#pragma once
// The valve: a tee-shaped body with a head and a handwheel. Switching it
// turns the wheel over eleven frames; the opened or closed event follows
// only once the wheel has gone all the way.

#include "substation/elements/descreetdevice.h"

namespace pelta::substation {

class CVentil : public CDescreetDevice {
public:
    enum State { Closed = 0, Open = 1, Opening = 2, Closing = 3 };

    CVentil(ElementExportRecord& record, bool fromBounds);
    CVentil(const CVentil& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override;
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 2; }
    PortRecord GetPort(int index) const override;

    int wheelCounter() const { return counter_; }
    int state() const { return state_; }

protected:
    // The kind defaults only; a subclass loads itself.
    CVentil() = default;

    int counter_ = 200; // 0 closed ... 200 open
    int state_ = Open;
};

} // namespace pelta::substation

/*
 * Declares an element that owns one thermometer and forwards the view, hit tests and box handling
 * to it. The thermometer is reached through activeTermo, so these calls do nothing or give an
 * empty result while it is missing or inactive.
 */
#pragma once
// The outdoor-air temperature sensor: a housing on a wall with a thermometer
// standing on it that shows the element's Text.

#include "substation/elements/pribor.h"

#include <memory>

namespace pelta::substation {

class CExtTermo : public CTempl {
public:
    CExtTermo(ElementExportRecord& record, bool fromBounds);
    CExtTermo(const CExtTermo& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override { drawSelection(sink); }
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 1; }
    PortRecord GetPort(int index) const override;
    void SetView(SchemeView* view) override;
    bool HitTestBox(const double point[2]) const override;
    // True without a look at the record, since each load switches the thermometer on.
    bool HasInstrument() const override { return true; }
    void MoveBox(const int point[2]) override;
    BoxRect GetBox() const override;

    const CTermo* thermometer() const { return termo_.get(); }

private:
    // Gives a non-const pointer from a const method because GetBox has to call UpdateBox on it.
    CTermo* activeTermo() const { return termo_ && termo_->IsActive() ? termo_.get() : nullptr; }

    std::unique_ptr<CTermo> termo_;
};

} // namespace pelta::substation

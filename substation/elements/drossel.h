#pragma once
// The throttle: a pipe with an orifice plate in its middle and no instrument.
// Its flow marks run through it as through a pipe.

#include "substation/elements/tube.h"

namespace pelta::substation {

class CDrossel : public CTube {
public:
    CDrossel(ElementExportRecord& record, bool fromBounds);
    CDrossel(const CDrossel& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    bool HasInstrument() const override { return false; }

private:
    // The shortest throttle is six radii: the plate stands between 2.6 and 3.4 radii.
    static bool longEnough(const ElementExportRecord& record);
};

} // namespace pelta::substation

#pragma once
// The chamber: the end of a line, with a pressure gauge standing on it when
// its record says so.

#include "substation/elements/pribor.h"

#include <memory>
#include <string>

namespace pelta::substation {

class CConnector : public CTempl {
public:
    CConnector(ElementExportRecord& record, bool fromBounds);
    CConnector(const CConnector& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override { drawSelection(sink); }
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;
    int GetPortCount() const override { return 1; }
    PortRecord GetPort(int index) const override;
    void SetView(SchemeView* view) override;
    bool HitTestBox(const double point[2]) const override;
    bool HasInstrument() const override { return hasGauge_ != 0; }
    void MoveBox(const int point[2]) override;
    BoxRect GetBox() const override;

    const CDevice* gauge() const { return gauge_.get(); }

private:
    CDevice* activeGauge() const { return gauge_ && gauge_->IsActive() ? gauge_.get() : nullptr; }

    std::unique_ptr<CDevice> gauge_;
    std::string text_; // UTF-8, at most 256 characters of 1251
    std::uint8_t hasGauge_ = 0;
};

} // namespace pelta::substation

#pragma once
// The text label: a line of text with its own colours, on a filled box when
// boxed. Its record keeps the colours in fields of other kinds.

#include "substation/elements/templ.h"

#include <string>

namespace pelta::substation {

class CLabel : public CTempl {
public:
    CLabel(ElementExportRecord& record, bool fromBounds);
    CLabel(const CLabel& other);

    void Draw(DrawSink& sink, bool markFreePorts) override;
    void DrawDynamic(DrawSink& sink) override { drawSelection(sink); }
    void LoadRecord(ElementExportRecord& record) override;
    void LoadFromBounds(ElementExportRecord& record) override;
    void SaveRecord(ElementExportRecord& record) const override;

    const std::string& text() const { return text_; }
    Rgb textColour() const { return textColour_; }
    Rgb backColour() const { return backColour_; }
    bool boxed() const { return boxed_ != 0; }

private:
    void measure();

    std::string text_; // UTF-8, at most 256 characters of 1251
    Rgb textColour_;
    Rgb backColour_;
    std::uint8_t boxed_ = 0;
};

} // namespace pelta::substation

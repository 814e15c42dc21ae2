#pragma once
// Instruments and switches that scheme elements own: a body drawn beside the
// owner and a movable box, the value box of a measuring instrument or the
// on/off box of a switch. They have no ports and no place in the document.

#include "substation/elements/templ.h"

#include <string>

namespace pelta::substation {

class CPribor : public CTempl {
public:
    virtual BoxRect UpdateBox();
    virtual void PlaceBox();
    virtual void RefreshBox();
    virtual void DrawBody(DrawSink& sink) = 0;

    void MoveBox(const int point[2]) override;

    void SetViewAndActive(SchemeView* view, std::uint8_t active);
    std::uint8_t IsActive() const { return active_; }
    void DrawValueBox(DrawSink& sink);

    int boxLeft() const { return boxLeft_; }
    int boxTop() const { return boxTop_; }
    int centreX() const { return x1_; }
    int centreY() const { return y1_; }
    int angle() const { return angle_; }
    // The stalk or stem length.
    int reach() const { return length_; }
    const std::string& text() const { return text_; }

protected:
    void setText(std::string_view utf8);
    // Places the value box by placeValueLabel from (x, y) at distance `size`.
    void placeLabelFrom(double x, double y, double size);

    int boxLeft_ = 0, boxTop_ = 0;
    std::string text_; // UTF-8, at most 256 characters of 1251
    int dialRadius_ = 0;
    std::uint8_t active_ = 1;
};

class CSwitcher : public CPribor {
public:
    CSwitcher(int x, int y, int z, int boxLeft, int boxTop, int size);
    void Init(int x, int y, int z, int boxLeft, int boxTop, int size);

    BoxRect UpdateBox() override;
    void PlaceBox() override;
    void DrawBody(DrawSink& sink) override;
    void DrawDynamic(DrawSink& sink) override;
    void MoveBox(const int point[2]) override;
    std::uint8_t Toggle();
    int half() const { return h_; }

private:
    int h_ = 0;
};

class CDevice : public CPribor {
public:
    CDevice(int x, int y, int radius, int angle, int stalk, int dial, std::string_view text, int boxLeft,
            int boxTop);
    void Init(int x, int y, int radius, int angle, int stalk, int dial, std::string_view text, int boxLeft,
              int boxTop);
    void PlaceBox() override;
    void DrawBody(DrawSink& sink) override;
};

class CFlowmeter : public CPribor {
public:
    CFlowmeter(int x, int y, int radius, int angle, int dial, std::string_view text, int boxLeft, int boxTop);
    void Init(int x, int y, int radius, int angle, int dial, std::string_view text, int boxLeft, int boxTop);
    void PlaceBox() override;
    void DrawBody(DrawSink& sink) override;

protected:
    void drawDial(DrawSink& sink) const;
};

class CHeatCounter : public CFlowmeter {
public:
    using CFlowmeter::CFlowmeter;
    void DrawBody(DrawSink& sink) override;
};

class CTermo : public CPribor {
public:
    CTermo(int x, int y, int radius, int angle, int stem, int body, int well, std::string_view text,
           int boxLeft, int boxTop);
    void Init(int x, int y, int radius, int angle, int stem, int body, int well, std::string_view text,
              int boxLeft, int boxTop);
    void PlaceBox() override;
    void DrawBody(DrawSink& sink) override;
    double wellRadius() const { return wellRadius_; }
    double bulbRadius() const { return bulbRadius_; }
    int bulbOffset() const { return bulbOffset_; }

private:
    double wellRadius_ = 0;
    double bulbRadius_ = 0;
    int bulbOffset_ = 0;
};

} // namespace pelta::substation

#pragma once
// What a scheme element needs of the view that shows it.

#include "substation/view/drawsink.h"
#include "substation/view/outlinefont.h"

#include <optional>

namespace pelta::substation {

class SchemeView {
public:
    virtual ~SchemeView() = default;
    virtual Rgb coldColour() const = 0;
    virtual Rgb hotColour() const = 0;
    virtual Rgb animColour() const = 0;
    virtual Rgb portMarkColour() const = 0;
    // False stops every flow animation.
    virtual bool animationOn() const = 0;
    virtual const OutlineFont& font() const = 0;
    // Text and background colours of value boxes and labels; none takes the
    // font's colour and its inverse.
    virtual std::optional<Rgb> boxTextColour() const = 0;
    virtual std::optional<Rgb> boxBackColour() const = 0;
    // A switch of an element changed: its group and the event code.
    virtual void reportGroupEvent(int group, int code) = 0;
};

} // namespace pelta::substation

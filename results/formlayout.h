#pragma once
// The placement of a record-entry form's fields: one field per line (a
// caption, then its editor and, for a date, a "..." button), captions in a
// column as wide as the widest caption allows, editors as wide as the widest
// text they hold. A pure function of the field kinds, the text sizes and the
// client width; lengths in pixels, every fractional result truncated.

#include <functional>
#include <string>
#include <vector>

namespace pelta::results {

// Field kinds of the form.
enum FormFieldKind : int {
    FormStatic = 1,
    FormCaption = 2,
    FormEdit = 3,
    FormReadOnlyEdit = 4,
    FormDropDown = 5,
    FormCheckBox = 6,
    FormButton = 7,
};

struct FormLayoutField {
    int kind = -1;
    std::string text; // the caption of a static field, else the column name
    int size = -1;    // text length of an edit's column
    bool sameLine = true;
    double widthShare = 1.0;
};

// The width of a text in the form font, and the font's text height.
struct FormMetrics {
    std::function<int(const std::string&)> textWidth;
    int textHeight = 0;
};

struct FormRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const FormRect&) const = default;
};

struct FormLayout {
    std::vector<FormRect> controls; // one per field, as the control is placed
    int contentWidth = 0;
    int contentHeight = 0;
};

// The sample an edit of `size` characters is measured with: "8" repeated
// max(12, min(size, 60)) times.
std::string editSample(int size);

FormLayout layoutForm(const std::vector<FormLayoutField>& fields, const FormMetrics& metrics,
                      int clientWidth);

} // namespace pelta::results

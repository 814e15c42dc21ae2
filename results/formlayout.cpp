/*
 * Computes where each control of a record form goes. The text height sets the scale, the widest
 * caption and the widest edit sample set the column widths, and one pass over the fields then
 * moves a pen (x, y) along the lines. Fields share a line as long as `sameLine` is set; the one
 * without it ends the line.
 */
#include "results/formlayout.h"

#include <algorithm>

namespace pelta::results {

namespace {

int truncated(double value) {
    return static_cast<int>(value);
}

// The widest of the texts, each raising the maximum to 1.1 times its width.
int widest(const std::vector<FormLayoutField>& fields, int kind, const FormMetrics& metrics) {
    int maximum = 0;
    for (const FormLayoutField& field : fields) {
        if (field.kind != kind)
            continue;
        const int width = metrics.textWidth(kind == FormEdit ? editSample(field.size) : field.text);
        // The stored maximum already includes the extra tenth: after a width of 100 it is 110, so
        // 105 changes nothing and 120 raises it to 132.
        if (maximum < width)
            maximum = truncated(width * 1.1);
    }
    return maximum;
}

} // namespace

// A size of -1 gives 12 characters, 30 gives 30 and 80 gives 60.
std::string editSample(int size) {
    return std::string(static_cast<std::size_t>(std::max(12, std::min(size, 60))), '8');
}

FormLayout layoutForm(const std::vector<FormLayoutField>& fields, const FormMetrics& metrics,
                      int clientWidth) {
    FormLayout layout;
    const int h = fields.empty() ? 12 : metrics.textHeight;
    // Lengths are designed for a text height of 12. At 12 the margin is 10 and a control 20 high;
    // at 24 they are 20 and 44.
    const double d = h / 12.0;
    const int margin = truncated(10 * d);
    const int standardHeight = truncated(2 * h - 4 * d);
    int editWidth = truncated(150 * d);
    int captionWidth = truncated(clientWidth - editWidth - 20 * d - 5 * d);
    const int widestCaption = widest(fields, FormCaption, metrics);
    const int widestEdit = widest(fields, FormEdit, metrics);
    // Measured widths can only narrow the columns; zero means there was nothing to measure.
    if (widestCaption > 0 && widestCaption < captionWidth)
        captionWidth = widestCaption;
    if (widestEdit > 0 && widestEdit < editWidth)
        editWidth = widestEdit;
    // A narrow client can make the caption width negative, so a minimum is kept.
    captionWidth = std::max(captionWidth, truncated(30 * d));
    const int buttonWidth = truncated(20 * d);
    const int gap = truncated(2 * d);

    int x = margin;
    int y = margin;
    int lineStep = 2 * h;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FormLayoutField& field = fields[i];
        int slot = truncated(30 * d);
        int height = standardHeight;
        switch (field.kind) {
        case FormStatic:
        case FormCaption:
            slot = truncated(captionWidth * field.widthShare);
            // A caption too wide for its slot gets room for two text lines, and the line step
            // grows by the same amount. At text height 12 the height goes from 20 to 24 and the
            // step from 24 to 28.
            if (metrics.textWidth(field.text) > slot - gap) {
                height = std::max(standardHeight, 2 * metrics.textHeight);
                lineStep += height - standardHeight;
            }
            break;
        case FormEdit: {
            // The edit gives up the width of its button, so the pair ends where a lone edit would.
            const bool buttonFollows =
                field.sameLine && i + 1 < fields.size() && fields[i + 1].kind == FormButton;
            slot = truncated((editWidth - (buttonFollows ? buttonWidth : 0)) * field.widthShare);
            break;
        }
        case FormDropDown:
        case FormCheckBox:
            slot = editWidth;
            break;
        case FormButton:
            slot = buttonWidth;
            break;
        default:
            break;
        }
        // The drop-down's rectangle is taller than its line; the content height below counts only
        // `height`.
        const int controlHeight = field.kind == FormDropDown ? truncated(100 * d) : height;
        layout.controls.push_back({x, y, slot - gap, controlHeight});
        layout.contentWidth = std::max(layout.contentWidth, x + slot);
        layout.contentHeight = std::max(layout.contentHeight, y + height);
        if (field.sameLine) {
            x += slot;
        } else {
            y += lineStep;
            lineStep = 2 * h;
            x = margin;
        }
    }
    return layout;
}

} // namespace pelta::results

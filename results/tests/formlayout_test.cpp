// The record-entry form's placement, against rectangles worked out by hand
// for a font whose text height is 12 (d = 1) and whose characters are each
// 6 pixels wide.
#include <gtest/gtest.h>

#include "platform/text/utf8.h"
#include "results/formlayout.h"

namespace pelta::results {
namespace {

FormMetrics sixPixelFont() {
    return {[](const std::string& text) { return 6 * static_cast<int>(text::charLength(text)); }, 12};
}

FormLayoutField field(int kind, const std::string& text, bool sameLine = true, int size = -1) {
    FormLayoutField f;
    f.kind = kind;
    f.text = text;
    f.sameLine = sameLine;
    f.size = size;
    return f;
}

struct LayoutCase {
    const char* name;
    std::vector<FormLayoutField> fields;
    int clientWidth;
    std::vector<FormRect> controls;
    int contentWidth;
    int contentHeight;
};

TEST(FormLayout, FieldSequencesArePlacedAsWorkedOutByHand) {
    const std::vector<LayoutCase> cases = {
        // Captions 24 px wide: column 26, raised to 30; edit sample of 12 "8": 72 px, column 79.
        // The edit before "..." is narrower by the button's 20.
        {"caption, edit and button on one line",
         {field(FormCaption, "Дата"), field(FormEdit, "date", true, 10), field(FormButton, "", false)},
         400,
         {{10, 10, 28, 20}, {40, 10, 57, 20}, {99, 10, 18, 20}},
         119,
         30},
        // A 120 px caption in a 30 px column: two text lines high (24), the line step 24 + 4.
        {"a caption wider than its column",
         {field(FormCaption, "Длинная подпись поля"), field(FormEdit, "a", false, 5),
          field(FormCaption, "Код"), field(FormEdit, "b", false, 5)},
         200,
         {{10, 10, 28, 24}, {40, 10, 77, 20}, {10, 38, 28, 20}, {40, 38, 77, 20}},
         119,
         58},
        // Wide client: the caption column shrinks to 1.1 x 60 = 66, the edit keeps 150 (sample 60 x 6 = 360 >
        // 150).
        {"a drop-down and a check box take the edit width",
         {field(FormCaption, "Состояние1"), field(FormDropDown, "sost", false), field(FormCaption, "Флаг"),
          field(FormCheckBox, "flag", false), field(FormCaption, "Имя"), field(FormEdit, "name", false, 80)},
         800,
         {{10, 10, 64, 20},
          {76, 10, 148, 100},
          {10, 34, 64, 20},
          {76, 34, 148, 20},
          {10, 58, 64, 20},
          {76, 58, 148, 20}},
         226,
         78},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FormLayout layout = layoutForm(c.fields, sixPixelFont(), c.clientWidth);
        ASSERT_EQ(layout.controls.size(), c.controls.size());
        for (std::size_t i = 0; i < c.controls.size(); ++i) {
            const FormRect& got = layout.controls[i];
            const FormRect& want = c.controls[i];
            EXPECT_EQ(got, want) << "field " << i << ": got " << got.x << "," << got.y << " " << got.width
                                 << "x" << got.height;
        }
        EXPECT_EQ(layout.contentWidth, c.contentWidth);
        EXPECT_EQ(layout.contentHeight, c.contentHeight);
    }
}

TEST(FormLayout, EditsAreMeasuredWithSamplesOfTwelveToSixtyCharacters) {
    EXPECT_EQ(editSample(80), std::string(60, '8'));
    EXPECT_EQ(editSample(5), std::string(12, '8'));
    EXPECT_EQ(editSample(30), std::string(30, '8'));
    EXPECT_EQ(editSample(-1), std::string(12, '8'));
    EXPECT_TRUE(layoutForm({}, sixPixelFont(), 300).controls.empty());
}

} // namespace
} // namespace pelta::results

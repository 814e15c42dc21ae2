/*
 * Decides which characters a numeric edit may hold and which number it shows when left.
 * FilterText() rebuilds the text in one pass, judging each character by what has been kept so far,
 * not by its neighbour in the input. The caret and the final number are worked out separately,
 * from arguments alone, so no state carries over between calls.
 */
#include "dialogs/controls/maskfilter.h"

#include <algorithm>
#include <cmath>

#include "dialogs/framework/valuetexts.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

bool isDigit(char c) {
    // A plain range check also takes negative char values, which bytes of multi-byte characters
    // can be and for which std::isdigit is undefined.
    return c >= '0' && c <= '9';
}

} // namespace

bool FilterText(MaskMode mode, bool signs, std::string& text) {
    if (mode == MaskMode::FreeText)
        return false;
    const bool real = mode == MaskMode::Real;
    bool pointSeen = false;
    bool exponentSeen = false;
    bool removed = false;
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const std::size_t i = out.size();
        const char previous = i > 0 ? out.back() : '\0';
        if (isDigit(c)) {
            out += c;
            continue;
        }
        // Each step either places the character or passes it on to the next.
        bool passed = false;
        // In real mode the second point of "1.5.2" is passed down through both sign steps, finds
        // the digit 5 before it and becomes the exponent: "1.5e2".
        if (c == ',' || c == '.') {
            if (real && !pointSeen) {
                out += '.';
                pointSeen = true;
                continue;
            }
            if (!real && i > 0 && isDigit(previous)) {
                // An integer ends at its decimal point: "12.5" is 12, not 125.
                removed = true;
                break;
            }
            passed = true;
        }
        if (c == '+' || passed) {
            if (real && exponentSeen && i > 0 && previous == 'e') {
                out += '+';
                continue;
            }
            passed = true;
        }
        if (c == '-' || passed) {
            if (real && exponentSeen) {
                if (i > 0 && previous == 'e') {
                    out += '-';
                    continue;
                }
            } else if (i == 0 && signs) {
                // Writes c, not a fixed "-", because a leading "+" also arrives here from the step
                // above.
                out += c;
                continue;
            }
            passed = true;
        }
        if (c == 'e' || c == 'E' || passed) {
            // The digit must be the last character kept: in "1.e5" the "e" follows the point and
            // is dropped, leaving "1.5".
            if (real && !exponentSeen && i > 0 && isDigit(previous)) {
                out += 'e';
                exponentSeen = true;
                continue;
            }
        }
        removed = true;
    }
    text = std::move(out);
    return removed;
}

int caretAfterFilter(int newLength, int selectionEnd, int oldLength) {
    // "12.5" cut to "12" with the caret at 1 gives 2 + 1 - 4 = -1, which the clamp raises to 0.
    return std::clamp(newLength + selectionEnd - oldLength, 0, newLength);
}

std::string normalizeNumberText(MaskMode mode, const std::string& text, const std::string& previousText) {
    if (mode == MaskMode::FreeText || text.empty())
        return text;
    const double value = text::atofC(text);
    // The earlier text is returned as it stands, neither filtered nor converted.
    if (!std::isfinite(value))
        return previousText;
    return realToDisplayText(value);
}

} // namespace pelta::dialogs

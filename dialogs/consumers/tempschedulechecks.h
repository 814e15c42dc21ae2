#pragma once
// The input checks of the temperature schedules. Each failed check adds one
// line "Код ошибки <code> <text>\n" to the message, in the order of the codes;
// a check answers true only when none failed and leaves the input as it was.

#include "dialogs/consumers/tempschedulerecord.h"

#include <string>
#include <string_view>

namespace pelta::consumers {

// The text of check code 500 … 529; empty for any other code.
std::string_view scheduleCheckText(int code);

// Appends "Код ошибки %d " with the code, the code's text and "\n".
void AddCheckMessage(int code, std::string& text);

// Codes 514 … 523.
bool CheckHeatingInput(const HeatingScheduleInput& input, std::string& text);
// Codes 501 … 513.
bool CheckRaisedInput(const RaisedScheduleInput& input, std::string& text);
// Codes 514 … 529 (527 only for the switching draw scheme).
bool CheckCorrectedInput(const CorrectedScheduleInput& input, std::string& text);

// The lowest return temperature at which the switching draw scheme may switch
// (check 527): the return of the design schedule at the end of the season plus
// 10, or when that supply lies below the lower cut-off, the cut-off's return
// minus 5.
double minimumSwitchingReturn(const CorrectedScheduleInput& input);

} // namespace pelta::consumers

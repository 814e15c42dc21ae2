/*
 * Tests the input checks of the three schedules: which field values are refused, with which
 * message lines, and in which order. Each test is a table of CheckCase entries run by runTable(),
 * which applies one change to a valid base input and compares the whole message. Expected messages
 * are put together by line() from kTexts, so a case names only its codes. The raised schedule
 * reports 501 to 513, while the heating and corrected schedules share the range from 514. Because
 * whole messages are compared, a case also fails when a change sets off a second, unplanned
 * refusal.
 */
#include "dialogs/consumers/tempschedulechecks.h"
#include "dialogs/consumers/tests/scheduleinputs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace pelta::consumers {
namespace {

using testing::correctedInput;
using testing::heatingInput;
using testing::raisedInput;

// The texts as the library's string resources hold them; the p of "обpатном"
// in 527 is a Latin letter there.
const std::map<int, std::string> kTexts = {
    {501, "Значения 'Расчетной температуры наружного воздуха' и 'Температуры наружного воздуха в конце "
          "отопительного периода' совпадают."},
    {502, "Значение 'Расчетной температуры воздуха внутри помещения' ниже значения 'Температуры наружного "
          "воздуха в конце отопительного периода'."},
    {503, "Значение 'Требуемой температуры воздуха внутри помещения' ниже значения 'Температуры наружного "
          "воздуха в конце отопительного периода'."},
    {504, "Значение 'Требуемой температуры воздуха внутри помещения' больше значения 'Расчетной температуры "
          "воздуха внутри помещения' на 50%."},
    {505, "Значение 'Расчетной температуры сетевой воды в подающем трубопроводе' ниже 'Расчетной температуры "
          "сетевой воды в обратном тр-де или узла смешения'."},
    {506, "Значение 'Расчетной температуры сетевой воды после узла смешения' ниже значения'Расчетной "
          "температуры сетевой воды в обратном трубопроводе'."},
    {507, "Значение 'Температуры нижней срезки температурного графика' выше значения 'Расчетной температуры "
          "сетевой воды в подающем трубопроводе'."},
    {508, "Значение 'Температуры нижней срезки температурного графика' выше значения 'Температуры верхней "
          "срезки температурного графика'."},
    {509, "Значение 'Расчетной тепловой нагрузки отопления' и значение 'Располагаемой тепловой мощности "
          "источника тепла'различны больше чем на 50%."},
    {510,
     "Значение 'Температуры горячей воды в местах водоразбора' ниже значения 'Температуры холодной воды'."},
    {511, "Значение 'Среднечасовой нагрузки в системе горячего водоснабжения' велико."},
    {512, "Значение 'Расчетная тепловая нагрузка на отопление' не задано."},
    {513, "Значение 'Расчетная тепловая нагрузка на горячее водоснабжение' не задано."},
    {514, "Значения 'Расчетной температуры наружного воздуха' и 'Температуры наружного воздуха в конце "
          "отопительного периода' совпадают."},
    {515, "Значение 'Расчетной температуры воздуха внутри помещения' ниже значения 'Температуры наружного "
          "воздуха в конце отопительного периода'."},
    {516, "Значение 'Требуемой температуры воздуха внутри помещения' ниже значения 'Температуры наружного "
          "воздуха в конце отопительного периода'."},
    {517, "Значение 'Требуемой температуры воздуха внутри помещения' больше значения 'Расчетной температуры "
          "воздуха внутри помещения' на 50%."},
    {518, "Значение 'Расчетной температуры сетевой воды в подающем трубопроводе' ниже 'Расчетной температуры "
          "сетевой воды в обратном тр-де или узла смешения'."},
    {519, "Значение 'Расчетной температуры сетевой воды после узла смешения' ниже значения 'Расчетной "
          "температуры сетевой воды в обратном трубопроводе'."},
    {520, "Значение 'Температуры нижней срезки температурного графика' выше значения 'Расчетной температуры "
          "сетевой воды в подающем трубопроводе'."},
    {521, "Значение 'Температуры нижней срезки температурного графика' выше значения 'Температуры верхней "
          "срезки температурного графика'."},
    {522, "Значение 'Температура нижней срезки обратной воды' выше значения 'Расчетной температуры сетевой "
          "воды в обратном трубопроводе'."},
    {523, "Значение 'Расчетной тепловой нагрузки отопления' и значение 'Располагаемой тепловой мощности "
          "источника тепла'различны больше чем на 50%."},
    {524,
     "Значение 'Температуры горячей воды в местах водоразбора' ниже значения 'Температуры холодной воды'."},
    {525,
     "Значение 'Коэффициента,характеризующего гидравлическую устойчивость' подающего трубопровода' велико."},
    {526, "Значение 'Среднечасовой нагрузки в системе горячего водоснабжения' велико."},
    {527, "Значение 'Температура воды в обpатном трубопроводе для переключения водоразбора' ниже минимально "
          "возможной в обратном трубопроводе."},
    {528, "Значение 'Расчетная тепловая нагрузка на отопление' не задано."},
    {529, "Значение 'Расчетная тепловая нагрузка на горячее водоснабжение' не задано."},
};

// Builds the full line, closing newline included, so lines joined with + form a complete message.
// at() throws for a code missing from the table, which turns a mistyped code into a test failure
// instead of an empty text.
std::string line(int code) {
    return "Код ошибки " + std::to_string(code) + " " + kTexts.at(code) + "\n";
}

// The codes of a message, for a readable failure.
std::string codesOf(const std::string& text) {
    std::string codes;
    // Starting again at at + 1 cannot find the same prefix twice, and an empty message yields an
    // empty list.
    for (std::size_t at = text.find("Код ошибки "); at != std::string::npos;
         at = text.find("Код ошибки ", at + 1)) {
        // size() counts bytes, which is what substr needs: the Cyrillic prefix takes more bytes
        // than it has letters. Three characters are enough because the codes have three digits.
        codes += text.substr(at + std::string("Код ошибки ").size(), 3) + " ";
    }
    return codes;
}

template <class Input> struct CheckCase {
    const char* what;
    // Edits a copy of the base in place. It may set several fields, often to keep a neighbouring
    // check quiet.
    std::function<void(Input&)> change;
    // Empty means the input must pass, so no separate flag is needed.
    std::string expected; // the whole message
};

template <class Input>
void runTable(const std::vector<CheckCase<Input>>& cases, bool (*checkInput)(const Input&, std::string&),
              const Input& base) {
    std::string none;
    // A base that is refused by itself would add its own lines to the cases, so the table stops
    // here. ASSERT_TRUE leaves only this function, which is why the callers do nothing after it.
    ASSERT_TRUE(checkInput(base, none)) << none;
    EXPECT_EQ(none, "");
    for (const auto& c : cases) {
        // A fresh copy for each case, so that changes do not pile up.
        Input input = base;
        c.change(input);
        // Taken after the change, so that the comparison below sees only what the check itself did
        // to the input.
        const Input before = input;
        std::string text;
        const bool passed = checkInput(input, text);
        // The returned flag and the text must agree: true goes with no text, false with at least
        // one line.
        EXPECT_EQ(passed, c.expected.empty()) << c.what;
        EXPECT_EQ(text, c.expected) << c.what << ": " << codesOf(text) << "instead of "
                                    << codesOf(c.expected);
        EXPECT_TRUE(before == input) << c.what << ": the check changed its input";
    }
}

// Many cases mark the exact side of a bound. A required indoor temperature equal to the season's
// end is refused, and so is a cut-off equal to its limit, but a supply equal to the mixed water
// passes here, unlike in the other two schedules. The required indoor temperature may reach twice
// the design value: 36 against 18 passes and 36.1 does not. A source of 50 against a load of 100
// passes and 49.9 does not.
TEST(ScheduleChecks, HeatingRefusesEachFieldWithItsLine) {
    using In = HeatingScheduleInput;
    // Some cases move a second field to isolate one code. With tvn_r at 8, leaving tvb_tr at 18
    // would give a ratio of 2.25 and add 517; at 9 only 515 remains. The last case expects three
    // lines, as 300 exceeds both the design supply of 150 and the upper cut-off of 200.
    const std::vector<CheckCase<In>> cases = {
        {"both outdoor ends 0", [](In& in) { in.tn_5 = 0, in.tn_1 = 0, in.tvb_tr = 18; }, line(514)},
        {"design indoor at the season's end", [](In& in) { in.tvn_r = 8, in.tvb_tr = 9; }, line(515)},
        {"required indoor below the season's end", [](In& in) { in.tvb_tr = 7.9; }, line(516)},
        {"required indoor equal to the season's end", [](In& in) { in.tvb_tr = 8; }, line(516)},
        {"required indoor just above the season's end", [](In& in) { in.tvb_tr = 8.01; }, ""},
        {"required indoor over twice the design", [](In& in) { in.tvb_tr = 36.1; }, line(517)},
        {"required indoor twice the design", [](In& in) { in.tvb_tr = 36; }, ""},
        {"no design indoor: the ratio is the required value",
         [](In& in) { in.tvn_r = 0, in.tn_1 = -1, in.tvb_tr = 2.5; }, line(517)},
        {"supply below return", [](In& in) { in.t1_r = 69; }, line(518)},
        {"supply equal to mixed water passes", [](In& in) { in.t1_r = 95; }, ""},
        {"supply below mixed water", [](In& in) { in.t1_r = 94; }, line(518)},
        {"mixed water at the return", [](In& in) { in.t3_r = 70; }, line(519)},
        {"lower cut-off at the design supply", [](In& in) { in.t1_2r = 150; }, line(520)},
        {"lower cut-off at the upper", [](In& in) { in.t1_2r = 120, in.t1_4r = 120; }, line(521)},
        {"return cut-off at the design return", [](In& in) { in.t2_2r = 70; }, line(522)},
        {"source short by more than half", [](In& in) { in.sourceCapacity = 49.9; }, line(523)},
        {"source short by half", [](In& in) { in.sourceCapacity = 50; }, ""},
        {"no load is no heating check", [](In& in) { in.q_r = 0; }, ""},
        {"two faults in order", [](In& in) { in.tn_5 = 0, in.tn_1 = 0, in.t1_2r = 150; },
         line(514) + line(520)},
        {"faults listed in code order", [](In& in) { in.t1_2r = 300, in.tvb_tr = 5; },
         line(516) + line(520) + line(521)},
    };
    runTable<In>(cases, &CheckHeatingInput, heatingInput());
}

// A supply equal to the mixed water is refused here. The hot-water load may reach 0.7 of the
// heating load: 70 against 100 passes, 71 does not. A heating load of zero brings 511 along with
// 512, since the ratio then has no finite value. A load of −10 makes that ratio 20/−10 = −2, so
// 511 stays silent and 509 appears beside 512.
TEST(ScheduleChecks, RaisedRefusesEachFieldWithItsLine) {
    using In = RaisedScheduleInput;
    const std::vector<CheckCase<In>> cases = {
        {"both outdoor ends 0", [](In& in) { in.tn_5 = 0, in.tn_1 = 0; }, line(501)},
        {"design indoor at the season's end", [](In& in) { in.tvn_r = 8, in.tvb_tr = 9; }, line(502)},
        {"required indoor equal to the season's end", [](In& in) { in.tvb_tr = 8; }, line(503)},
        {"required indoor over twice the design", [](In& in) { in.tvb_tr = 36.5; }, line(504)},
        {"supply equal to the mixed water", [](In& in) { in.t1_r = 95; }, line(505)},
        {"mixed water at the return", [](In& in) { in.t3_r = 70; }, line(506)},
        {"lower cut-off above the design supply", [](In& in) { in.t1_2r = 151, in.t1_4r = 200; }, line(507)},
        {"lower cut-off at the upper", [](In& in) { in.t1_2r = 100, in.t1_4r = 100; }, line(508)},
        {"source short by more than half", [](In& in) { in.sourceCapacity = 40; }, line(509)},
        {"hot water at the cold water", [](In& in) { in.tg_r = 5; }, line(510)},
        {"hot-water load over 0.7", [](In& in) { in.q_gv = 71; }, line(511)},
        {"hot-water load 0.7", [](In& in) { in.q_gv = 70; }, ""},
        {"no heating load", [](In& in) { in.q_r = 0; }, line(511) + line(512)},
        {"no hot-water load", [](In& in) { in.q_gv = 0; }, line(513)},
        {"negative heating load", [](In& in) { in.q_r = -10; }, line(509) + line(512)},
    };
    runTable<In>(cases, &CheckRaisedInput, raisedInput());
}

// The hot-water load has a much wider bound than in the raised schedule: 401 against 100 is
// refused as over 4. The switching return is judged only under DrawScheme::Switching, so a t2_gv
// of 0 passes with the supply draw and gives 527 once the scheme is switched. The cases around
// 44.87 and 46.82 bracket the minimum to within 0.01 on both sides of the cut-off rule.
TEST(ScheduleChecks, CorrectedRefusesEachFieldWithItsLine) {
    using In = CorrectedScheduleInput;
    // 527's lowest switching return, by hand from 150/70/95, 18 °C, −26 … 8 °C:
    // u₀ = 55/25 = 2.2, δτ = 80, Δt = 64.5, c₀ = 80·2.7/3.2 = 67.5, D = 44,
    // Q₁ = 10/44 = 0.2272727; T1 = (64.5/Q₁^0.2 + 67.5 + 44)·Q₁ + 8 = 53.05595.
    // Cut-off 0: T2min = T1 − 80·Q₁ + 10 = 44.87413.
    // Cut-off 70 (above T1): T2min = 70 − 80·10/44 − 5 = 46.81818.
    const std::vector<CheckCase<In>> cases = {
        {"both outdoor ends 0", [](In& in) { in.tn_5 = 0, in.tn_1 = 0; }, line(514)},
        {"design indoor at the season's end", [](In& in) { in.tvn_r = 8, in.tvb_tr = 9; }, line(515)},
        {"required indoor equal to the season's end", [](In& in) { in.tvb_tr = 8; }, line(516)},
        {"required indoor over twice the design", [](In& in) { in.tvb_tr = 36.5; }, line(517)},
        {"supply equal to the mixed water", [](In& in) { in.t1_r = 95; }, line(518)},
        {"mixed water at the return", [](In& in) { in.t3_r = 70; }, line(519)},
        {"lower cut-off at the design supply", [](In& in) { in.t1_2r = 150; }, line(520)},
        {"lower cut-off at the upper", [](In& in) { in.t1_2r = 100, in.t1_4r = 100; }, line(521)},
        {"return cut-off at the design return", [](In& in) { in.t2_2r = 70; }, line(522)},
        {"source short by more than half", [](In& in) { in.sourceCapacity = 40; }, line(523)},
        {"hot water at the cold water", [](In& in) { in.tg_r = 5; }, line(524)},
        {"unstable supply pipe", [](In& in) { in.g1 = 1.6; }, line(525)},
        {"stability at its bound", [](In& in) { in.g1 = 1, in.g2 = 0; }, ""},
        {"stability past its bound", [](In& in) { in.g1 = 1.01, in.g2 = 0; }, line(525)},
        {"hot-water load over 4", [](In& in) { in.q_gv = 401; }, line(526)},
        {"switching return at its minimum",
         [](In& in) { in.drawScheme = DrawScheme::Switching, in.t2_gv = 44.87; }, line(527)},
        {"switching return above its minimum",
         [](In& in) { in.drawScheme = DrawScheme::Switching, in.t2_gv = 44.88; }, ""},
        {"switching return below the cut-off minimum",
         [](In& in) { in.drawScheme = DrawScheme::Switching, in.t1_2r = 70, in.t2_gv = 46.81; }, line(527)},
        {"switching return above the cut-off minimum",
         [](In& in) { in.drawScheme = DrawScheme::Switching, in.t1_2r = 70, in.t2_gv = 46.82; }, ""},
        {"switching return unused by the supply draw", [](In& in) { in.t2_gv = 0; }, ""},
        {"two faults in order",
         [](In& in) { in.drawScheme = DrawScheme::Switching, in.t2_gv = 0, in.q_gv = 0; },
         line(527) + line(529)},
        {"no heating load", [](In& in) { in.q_r = 0; }, line(526) + line(528)},
        {"no hot-water load", [](In& in) { in.q_gv = 0; }, line(529)},
    };
    // The switching scheme's own check depends on most fields: the base draws
    // from the supply, and the rows of 527 switch.
    auto base = correctedInput();
    // Under the switching scheme the case with t1_2r at 150 would raise the lowest return to 150 −
    // 18.18 − 5 = 126.8, above the 50 given, and add 527 to the 520 it is meant to show.
    base.drawScheme = DrawScheme::FromSupply;
    runTable<In>(cases, &CheckCorrectedInput, base);
}

// Pins the value itself, where the 527 cases only bracket it. The tolerance matches the five
// decimals worked out by hand. Raising the cut-off to 70 puts it above the plain supply of 53.06,
// which selects the second formula.
TEST(ScheduleChecks, MinimumSwitchingReturnMatchesTheHandValues) {
    auto in = correctedInput();
    EXPECT_NEAR(minimumSwitchingReturn(in), 44.87413, 5e-6);
    in.t1_2r = 70;
    EXPECT_NEAR(minimumSwitchingReturn(in), 46.81818, 5e-6);
}

TEST(ScheduleChecks, CheckLineAndTexts) {
    std::string text = "x";
    // The text already present must survive: messages are appended, and this is how several
    // refusals end up in one string.
    AddCheckMessage(514, text);
    EXPECT_EQ(text, "x" + line(514));
    EXPECT_EQ(scheduleCheckText(500), "Ошибки в наборе данных!");
    // Compares the texts character for character, so missing spaces and the Latin letter in 527
    // count. Tidying the wording on one side only breaks this test.
    for (const auto& [code, message] : kTexts) {
        EXPECT_EQ(scheduleCheckText(code), message) << code;
    }
    // The nearest codes outside 500 to 529 give an empty text instead of failing.
    EXPECT_EQ(scheduleCheckText(499), "");
    EXPECT_EQ(scheduleCheckText(530), "");
}

} // namespace
} // namespace pelta::consumers

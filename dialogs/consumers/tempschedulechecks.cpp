/*
 * Validates schedule inputs before a computation and collects readable messages. Each Check
 * function runs its conditions through check, which appends a numbered line for a failure, and
 * combines the answers into one result. The heating and corrected inputs share checkHeatingPart,
 * while the raised input has its own codes for similar conditions. Several conditions keep
 * divisors used by the computations away from zero.
 */
#include "dialogs/consumers/tempschedulechecks.h"

#include "dialogs/consumers/schedulelaw.h"
#include "platform/text/numtext.h"

#include <array>
#include <utility>

namespace pelta::consumers {

namespace {

// Codes 501 to 513 belong to the raised input, 514 to 523 to the shared part and 524 to 529 to the
// corrected input alone. The array size has to follow the number of entries: a size too large
// would leave entries with code 0 and no text.
constexpr std::array<std::pair<int, std::string_view>, 30> kCheckTexts{{
    {500, "Ошибки в наборе данных!"},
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
}};

// The ratio of the required to the design indoor temperature.
double indoorRatio(double tvb_tr, double tvn_r) {
    // A design temperature of 0 would divide by zero, so the required temperature itself then
    // stands in for the ratio.
    return tvn_r == 0 ? tvb_tr : tvb_tr / tvn_r;
}

// The part of the load the source cannot cover: 10 against 4 gives 0.6. A source larger than the
// load gives a negative value and so passes the limit of 0.5.
double shortage(double q_r, double sourceCapacity) {
    return (q_r - sourceCapacity) / q_r;
}

// A check that adds its line when `failed`; answers whether it passed.
bool check(bool failed, int code, std::string& text) {
    if (failed) {
        AddCheckMessage(code, text);
    }
    return !failed;
}

// Codes 514 … 523, shared by the heating and the corrected inputs; the
// corrected kind refuses a supply equal to the return or the mixed water.
template <class Input> bool checkHeatingPart(const Input& in, bool supplyMayEqual, std::string& text) {
    // The &= operator does not short-circuit, so the remaining checks still run after a failure
    // and the user sees all the messages at once.
    bool ok = true;
    ok &= check(in.tn_5 == 0 && in.tn_1 == 0, 514, text);
    ok &= check(in.tvn_r <= in.tn_1, 515, text);
    // An indoor temperature equal to an outdoor one of the range leaves no load to divide by.
    ok &= check(in.tvb_tr <= in.tn_1, 516, text);
    // Fails above twice the design temperature: with a design value of 20, 40 passes and 41 does
    // not.
    ok &= check(indoorRatio(in.tvb_tr, in.tvn_r) > 2.0, 517, text);
    // Code 519 demands t3_r above t2_r, so the equality that can really get through for the
    // heating input is t1_r == t3_r, a supply without mixing.
    const bool supplyLow = supplyMayEqual ? (in.t1_r < in.t2_r || in.t1_r < in.t3_r)
                                          : (in.t1_r <= in.t2_r || in.t1_r <= in.t3_r);
    ok &= check(supplyLow, 518, text);
    // For the corrected input, t3_r - t2_r is also the divisor of the mixing ratio in
    // minimumSwitchingReturn.
    ok &= check(in.t3_r <= in.t2_r, 519, text);
    ok &= check(in.t1_2r >= in.t1_r, 520, text);
    ok &= check(in.t1_2r >= in.t1_4r, 521, text);
    ok &= check(in.t2_2r >= in.t2_r, 522, text);
    ok &= check(shortage(in.q_r, in.sourceCapacity) > 0.5, 523, text);
    return ok;
}

} // namespace

std::string_view scheduleCheckText(int code) {
    // The views point at string literals, so the returned text stays valid for the whole run. An
    // unknown code gives an empty view.
    for (const auto& [number, message] : kCheckTexts) {
        if (number == code) {
            return message;
        }
    }
    return {};
}

void AddCheckMessage(int code, std::string& text) {
    // Appends to what is already there, so one string can gather the lines of several checks. A
    // code without a text still gets its numbered line.
    text += text::formatC("Код ошибки %d ", code);
    text += scheduleCheckText(code);
    text += "\n";
}

bool CheckHeatingInput(const HeatingScheduleInput& input, std::string& text) {
    return checkHeatingPart(input, true, text);
}

bool CheckRaisedInput(const RaisedScheduleInput& in, std::string& text) {
    bool ok = true;
    ok &= check(in.tn_5 == 0 && in.tn_1 == 0, 501, text);
    // Together with 503 this keeps both indoor temperatures above the warmest outdoor row, so the
    // needed load stays positive where tn_5 does not exceed tn_1.
    ok &= check(in.tvn_r <= in.tn_1, 502, text);
    ok &= check(in.tvb_tr <= in.tn_1, 503, text);
    ok &= check(indoorRatio(in.tvb_tr, in.tvn_r) > 2.0, 504, text);
    ok &= check(in.t1_r <= in.t2_r || in.t1_r <= in.t3_r, 505, text);
    // RaisedRows divides by t3_r - t2_r for its mixing ratio, even when uf replaces the result.
    ok &= check(in.t3_r <= in.t2_r, 506, text);
    ok &= check(in.t1_2r >= in.t1_r, 507, text);
    ok &= check(in.t1_2r >= in.t1_4r, 508, text);
    ok &= check(shortage(in.q_r, in.sourceCapacity) > 0.5, 509, text);
    // The break-point drop in RaisedRows divides by tg_r - tx_r, which has to be positive.
    ok &= check(in.tg_r <= in.tx_r, 510, text);
    // Much stricter than the 4.0 of the corrected input: a hot-water load of 8 against a heating
    // load of 10 fails here and passes there.
    ok &= check(in.q_gv / in.q_r > 0.7, 511, text);
    ok &= check(in.q_r <= 0, 512, text);
    ok &= check(in.q_gv <= 0, 513, text);
    return ok;
}

bool CheckCorrectedInput(const CorrectedScheduleInput& in, std::string& text) {
    // The shared checks come first, so their messages precede those of the corrected input.
    bool ok = checkHeatingPart(in, false, text);
    ok &= check(in.tg_r <= in.tx_r, 524, text);
    // The limit grows with g2: at g2 = 0.4 it is 1.78, and a g1 equal to it still passes.
    ok &= check(in.g1 > 1 + 1.95 * in.g2, 525, text);
    ok &= check(in.q_gv / in.q_r > 4.0, 526, text);
    // The minimum is computed only for the switching scheme. Equal t3_r and t2_r, reported as 519,
    // can make it NaN; the comparison is then false and adds no 527, but the input has already
    // failed.
    ok &= check(in.drawScheme == DrawScheme::Switching && in.t2_gv <= minimumSwitchingReturn(in), 527, text);
    ok &= check(in.q_r <= 0, 528, text);
    ok &= check(in.q_gv <= 0, 529, text);
    return ok;
}

// Repeats the radiator constants from the design temperatures and evaluates the plain schedule at
// the end of the season, its mildest point. The result is the return there, shifted by a margin
// that depends on whether the lower supply cut-off is in force.
double minimumSwitchingReturn(const CorrectedScheduleInput& in) {
    const double u0 = (in.t1_r - in.t3_r) / (in.t3_r - in.t2_r);
    const double supplyDrop = in.t1_r - in.t2_r;
    const double meanExcess = (in.t3_r + in.t2_r) / 2 - in.tvn_r;
    const double c0 = supplyDrop * (u0 + 0.5) / (u0 + 1);
    const double designSpan = in.tvn_r - in.tn_5;
    // With 18 required and designed indoors, 8 at the end of the season and -26 as the design
    // outdoor temperature, this is 10 / 44, about 0.227.
    const double endLoad = (in.tvb_tr - in.tn_1) / designSpan;
    const double endSupply = supplyForLoad(endLoad, meanExcess, c0, designSpan, in.tn_1);
    // With design temperatures 150, 70 and 95 and the load above, the supply is about 53. A lower
    // cut-off of 70 applies and gives 70 - 18.2 - 5, about 46.8; a cut-off of 50 does not, and the
    // result is 53.1 - 18.2 + 10, about 44.9.
    if (endSupply < in.t1_2r) {
        return in.t1_2r - supplyDrop * endLoad - 5.0;
    }
    return endSupply - supplyDrop * endLoad + 10.0;
}

} // namespace pelta::consumers

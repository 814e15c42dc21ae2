/*
 * Checks one consumer's heads, flows and loads, works out the head left for its devices and hands
 * the sizing to a stage routine. Some checks only log a message and let the work go on, others
 * refuse the consumer. The order matters: the connection type and the head losses are settled
 * first, then a back-pressure orifice may raise the return head, and only the head remaining after
 * that is compared with the losses. The record is filled along the way, so after a refusal it can
 * be half written.
 */
#include "engine/calc/sizing/throttlingsizing.h"

#include "engine/calc/sizing/throttlingformulas.h"
#include "engine/lookups/lookuprecords.h"
#include "platform/text/utf8.h"

namespace pelta::engine {

namespace {

constexpr const char* kNotPerformed = "Расчет дроссельных органов не выполняется.";
constexpr std::size_t kStageKodChars = 3;
constexpr std::size_t kStageUzelChars = 10;

// The first character of a scheme picks the row, and its third character is compared with the
// threshold to choose between the two labels.
struct SchemeLabel {
    char first;
    const char* above;
    const char* otherwise;
    char threshold; // 0: the same label either way
};
constexpr SchemeLabel kSchemeLabels[] = {
    {'1', "Нез.СО", "Зав.СО", '4'},
    {'2', "Вентиляция", "Вентиляция", 0},
    {'3', "Пар.НСО", "Пар.ЗСО", '8'},
    {'4', "Смеш.НСО", "Смеш.ЗСО", '8'},
    {'5', "Посл.НСО", "Посл.ЗСО", '8'},
    {'6', "ОткрПодача.НСО", "ОткрПодача.ЗСО", '8'},
    {'7', "ОткрОбрат.НСО", "ОткрОбрат.ЗСО", '8'},
};

enum class ConnectionType { Elevator, Independent, Dependent };

// Only the first character is read, so "42" gives '4'. An empty text or a character outside '1' to
// '6' counts as '1'.
char stageFlag(std::string_view a13) {
    return !a13.empty() && a13.front() >= '1' && a13.front() <= '6' ? a13.front() : '1';
}

// Supply temperature of the boiling check; nullopt skips it.
std::optional<double> boilingCheckTemperature(const ThrottlingConsumer& c,
                                              const lookups::DesignTempsRecord& t) {
    // Any open draw-off load rules out the two plain heating temperatures. The open loads are then
    // tried in a fixed order, so with several set the first one decides.
    const bool openDrawOff = c.gvpr != 0.0 || c.gvsm != 0.0 || c.gvps != 0.0 || c.gvpw != 0.0;
    if (c.otoplz != 0.0 && !openDrawOff)
        return t.Tr_co_1_zco;
    if (c.otopln != 0.0 && c.otoplz == 0.0 && !openDrawOff)
        return t.Tr_to_1_nco;
    if (c.gvpr != 0.0)
        return t.Tr_co_1_zco_pr;
    if (c.gvsm != 0.0)
        return t.Tr_co_1_zco_sm;
    if (c.gvps != 0.0)
        return t.Tr_co_1_zco_ps;
    if (c.gvpw != 0.0)
        return t.Tr_co_1_zco_pw;
    return std::nullopt;
}

// The second text is a format that must hold exactly one %s, filled with the "not performed"
// sentence. The caller still has to return Refused itself.
void refuseWith(ThrottlingMessages& m, const char* first, const char* second) {
    m.line(first);
    m.say(second, kNotPerformed);
}

} // namespace

OpenDrawOffFlows openDrawOffFlows(const ThrottlingConsumer& c, const ThrottlingPtOut& ptOut) {
    // Each load that is set gets the whole of a11, not a share. With a11 = 5 and both gvpr and
    // gvsm set the result is {5, 5, 0, 0}, which the check for mixed hot-water loads later
    // refuses.
    const auto flow = [&](double load) { return load != 0.0 ? ptOut.a11 : 0.0; };
    return {flow(c.gvpr), flow(c.gvsm), flow(c.gvps), flow(c.gvpw)};
}

std::string cxemaLabel(std::string_view cxema) {
    if (cxema.empty())
        return std::string(cxema);
    for (const SchemeLabel& label : kSchemeLabels) {
        if (cxema.front() != label.first)
            continue;
        // Signed comparison: bytes of non-ASCII letters count as below the threshold.
        const signed char third = cxema.size() > 2 ? static_cast<signed char>(cxema[2]) : 0;
        // For "1-5" the third character '5' is above '4' and gives "Нез.СО"; "1-3" gives "Зав.СО".
        // A scheme shorter than three characters compares as 0 and takes the second label.
        return label.threshold != 0 && third > label.threshold ? label.above : label.otherwise;
    }
    return std::string(cxema);
}

SizingOutcome sizeConsumerThrottling(const ThrottlingConsumer& c, const OpenDrawOffFlows& open,
                                     const ThrottlingSurroundings& around, const ThrottlingPtOut& pt,
                                     ThrottlingDrOutRow& record, MessageLog& log, CharacteristicLog& errors) {
    ThrottlingMessages m(log, errors, c.kod, c.uzel);
    const double drawOff = open.gpr + open.gsm + open.gps + open.gpw;
    if (drawOff + pt.a13 + pt.a12 + pt.a5 + pt.a4 == 0.0)
        return SizingOutcome::Refused;
    // The height from the building table wins; the consumer's own h serves only when no building
    // was found.
    const double height = around.buildingHeight.value_or(c.h);

    if ((pt.a13 != 0.0 || pt.a12 != 0.0) && c.a12 < height) {
        m.line("\n Заданный расчетный напор на входе водоразборных приборов");
        m.line(" у потребителя [%-*s %-*s] меньше высоты здания");
    }
    if (pt.a13 > 0.0) {
        const double closedFlows = pt.a6 + pt.a5 + pt.a4;
        // At most one of the two messages appears. With closed flows of 10, a13 = 12 gives the
        // first, while a13 = 8 with a14 = 3 gives the second because 11 exceeds 10.
        if (pt.a13 > closedFlows) {
            m.line("\n У потребителя [%-*s %-*s] расход на ГВС превышает");
            m.line(" суммарный расход в закрытых теплопотребляющих системах");
        } else if (pt.a14 + pt.a13 > closedFlows) {
            m.line("\n У потребителя [%-*s %-*s] суммарный расход на ГВС и рециркуляцию превышает");
            m.line(" суммарный расход в закрытых теплопотребляющих системах");
        }
        if (pt.a14 > 0.0 && c.a12 - c.a11 < pt.a22) {
            m.line("\n У потребителя [%-*s %-*s] полученный напор на входе водоразборных ");
            m.line(" приборов превышает заданный");
        }
    }

    // Zero is what a device that is not sized shows in the record, so the array is cleared before
    // any value is set.
    record.b.fill(0.0);
    record.nomer = static_cast<short>(c.nomer);
    SubstationParams params;
    const bool hasElevator = around.elevatorNumberOnRecord.has_value();
    params.elevatorMark = hasElevator ? "Э" : " ";
    params.elevatorNumber = around.elevatorNumberOnRecord.value_or(0.0);
    // Without an elevator row the consumer's uf is dropped, so it cannot reach the stage routines
    // through params.
    params.uf = hasElevator ? c.uf : 0.0;
    params.a7 = c.a7, params.a8 = c.a8, params.a9 = c.a9, params.a10 = c.a10, params.a11 = c.a11;
    params.a12 = c.a12, params.a13 = c.a13, params.a14 = c.a14, params.a15 = c.a15, params.a17 = c.a17;
    params.a18 = c.a18, params.a19 = c.a19;
    // With a gvpw load a22 is zeroed here, which makes the later subtraction of params.a22 from
    // the available head have no effect for that load.
    params.a22 = c.gvpw != 0.0 ? 0.0 : c.a22;
    params.a23 = c.a23, params.a24 = c.a24, params.a25 = c.a25;
    record.b[42] = c.a24 * (pt.a5 != 0.0 ? c.otopln : c.otoplz);
    record.b[43] = c.a25 * c.ventil;
    record.b[4] = pt.a21;
    record.b[5] = pt.a22;
    record.b[6] = pt.a21 - pt.a22;
    record.b[10] = params.elevatorNumber;
    record.cxema = cxemaLabel(c.cxema);
    record.otoplz = c.otoplz, record.otopln = c.otopln, record.ventil = c.ventil, record.kondiz = c.kondiz;
    record.gvop = c.gvop, record.gvoo = c.gvoo, record.gvpr = c.gvpr, record.gvsm = c.gvsm;
    record.gvps = c.gvps, record.gvpw = c.gvpw;
    // A return head above the supply head ends the sizing without a message. Equal heads pass here
    // and are dealt with by the check of the available head.
    if (pt.a21 - pt.a22 < 0.0)
        return SizingOutcome::Refused;

    const char flag = stageFlag(c.a13);
    if (around.designTemps != nullptr) {
        const std::optional<double> t = boilingCheckTemperature(c, *around.designTemps);
        // This is a warning only: sizing goes on, and flag '4' is exempt from it.
        if (t && 10.0 * saturationHead(*t) > pt.a21 && flag != '4') {
            m.line("\n Напор в подающем трубопроводе потребителя [%-*s %-*s]");
            m.say(" может не обеспечивать невскипание воды при расчетная температуре сетевой воды %.0f°C",
                  *t);
        }
    }
    // After this check at most one of a4 and a5 is nonzero, which lets the code below work with a
    // single heating flow.
    if (pt.a4 != 0.0 && pt.a5 != 0.0) {
        refuseWith(m, "\n Для потребителя [%-*s %-*s] заданы обе нагрузки",
                   " на отопление, что недопустимо.%s");
        return SizingOutcome::Refused;
    }
    if (flag == '4' || flag == '5') {
        // The a12 flow is tested first, so a consumer lacking both flows is told only about the
        // hot-water load.
        const char* missing = pt.a12 == 0.0 ? "\n У потребителя [%-*s %-*s] не задана нагрузка ГВС при"
                              : pt.a14 == 0.0
                                  ? "\n У потребителя [%-*s %-*s] не задана циркуляционная нагрузка при"
                                  : nullptr;
        if (missing != nullptr) {
            m.line(missing);
            m.line(" четырехтрубной системе присоединения(признак ступени равен 4 или 5)");
            return SizingOutcome::Refused;
        }
    }

    // A consumer without heating flow keeps the type its elevator row gives.
    double heatingFlow = pt.a4;
    ConnectionType type = hasElevator ? ConnectionType::Elevator : ConnectionType::Dependent;
    // A flow in a5 makes the connection independent even when the consumer has an elevator row.
    if (pt.a5 != 0.0) {
        heatingFlow = pt.a5;
        type = ConnectionType::Independent;
    }
    const double otnFs = c.otn_fs == 0.0 ? 1.0 : c.otn_fs;
    // The limit on the return head is 100 for an independent connection and 60 for the others.
    // Exceeding it is only reported.
    if (heatingFlow != 0.0 && ((type == ConnectionType::Independent && pt.a22 > 100.0) ||
                               (type != ConnectionType::Independent && pt.a22 > 60.0))) {
        m.line("\n Напор в обратном трубопроводе потребителя [%-*s %-*s]");
        m.line(" превышает допустимое значение по условиям прочности");
        m.line(" нагревательных приборов систем отопления.");
    }
    LoadFlags flags;
    double dHh = 0.0;
    if (heatingFlow != 0.0) {
        if (c.a7 == 0.0) {
            m.line("\n Не заданы потери напора в отопительной системе или отопительном");
            m.line(" подогревателе потребителя [%-*s %-*s]. Расчет не выдолняется");
            return SizingOutcome::Refused;
        }
        if (type == ConnectionType::Independent) {
            flags.heating = HeatingMode::Independent;
            dHh = c.a7;
        } else if (type == ConnectionType::Elevator) {
            if (params.uf == 0.0) {
                m.line("\n Не задан коэффициент смешения элеватора потребителя [%-*s %-*s]");
                return SizingOutcome::Refused;
            }
            flags.heating = HeatingMode::Elevator;
            // The loss grows with the square of uf + 1: with uf = 2.2 and a7 = 1 it is 1.4 * 3.2 *
            // 3.2 = 14.336.
            dHh = 1.4 * (params.uf + 1.0) * (params.uf + 1.0) * c.a7;
        } else {
            flags.heating = HeatingMode::Dependent;
            dHh = c.a7;
        }
    }
    // Reached only when the heating flow is zero, since a nonzero flow without a7 was refused
    // above. It warns of a load on record that has no head loss.
    if (c.a7 == 0.0 && c.otoplz + c.otopln > 0.0)
        m.line("\n Не заданы расчетные потери напора в отопительной системе для [%-*s %-*s] ");
    if (c.a8 == 0.0 && c.ventil > 0.0)
        m.line("\n Не заданы расчетные потери напора в КУ для [%-*s %-*s] ");

    double dHv = 0.0, dHw = 0.0;
    flags.ventilation = pt.a6 != 0.0;
    if (flags.ventilation)
        dHv = c.a8;
    flags.gvpr = open.gpr != 0.0;
    flags.gvsm = open.gsm != 0.0;
    flags.gvpsOrGvpw = open.gps != 0.0 || open.gpw != 0.0;
    if (flags.gvpr || flags.gvsm || flags.gvpsOrGvpw)
        dHw = c.a23;
    flags.a12 = pt.a12 != 0.0;
    flags.a13 = pt.a13 != 0.0;
    // This would replace the a23 loss set for an open draw-off, but a consumer with both kinds is
    // refused by the count that follows.
    if (flags.a12 || flags.a13)
        dHw = c.a10;
    // Since gvps and gvpw share one flag, having both counts as a single kind of load and is not
    // refused here.
    if (int(flags.gvpr) + int(flags.gvsm) + int(flags.gvpsOrGvpw) + int(flags.a12) + int(flags.a13) > 1) {
        refuseWith(m, "\n Для потребителя [%-*s %-*s] задано несколько разнородных ",
                   " нагрузок на ГВ, что недопустимо.%s");
        return SizingOutcome::Refused;
    }
    if (pt.a21 - height <= 0.0 && type != ConnectionType::Independent) {
        m.line("\n Напор в подающем трубопроводе потребителя [%-*s %-*s] меньше высоты здания.");
        m.line(" Нормальная работа возможна при независимом присоединении или подкачке.");
    }

    const double returnNeeded = height + 5.0;
    double returnHead = pt.a22;
    double available = pt.a21 - pt.a22;
    // A back-pressure orifice lifts a return head that lies below the building height plus 5. With
    // height 20, a22 = 18 and a21 = 60 the orifice takes up 7, the return head becomes 25 and 35
    // remains available. Independent connections and flags '5' and '6' get none.
    if (pt.a22 < returnNeeded && type != ConnectionType::Independent && flag >= '1' && flag <= '4') {
        record.b[19] = returnNeeded - pt.a22;
        // The needed head passes 60 once the height is above 55. The excess head just stored is
        // cleared again before the refusal.
        if (returnNeeded > 60.0) {
            record.b[19] = 0.0;
            m.line("\n Установка подпорной диафрагмы на потребителе [%-*s %-*s]");
            m.line(" приводит к повышению напора на обратном трубопроводе ");
            m.say(" выше допустимого значения по СНИП.%s", kNotPerformed);
            return SizingOutcome::Refused;
        }
        returnHead = returnNeeded;
        available = pt.a21 - returnNeeded;
        const double flow = drawOff + pt.a14 + heatingFlow + pt.a6;
        // When no diameter can be computed the record gets 0, and the sizing continues with the
        // raised return head.
        record.b[18] = orificeDiameter(flow, record.b[19]).value_or(0.0);
        record.b[20] = flow;
    }
    // A gvsm load costs a22, a gvps load costs a22 and a23, and a gvpw load costs a23 alone
    // because params.a22 is 0 for it.
    if (flags.gvsm || flags.gvpsOrGvpw)
        available -= params.a22;
    if (flags.gvpsOrGvpw)
        available -= params.a23;
    // Losses of absent loads are 0, so an available head of 0 or less always enters this branch
    // and is refused inside it. A positive head that is merely too small, such as 10 against a
    // loss of 14.3, is reported and sized all the same.
    if (!(available > dHh && available > dHv && available > dHw)) {
        m.line("\n Располагаемый напор потребителя [%-*s %-*s]");
        if (available <= 0.0) {
            m.line(" недостаточен для компенсации потерь в первой ступени подогревателя ГВС.");
            m.say("\n %s", kNotPerformed);
            return SizingOutcome::Refused;
        }
        m.line(" недостаточен для обеспечения расчетного расхода.");
    }

    StageInputs in;
    in.params = params;
    in.hav = available;
    in.h1 = pt.a21;
    // The stage routines get the return head after any back-pressure orifice, matching the
    // available head in hav.
    in.h2 = returnHead;
    in.gh = heatingFlow;
    in.otnFs = otnFs;
    in.gv = pt.a6;
    in.gpr = open.gpr, in.gsm = open.gsm, in.gps = open.gps, in.gpw = open.gpw;
    in.g12 = pt.a12, in.g13 = pt.a13, in.gc = pt.a14;
    in.flags = flags;
    in.dHh = dHh, in.dHv = dHv, in.dHw = dHw;
    in.kod = text::cutChars(c.kod, kStageKodChars);
    in.uzel = text::cutChars(c.uzel, kStageUzelChars);
    // A second message object is needed because the stage texts show the shortened kod and uzel,
    // while the checks above show the full ones. Both write to the same log.
    ThrottlingMessages stageMessages(log, errors, in.kod, in.uzel);
    switch (flag) {
    case '2':
        sizeStageTwo(in, record, stageMessages);
        break;
    case '3':
        sizeStageThree(in, record, stageMessages);
        break;
    case '4':
        sizeStageFour(in, record, stageMessages);
        break;
    case '5':
        sizeStageFive(in, record, stageMessages);
        break;
    case '6':
        sizeStageOne(in, record, stageMessages, StageOneVariant::Six);
        break;
    // Only flag '1' arrives here, as stageFlag yields nothing outside '1' to '6'. Flags '1' and
    // '6' share one routine and differ by the variant.
    default:
        sizeStageOne(in, record, stageMessages, StageOneVariant::One);
        break;
    }
    record.b3 = c.name_building;
    record.balans = c.otv;
    return SizingOutcome::Sized;
}

} // namespace pelta::engine

// The five stage routines of the throttling sizing.

#include "engine/calc/sizing/throttlingformulas.h"
#include "engine/calc/sizing/throttlingsizing.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace pelta::engine {

namespace {

// The two %-*s pairs hold the consumer's place and are handed on unfilled to messages.line, so a
// new text needs the same bracketed pair in the same form. Longer messages are cut into pieces
// that are said one after another; only the piece that opens the sentence names the consumer.
constexpr const char* kHeadNotProvided =
    "\n Для потребителя [%-*s %-*s] не обеспечено заданное значение напора";
constexpr const char* kDrawOffInlet = " на входе водоразборных приборов.";
constexpr const char* kDhwSupplyNotSized =
    "\n\t Расчет ограничительной диафрагмы на входе подающего трубопровода ГВС не выполняется.";
constexpr const char* kDhwSupplyLocation = "\n В потребителе [%-*s %-*s] на входе подающ. ГВС";
constexpr const char* kDhwSupplyPipeLocation = "\n В потребителе [%-*s %-*s] на входе подающего трубопровода";
// Count texts must contain %ld and %4.2f spelled exactly like this, because countMessage searches
// for those characters and does not run the text through printf. A different precision, such as
// %.1f, would reach the message line unreplaced.
constexpr const char* kDhwSupplyPipeCount = " ГВС необходимо установить %ld диафрагмы диаметром %4.2f мм.";
constexpr const char* kPlainCount = " необходимо установить %ld диафрагмы диаметром %4.2f мм.";
constexpr const char* kCirculationLocation = "\n В потребителе [%-*s %-*s] в циркул. сети ГВС";
constexpr const char* kParallelHeaterLocation =
    "\n В потребителе [%-*s %-*s] на входе пар. включ.подогр. ГВС ";
constexpr const char* kSecondStageLocation = "\n В потребителе [%-*s %-*s] на входе второй ступени";
constexpr const char* kSecondStageMiddle = " подогревателя ГВС необходимо установить последовательно ";
constexpr const char* kSecondStageCount = " %ld диафрагмы диаметром %4.2f мм.";
// This text and the street facade text must begin with the one-byte line feed: heatingOrifices may
// step one char past it, and without it the first letter, two bytes in UTF-8, would be cut in
// half.
constexpr const char* kHeatingLocation = "\n В системе отопления потребителя [%-*s %-*s] ";
constexpr const char* kStreetFacadeLocation = "\n В системе отопления уличн. фасада потребителя [%-*s %-*s] ";
constexpr const char* kCourtyardLocation = "\n В системе отопления дворов. фасада потребителя [%-*s %-*s] ";
constexpr const char* kHeatingInlet = " на входе системы отопления.";
constexpr const char* kHeatingNotSized =
    "\n\t Расчет ограничительной диафрагмы на входе системы отопления не выполняется.";
constexpr const char* kNozzleNotSized =
    "\n\t Расчет сопла и ограничительной диафрагмы на входе системы отопления не выполняется.";
constexpr const char* kNoHeatingForCirculation[] = {
    "\n Для потребителя [%-*s %-*s] не может быть рассчитана ",
    " подпорно циркул. диафрагма в сети ГВС, т.к. не задана нагрузка на отопление"};
// Tail of the refusal of stages 4 and 5 for loads other than hot water from the supply.
constexpr const char* kFourPipeOnly[] = {
    " нагрузки: ГВС из подающ. трубопровода и на компенсацию тепл. потерь в",
    " циркуляционном трубопроводе. Расчет дроссельн. диафрагм не производится"};
constexpr const char* kBackflowRisk[] = {
    "\n Для потребителя [%-*s %-*s] возможен переток воды из обратного",
    " трубопровода в водоразборные приборы, так как заданный напор",
    " на входе водоразборных приборов меньше напора в обратном",
    " трубопроводе теплового пункта. При этом расчет диафрагм",
    " для подающего и циркуляционного трубопроводов ГВС не выполняется."};

// Tells whether the flows gps and gpw are added to the heating flow gh when the elevator or
// heating orifices are sized. The match is byte for byte, so lower case, padding or a look-alike
// letter of another alphabet counts as no.
bool opensToReturn(const SubstationParams& params) {
    return params.a17 == "О";
}
// Head the elevator needs ahead of it for the heating system's loss a7 at mixing ratio uf: 1.4 *
// (1 + uf)^2 * a7. With uf = 2.2 and a7 = 1 m this is 1.4 * 10.24 = 14.34 m, so a small change of
// uf moves the result strongly.
double elevatorSystemLoss(const SubstationParams& params) {
    return 1.4 * (params.uf + 1.0) * (params.uf + 1.0) * params.a7;
}

// The count text with the count and the diameter filled in.
std::string countMessage(std::string_view text, long count, double diameter) {
    // Plain search and replace leaves the %-*s pairs, if there are some, for the later output
    // step. With count 3 and diameter 3 the text reads "3 диафрагмы диаметром 3.00 мм".
    std::string out(text);
    const std::size_t countAt = out.find("%ld");
    if (countAt != std::string::npos)
        out.replace(countAt, 3, std::to_string(count));
    // snprintf cuts a very long number at 63 characters, so an absurdly large diameter shortens
    // the text but cannot overrun the buffer.
    char number[64];
    std::snprintf(number, sizeof number, "%4.2f", diameter);
    const std::size_t diameterAt = out.find("%4.2f");
    if (diameterAt != std::string::npos)
        out.replace(diameterAt, 5, number);
    return out;
}

// Result of sizing one place where several equal orifices may stand in series. size describes a
// single orifice, count is how many are needed, and storedHead is the head they absorb together;
// count and storedHead stay 0 when the orifice could not be sized.
struct CountedOrifice {
    OrificeSize size;
    long count = 0;
    double storedHead = 0.0;
};

// Working helper of the stage routines: it sizes a device, words the messages and writes the
// result into the record's array b. A device takes three neighbouring slots, diameter, head and
// flow, starting at 12 for the head orifice, 21 and 24 for heating, 27 for ventilation, 30 for
// heaters, 33 and 36 for hot water, 39 for circulation. Later steps read heads back from b, for
// example b[13] or b[37], so the order of the steps in a stage is part of the calculation.
class StageSizer {
public:
    // The sizer keeps references to the inputs, the record and the messages, so they must outlive
    // it, and every store is visible in the record at once. noteSeveral adds the
    // operating-practice remark about more than one orifice; of the stage routines only stage one
    // asks for it.
    StageSizer(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages,
               bool noteSeveral)
        : in(in), p(in.params), b(record.b), messages(messages), noteSeveral(noteSeveral) {}

    // A device sized without count and without message.
    OrificeSize plain(double flow, double head, std::string_view device) {
        // a15 is the diameter limit given to the formula. A result that reached it comes back as
        // limited, which makes counted put several orifices in series.
        const OrificeSize size = sizeOrifice(flow, p.a15, head);
        if (!size.sized)
            messages.reportUnsized(device, "нет напора для гашения");
        return size;
    }

    // A device sized with the count rule: several orifices in series when limited.
    CountedOrifice counted(double flow, double head, std::initializer_list<const char*> location,
                           const char* countText, std::string_view device) {
        // An unsized orifice returns with count 0 and storedHead 0. Callers store the result
        // without testing it, so the flow still reaches the record, with a head of 0.
        CountedOrifice result;
        result.size = plain(flow, head, device);
        if (!result.size.sized)
            return result;
        // The sign of the head is dropped here for the count and the stored head; whether a head
        // that is not positive may come this far is decided by the calling stage.
        const double toAbsorb = std::fabs(head);
        // One orifice that stays within the diameter limit takes the whole head, so there is no
        // remainder to report and no message is written.
        if (!result.size.limited) {
            result.count = 1;
            result.storedHead = toAbsorb;
            return result;
        }
        // A limited orifice absorbs only size.head. If 25 m must go, one orifice takes 8 m and the
        // count comes out as 3, then 24 m are stored and the message reports a remainder of 1.00
        // m.
        result.count = orificeCount(toAbsorb, result.size.head);
        result.storedHead = static_cast<double>(result.count) * result.size.head;
        for (const char* text : location)
            say(text);
        // The message names the limit diameter a15, while callers store size.diameter in the
        // record.
        say(countMessage(countText, result.count, p.a15));
        messages.say("\n\t Остаток непогашенного напора равен %4.2f м.", toAbsorb - result.storedHead);
        if (noteSeveral && result.count > 1) {
            say("\n Из практики технической эксплуатации устанавливается не более одного дросселя");
            say(" диаметром 3 мм, который используется при расчете фактического режима.");
        }
        return result;
    }

    // Writes the three neighbouring slots of one device. Whatever the slots held before is
    // overwritten, so two devices that share a first index cannot both be kept.
    void store(int first, double diameter, double head, double flow) {
        b[first] = diameter;
        b[first + 1] = head;
        b[first + 2] = flow;
    }

    // A text with "[%-*s %-*s]" and no other conversion.
    void say(std::string_view text) { messages.line(text); }

    void refuse(std::initializer_list<const char*> texts) {
        for (const char* text : texts)
            say(text);
    }

    // Street and courtyard orifices of the heating system for `head`.
    void heatingOrifices(double flow, double head, bool streetOnNewLine, const char* countText,
                         bool storeOneHead) {
        // otnFs is the street facade's share of the flow. With a flow of 10 and otnFs = 0.6 the
        // street side gets 6 and the courtyard 4; a share of exactly 1 or 0 drops the other side
        // and leaves its slots untouched.
        const double street = flow * in.otnFs;
        double courtyardHead = head;
        if (street != 0.0) {
            // With a share of exactly 1 there is no facade split, so the message speaks of the
            // heating system as a whole.
            const char* location = in.otnFs == 1.0 ? kHeatingLocation : kStreetFacadeLocation;
            // The caller that passes false starts its count text with a line feed instead, so the
            // break falls after the location and not before it.
            if (!streetOnNewLine)
                location += 1; // the same text without its leading line feed
            const CountedOrifice o = counted(street, head, {location}, countText, "диафрагма отопления");
            // storeOneHead chooses between the head of a single orifice and the head of the whole
            // series. The two differ when the orifice was limited: three orifices of 8 m store 8
            // or 24.
            store(21, o.size.diameter, storeOneHead ? o.size.head : o.storedHead, street);
            // Once the street orifice has hit the diameter limit, the courtyard orifice is sized
            // for the head of one street orifice and no longer for the full `head`.
            if (o.size.limited)
                courtyardHead = o.size.head;
        }
        const double courtyard = (1.0 - in.otnFs) * flow;
        if (courtyard != 0.0) {
            const CountedOrifice o = counted(courtyard, courtyardHead, {kCourtyardLocation}, countText,
                                             "диафрагма дворового фасада");
            store(24, o.size.diameter, storeOneHead ? o.size.head : o.storedHead, courtyard);
        }
    }

    // Orifices of the parallel heater (gvpr) and of the second heater stage
    // (gvsm) for the head left to them.
    void heaterOrifices(double head, const char* parallelCount) {
        // Both heater kinds use slots 30 to 32. If both flags are set, the second stage is stored
        // last and its values remain, although the messages of both are written.
        if (in.flags.gvpr) {
            if (head > 0.0) {
                const CountedOrifice o = counted(in.gpr, head, {kParallelHeaterLocation}, parallelCount,
                                                 "диафрагма подогревателя ГВС");
                store(30, o.size.diameter, o.storedHead, in.gpr);
            } else {
                refuse({kHeadNotProvided, " на входе пар. включ.подогр. ГВС.",
                        "\n\t Расчет ограничительной диафрагмы на входе пар. включ.подогр. ГВС не "
                        "выполняется."});
            }
        }
        if (in.flags.gvsm) {
            if (head > 0.0) {
                const CountedOrifice o = counted(in.gsm, head, {kSecondStageLocation, kSecondStageMiddle},
                                                 kSecondStageCount, "диафрагма второй ступени ГВС");
                store(30, o.size.diameter, o.storedHead, in.gsm);
            } else {
                refuse({kHeadNotProvided, " на входе второй ступени подогревателя ГВС.",
                        "\n\t Расчет ограничительной диафрагмы на входе второй ступени подогр. ГВС не "
                        "выполняется."});
            }
        }
    }

    // Elevator nozzle for `flow` and nozzle head; b7, b8, b9, b11.
    ElevatorSize elevator(double flow, double nozzleHead) {
        // A failed sizing leaves slots 7, 8, 9 and 11 as they were. Callers must look at e.sized
        // before they use the nozzle head to work out what is left to absorb.
        const ElevatorSize e = sizeElevator(flow, p.a14, p.uf, p.a7, nozzleHead);
        if (!e.sized) {
            messages.reportUnsized("сопло элеватора",
                                   "нет напора для гашения или потерь в системе отопления");
            return e;
        }
        b[7] = e.nozzleDiameter;
        b[11] = e.elevatorNumber;
        b[8] = e.nozzleHead;
        b[9] = flow;
        // This is a warning only: the sized nozzle and elevator number stay in the record, and the
        // caller goes on with them.
        if (e.throatTooWide) {
            say("\n Для потребителя [%-*s %-*s] рассчитанный диаметр горловины");
            say(" элеватора превышает допустимый для элеватора N 7");
            say("\n\t Элеваторное смешение должно быть заменено на насосное смешение");
        }
        return e;
    }

    // Circulation orifice after the DHW supply orifice of stages 2 and 3.
    void circulationAfterSupply(const char* countText) {
        // Without a head orifice diameter in the record this term is 0, which also avoids a
        // division by zero.
        const double b12 = b[12];
        const double hh = b12 > 0.0 ? (in.gh + in.gv + in.gc) * 10000.0 / (b12 * b12 * b12 * b12) : 0.0;
        // Losses known at one flow are carried over to the circulation flow by the square of the
        // flow ratio. A supply orifice that takes 8 m at 10 t/h takes 8 * (2 / 10)^2 = 0.32 m at 2
        // t/h. What is left of hav after these losses and the fixed a11 is the head the
        // circulation orifice must absorb.
        const double v = in.hav - hh - b[34] * (in.gc / b[35]) * (in.gc / b[35]) -
                         (p.a10 * (in.gc / in.g12) * (in.gc / in.g12) + p.a11);
        if (v > 0.0) {
            const CountedOrifice o =
                counted(in.gc, v, {kCirculationLocation}, countText, "циркуляционная диафрагма");
            store(39, o.size.diameter, o.storedHead, in.gc);
        } else {
            // Nothing left to absorb is an acceptable outcome here: the text says that the
            // orifices upstream already limit the flow, and slots 39 to 41 are not written.
            refuse({"\n Для потребителя [%-*s %-*s] ограничение расхода",
                    " в циркуляционном режиме обеспечивается диафрагмой на входе в подающий ",
                    " трубопровод ГВС и / или головной диафрагмой"});
        }
    }

    const StageInputs& in;
    const SubstationParams& p;
    std::array<double, 44>& b;
    ThrottlingMessages& messages;
    bool noteSeveral;
};

bool hasHeating(HeatingMode mode) {
    return mode != HeatingMode::None;
}

} // namespace

// Sizes one orifice on the hot water supply for a consumer whose loads are g12 and circulation
// only. It either stores slots 33 to 35 or explains in a message why nothing was sized.
void sizeStageFour(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages) {
    StageSizer s(in, record, messages, false);
    // The loads are added up and tested once, which relies on none of them being negative; a
    // negative one could hide another.
    if (in.gh + in.gv + in.gpr + in.gsm + in.gps + in.gpw + in.g13 > 0.0) {
        s.refuse({"\n Для потребителя [%-*s %-*s] (признак ступени 4) возможны только тепловые",
                  kFourPipeOnly[0], kFourPipeOnly[1]});
        return;
    }
    // The design flow is the mean of the draw-off and circulation flows: 6 and 2 t/h give 4 t/h.
    const double flow = (in.g12 + in.gc) * 0.5;
    // The return head h2 does not enter here, unlike in stage five, which works on the difference
    // between supply and return.
    const double head = in.h1 - in.params.a10 - in.params.a11 - in.params.a7;
    if (head <= 0.0) {
        s.refuse({kHeadNotProvided, kDrawOffInlet, kDhwSupplyNotSized});
        return;
    }
    const CountedOrifice o =
        s.counted(flow, head, {kDhwSupplyLocation}, kPlainCount, "диафрагма подающего ГВС");
    s.store(33, o.size.diameter, o.storedHead, flow);
}

// Counterpart of stage four for the hot water return pipe: the same loads are admitted, but the
// orifice is sized for the circulation flow alone and stored in slots 39 to 41.
void sizeStageFive(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages) {
    StageSizer s(in, record, messages, false);
    if (in.gh + in.gv + in.gpr + in.gsm + in.gps + in.gpw + in.g13 > 0.0) {
        s.refuse({"\n Для потребителя [%-*s %-*s] (признак ступени 5) возможны только тепловые",
                  kFourPipeOnly[0], kFourPipeOnly[1]});
        return;
    }
    const double head = in.h1 - in.h2 - in.params.a10 - in.params.a11 - in.params.a7;
    if (head <= 0.0) {
        s.refuse(
            {kHeadNotProvided, " на выходе водоразборных приборов.",
             "\n\t Расчет подпорно-ограничительной диафрагмы на обратном трубопроводе ГВС не выполняется."});
        return;
    }
    const CountedOrifice o =
        s.counted(in.gc, head, {"\n В потребителе [%-*s %-*s] на обратном трубопроводе ГВС"}, kPlainCount,
                  "диафрагма обратного ГВС");
    s.store(39, o.size.diameter, o.storedHead, in.gc);
    // b[40] is the head just stored by the line above, so this test has to follow the store. With
    // 27 m absorbed and h2 = 55 m the sum is 82 m and the warning appears; the sized orifice stays
    // in the record.
    if (record.b[40] + in.h2 > 80.0)
        s.refuse({"\n Напор в обратном трубопр. потребителя [%-*s %-*s] после установки на",
                  " циркуляц. трубопроводе подпорно-ограничит. диафрагмы будет превышать",
                  " предельно-допутимый напор по условию механической прочности полотенцесушителей"});
}

// Sizes a head orifice at the substation inlet first and then the devices behind it, for elevator
// heating. The head orifice's head b[13] is subtracted for ventilation and hot water supply, so it
// has to be stored before those blocks run. When too little head is left for it, the whole job
// passes to stage one.
void sizeStageThree(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages) {
    StageSizer s(in, record, messages, false);
    const SubstationParams& p = in.params;
    auto& b = record.b;
    if (in.flags.a13) {
        if (in.gc > 0.0) {
            if (hasHeating(in.flags.heating)) {
                // The hot water loss a10 is rescaled from g13 to the circulation flow by the
                // square of the ratio, then the fixed a11 is added: a10 = 4, gc = 1, g13 = 2 and
                // a11 = 1 give 4 * 0.25 + 1 = 2 m. The division counts on g13 not being zero.
                const double ratio = in.gc / in.g13;
                const OrificeSize o =
                    s.plain(in.gh, p.a10 * ratio * ratio + p.a11, "подпорная циркуляционная диафрагма");
                s.store(36, o.diameter, o.head, in.gh);
            } else {
                s.refuse({kNoHeatingForCirculation[0], kNoHeatingForCirculation[1]});
            }
        }
        // Water drawn from the return starts at head h2; the draw-off from the supply further down
        // starts at h1.
        const double head = in.h2 - p.a12 - p.a10;
        if (head <= 0.0) {
            s.refuse({kHeadNotProvided, kDrawOffInlet, kDhwSupplyNotSized});
        } else {
            const CountedOrifice o =
                s.counted(in.g13, head, {kDhwSupplyLocation}, kPlainCount, "диафрагма подающего ГВС");
            s.store(33, o.size.diameter, o.storedHead, in.g13);
        }
    }
    if (in.flags.heating == HeatingMode::Elevator) {
        const double total = in.gpr + in.gsm + in.gps + in.gpw + in.g12 + in.gh + in.gv;
        // b[34] is the head of the hot water orifice, which the return draw-off block above may
        // just have stored; moving that block below would change this excess.
        const double excess = in.hav - elevatorSystemLoss(p) - b[34];
        // Under 2 m a head orifice is not worth installing. With hav = 20, an elevator need of
        // 14.34 and b[34] = 4 the excess is 1.66 m, so stage one takes over. Values already stored
        // above stay in the record unless stage one writes the same slots, and the return keeps
        // the blocks below from overwriting its results.
        if (excess < 2.0) {
            s.say("\n На входе теплового пункта потребителя [%-*s %-*s] установка ");
            s.say(" головной диафрагмы нецелесообразна из-за недостаточности");
            messages.say(" располагаемого напора ТП равного %4.2f м.", excess);
            s.say(" Расчет дроссельных органов выполняется одноступенчатым способом");
            sizeStageOne(in, record, messages, StageOneVariant::One);
            return;
        }
        const CountedOrifice head = s.counted(
            total, excess, {"\n На входе теплового пункта потребителя [%-*s %-*s] необходимо "},
            " установить последовательно %ld головных диафрагм диаметром %4.2f мм.", "головная диафрагма");
        s.store(12, head.size.diameter, head.storedHead, total);
        // The head orifice leaves the elevator its own need, from which the heater loss dHw is
        // taken. A large dHw or a small uf can push this below zero, and then the nozzle is
        // skipped while the remaining circuits are still sized.
        const double nozzleHead = elevatorSystemLoss(p) - in.dHw;
        if (nozzleHead < 0.0) {
            s.refuse({"\n Гасимый напор на сопле элеватора потребителя [%-*s %-*s] меньше нуля. ",
                      " Это возможно при заниженном значении установленного коэффициента",
                      " смешения элеватора или заниженных потерях напора в отопительной",
                      " системе или завышенных потерях напора в сети ГВС.",
                      " Расчет сопла элеватора не производится."});
        } else {
            const double flow = in.gh + (opensToReturn(p) ? in.gps + in.gpw : 0.0);
            s.elevator(flow, nozzleHead);
        }
    } else if (hasHeating(in.flags.heating)) {
        // This refusal concerns the heating connection only; ventilation, hot water and heaters
        // below are still sized.
        s.refuse({"\n Признак ступени 3 не используется при независимом и безэлеваторном",
                  " присоединении систем отопления. Потребитель [%-*s %-*s]"});
    }
    if (in.flags.ventilation) {
        const OrificeSize o = s.plain(in.gv, in.hav - b[13], "диафрагма вентиляции");
        s.store(27, o.diameter, o.head, in.gv);
    }
    if (in.flags.a12) {
        const double head = in.h1 - p.a12 - p.a10 - b[13];
        if (head <= 0.0) {
            s.refuse({kHeadNotProvided, kDrawOffInlet, kDhwSupplyNotSized});
        } else {
            const CountedOrifice o = s.counted(in.g12, head, {kDhwSupplyPipeLocation}, kDhwSupplyPipeCount,
                                               "диафрагма подающего ГВС");
            s.store(33, o.size.diameter, o.storedHead, in.g12);
            // Called inside this branch because the circulation head is worked out from the supply
            // orifice stored on the line before.
            if (in.gc > 0.0)
                s.circulationAfterSupply(" необходимо установить %ld диафрагм диаметром %4.2f мм.");
        }
    }
    // The heaters get the same head as the elevator nozzle, since the head orifice has already
    // taken the rest.
    const double heaterHead = elevatorSystemLoss(p) - in.dHw;
    if (in.flags.gvpr) {
        const CountedOrifice o =
            s.counted(in.gpr, heaterHead, {kParallelHeaterLocation},
                      " необходимо установить последовательно %ld диафрагмы диаметром %4.2f мм.",
                      "диафрагма подогревателя ГВС");
        s.store(30, o.size.diameter, o.storedHead, in.gpr);
    }
    if (in.flags.gvsm) {
        const CountedOrifice o = s.counted(in.gsm, heaterHead, {kSecondStageLocation, kSecondStageMiddle},
                                           kSecondStageCount, "диафрагма второй ступени ГВС");
        s.store(30, o.size.diameter, o.storedHead, in.gsm);
    }
}

// Sizes each circuit directly against the available head, without a head orifice at the inlet. It
// is also the fallback of stage three. Hot water comes first because the head b[37] of its
// circulation orifice is taken off the head for ventilation and heating further down.
void sizeStageOne(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages,
                  StageOneVariant variant) {
    StageSizer s(in, record, messages, true);
    const SubstationParams& p = in.params;
    auto& b = record.b;
    if (in.flags.a13 && in.gc > 0.0) {
        if (hasHeating(in.flags.heating)) {
            const OrificeSize o = s.plain(in.gc, p.a12 - p.a11 - in.h2, "подпорная циркуляционная диафрагма");
            s.store(39, o.diameter, o.head, in.gh);
        } else {
            s.refuse({kNoHeatingForCirculation[0], kNoHeatingForCirculation[1]});
        }
        const double head = p.a12 + p.a10 - in.h2;
        if (head > 0.0) {
            const CountedOrifice o = s.counted(in.gh + in.gv - in.g13 - in.gc, head, {kDhwSupplyLocation},
                                               kPlainCount, "диафрагма подающего ГВС");
            s.store(36, o.size.diameter, o.storedHead, in.g13 + in.gc);
        } else {
            s.refuse({kHeadNotProvided, kDrawOffInlet, kDhwSupplyNotSized});
        }
    } else if (in.flags.a13) {
        // This branch is reached only when gc is not above zero, so the flow is in effect the
        // draw-off from the return.
        const double head = in.h2 - p.a12 - p.a10;
        if (head > 0.0) {
            const CountedOrifice o =
                s.counted(in.g13 + in.gc, head, {kDhwSupplyLocation}, kPlainCount, "диафрагма подающего ГВС");
            s.store(33, o.size.diameter, o.storedHead, in.g13 + in.gc);
        } else {
            s.refuse({kHeadNotProvided, " на входе водоразборных приборов. ", kDhwSupplyNotSized});
        }
    }
    if (in.flags.a12) {
        // If the required head at the taps is below b[5], return water could enter them through
        // the circulation line, so neither the supply nor the circulation orifice is sized.
        // Without circulation the comparison does not apply.
        if (p.a12 < b[5] && in.gc > 0.0) {
            s.refuse(
                {kBackflowRisk[0], kBackflowRisk[1], kBackflowRisk[2], kBackflowRisk[3], kBackflowRisk[4]});
        } else {
            const double head = in.h1 - p.a12 - p.a10;
            if (head > 0.0) {
                const CountedOrifice o = s.counted(in.g12 + in.gc, head, {kDhwSupplyPipeLocation},
                                                   kDhwSupplyPipeCount, "диафрагма подающего ГВС");
                s.store(33, o.size.diameter, o.storedHead, in.g12 + in.gc);
            } else {
                s.refuse({"\n 3 Для потребителя [%-*s %-*s] не обеспечено заданное значение напора",
                          kDrawOffInlet, kDhwSupplyNotSized});
            }
            if (in.gc > 0.0) {
                // Head between the taps and the return after the circulation loss: a12 = 45, a11 =
                // 2 and h2 = 38 leave 5 m for the orifice. It is sized even if the supply orifice
                // just above was refused.
                const double circulationHead = p.a12 - p.a11 - in.h2;
                if (circulationHead > 0.0) {
                    const CountedOrifice o = s.counted(in.gc, circulationHead, {kCirculationLocation},
                                                       kPlainCount, "циркуляционная диафрагма");
                    s.store(39, o.size.diameter, o.storedHead, in.gc);
                } else {
                    s.refuse({kHeadNotProvided, " в циркул. сети ГВС.",
                              "\n\t Расчет ограничительной диафрагмы в циркул. сети ГВС не выполняется."});
                }
            }
        }
    }
    s.heaterOrifices(in.hav - in.dHw,
                     " необходимо установить последовательно %ld диафрагм диаметром %4.2f мм.");
    if (in.flags.ventilation) {
        // b[37] is the head stored with slot 36 by the return draw-off block, so that block must
        // come first.
        const double head = in.hav - in.dHv - b[37];
        if (head > 0.0) {
            const CountedOrifice o =
                s.counted(in.gv, head,
                          {"\n В потребителе [%-*s %-*s] для гашения избыточного напора",
                           " на входе системы вентиляции необходимо установить последовательно "},
                          " %ld диафрагмы диаметром %4.2f мм", "диафрагма вентиляции");
            s.store(27, o.size.diameter, o.storedHead, in.gv);
        } else {
            s.refuse({kHeadNotProvided, " на входе системы вентиляции. ",
                      "\n\t Расчет ограничительной диафрагмы на входе системы вентиляции не выполняется."});
        }
    }
    const double heatingFlow = in.gh + (opensToReturn(p) ? in.gps + in.gpw : 0.0);
    if (in.flags.heating == HeatingMode::Independent || in.flags.heating == HeatingMode::Dependent) {
        const double excess = in.hav - in.dHh - b[37];
        if (excess <= 0.0)
            s.refuse({kHeadNotProvided, kHeatingInlet, kHeatingNotSized});
        else
            s.heatingOrifices(heatingFlow, excess, true,
                              " необходимо установить последовательно %ld диафрагм диаметром %4.2f мм.",
                              false);
    } else if (in.flags.heating == HeatingMode::Elevator) {
        double excess = in.hav - b[37];
        // Elevator heating is the last thing this routine sizes, so returning here drops no other
        // circuit.
        if (excess <= 0.0) {
            s.refuse({kHeadNotProvided, kHeatingInlet, kNozzleNotSized});
            return;
        }
        // Variant Six splits a head above 40 m between an orifice ahead of the elevator and the
        // elevator itself; exactly 40 m is not split.
        const bool halved = variant == StageOneVariant::Six && excess > 40.0;
        if (halved)
            excess *= 0.5;
        // Compared after the halving, so a split head is judged by the half. With dHh = 5 m the
        // noise and vibration warning starts above 10 m.
        if (2.0 * in.dHh < excess)
            s.refuse({"\n Для потребителя [%-*s %-*s] элеватор работает",
                      " при повышенном напоре. Возможны вибрация и шум."});
        double nozzleHead = excess;
        if (halved) {
            // The nozzle gets what the orifice could not take. At 50 m each half is 25 m: an
            // orifice that absorbs all 25 leaves 25 for the nozzle, while one stopped at 18 by the
            // diameter limit leaves 50 - 18 = 32.
            const OrificeSize before = s.plain(heatingFlow, excess, "диафрагма перед элеватором");
            b[21] = before.diameter;
            nozzleHead = 2.0 * excess - before.head;
        }
        const ElevatorSize e = s.elevator(heatingFlow, nozzleHead);
        // Only a nozzle that was sized but held back by its limit leaves head over; that rest goes
        // to orifices in the heating system, or to the second heater stage when gvpsOrGvpw is set.
        if (e.sized && e.limited) {
            const double rest = excess - e.nozzleHead;
            if (!in.flags.gvpsOrGvpw) {
                s.heatingOrifices(heatingFlow, rest, false,
                                  "\n необходимо установить последовательно %ld диафрагм диаметром %4.2f мм.",
                                  true);
            } else {
                const CountedOrifice o =
                    s.counted(heatingFlow, rest, {kSecondStageLocation, kSecondStageMiddle},
                              kSecondStageCount, "диафрагма второй ступени ГВС");
                // Here the head of one orifice is stored even when several are needed in series;
                // the count appears only in the message.
                s.store(30, o.size.diameter, o.size.head, heatingFlow);
                if (o.size.limited)
                    b[12] = p.a15;
            }
        }
    }
}

// Two-step sizing: first each circuit's spare head is found, then a flow-weighted mean of them
// decides the head orifice, and last each circuit is sized for what that orifice leaves. The
// checks come before any store, so a refused consumer leaves the record untouched.
void sizeStageTwo(const StageInputs& in, ThrottlingDrOutRow& record, ThrottlingMessages& messages) {
    StageSizer s(in, record, messages, false);
    const SubstationParams& p = in.params;
    auto& b = record.b;
    // Refusals are collected and not returned at once, so one run reports the circuits that lack
    // head together.
    bool refused = false;
    // Excess of a circuit over once or twice its loss; nullopt below once.
    const auto excessOver = [](double head, double loss) -> std::optional<double> {
        // Twice the loss is kept in reserve if the head allows it, otherwise once. For a loss of 5
        // m, 12 m gives 2, 8 m gives 3 and 4 m gives nothing; the value therefore drops at the
        // step, from almost 5 just below 10 m to 0 at 10 m.
        if (head >= 2.0 * loss)
            return head - 2.0 * loss;
        if (head >= loss)
            return head - loss;
        return std::nullopt;
    };
    double xv = 0.0, xd = 0.0, xpr = 0.0, xsm = 0.0, xh = 0.0;
    if (in.flags.ventilation) {
        if (const auto x = excessOver(in.hav, in.dHv)) {
            xv = *x;
        } else {
            s.refuse({kHeadNotProvided, " в системе вентиляции. ",
                      "\n\t Расчет ограничительной диафрагмы на вентиляцию не выполняется."});
            refused = true;
        }
    }
    if (in.flags.a12) {
        if (p.a12 < b[5] && in.gc > 0.0) {
            s.refuse(
                {kBackflowRisk[0], kBackflowRisk[1], kBackflowRisk[2], kBackflowRisk[3], kBackflowRisk[4]});
            refused = true;
        } else if (const auto x = excessOver(in.h1 - p.a12, p.a10)) {
            xd = *x;
        } else {
            s.refuse({kHeadNotProvided, kDrawOffInlet, kDhwSupplyNotSized});
            refused = true;
        }
    }
    // Each pair ties a heater flag to the variable that receives its excess, so both heaters share
    // one check and one message. If both are short of head the message appears twice.
    for (const auto& [flag, excess] : {std::pair{in.flags.gvpr, &xpr}, std::pair{in.flags.gvsm, &xsm}}) {
        if (!flag)
            continue;
        if (const auto x = excessOver(in.hav, in.dHw)) {
            *excess = *x;
        } else {
            s.refuse({kHeadNotProvided, " в системе ГВС.",
                      "\n\t Расчет ограничительной диафрагмы на ГВС не выполняется."});
            refused = true;
        }
    }
    if (hasHeating(in.flags.heating)) {
        // Heating keeps only its single loss in reserve, unlike the circuits above. This is the
        // last check, so it can return directly without hiding another refusal.
        if (in.hav >= in.dHh) {
            xh = in.hav - in.dHh;
        } else {
            s.refuse({kHeadNotProvided, " в системе отопления.",
                      "\n\t Расчет ограничительной диафрагмы на отопление не выполняется."});
            return;
        }
    }
    if (refused)
        return;

    const double drawOff = in.gpr + in.gsm + in.gps + in.gpw + in.g12 + in.g13;
    const double total = drawOff + in.gh + in.gv;
    if (total > 0.0) {
        // Mean of the excesses weighted by flow. With 4 m on 10 t/h of hot water and 8 m on 30 t/h
        // of heating it is (40 + 240) / 40 = 7 m. The three hot water excesses are added and
        // weighted with the whole hot water flow.
        const double excess = ((xd + xpr + xsm) * drawOff + xh * in.gh + xv * in.gv) / total;
        // A mean excess under 3 m gets no head orifice; slots 12 to 14 are then not written, and
        // the steps below subtract whatever b[13] the record already holds.
        if (excess >= 3.0) {
            const CountedOrifice o =
                s.counted(total, excess, {"\n На входе теплового пункта потребителя [%-*s %-*s] необходимо "},
                          " установить последовательно %ld головных диафрагмы диаметром %4.2f мм.",
                          "головная диафрагма");
            s.store(12, o.size.diameter, o.storedHead, total);
        }
    }
    if (in.flags.ventilation) {
        const double head = in.hav - b[13];
        if (head <= 0.0) {
            s.refuse({kHeadNotProvided, " на входе системы вентиляции.",
                      "\n\t Расчет ограничительной диафрагмы на входе системы вентиляции не выполняется."});
        } else {
            // The orifice is sized for twice the ventilation loss when more than that is left,
            // otherwise for once: with dHv = 3 m, 10 m left gives 6 and 5 m left gives 3.
            const OrificeSize o =
                s.plain(in.gv, head > 2.0 * in.dHv ? 2.0 * in.dHv : in.dHv, "диафрагма вентиляции");
            s.store(27, o.diameter, o.head, in.gv);
        }
    }
    if (in.flags.a13) {
        if (in.gc > 0.0) {
            if (hasHeating(in.flags.heating)) {
                const double ratio = in.gc / in.g13;
                const OrificeSize o =
                    s.plain(in.gh, p.a10 * ratio * ratio + p.a11, "подпорная циркуляционная диафрагма");
                s.store(36, o.diameter, o.head, in.gh);
            } else {
                s.refuse({kNoHeatingForCirculation[0],
                          " подпорно циркул. диафрагма в сети ГВС,т.к. не задана нагрузка на отопление"});
            }
        }
        // The circulation orifice stored just above raises the head at the draw-off point by
        // b[37], so it must be sized before this line.
        const double head = in.h2 + b[37] - p.a12 - p.a10;
        if (head > 0.0) {
            const CountedOrifice o =
                s.counted(in.g13, head, {kDhwSupplyLocation}, kPlainCount, "диафрагма подающего ГВС");
            s.store(33, o.size.diameter, o.storedHead, in.g13 + in.gc);
        } else {
            s.refuse({kHeadNotProvided, kDrawOffInlet, "\n\t Расчет ограничительной диафрагмы",
                      " на входе подающего трубопровода ГВС не выполняется."});
        }
    }
    if (in.flags.a12) {
        const double head = in.h1 - p.a12 - p.a10 - b[13];
        if (head > 0.0) {
            const CountedOrifice o = s.counted(in.g12, head, {kDhwSupplyPipeLocation}, kDhwSupplyPipeCount,
                                               "диафрагма подающего ГВС");
            s.store(33, o.size.diameter, o.storedHead, in.g12);
            if (in.gc > 0.0)
                s.circulationAfterSupply(kPlainCount);
        } else {
            s.refuse({kHeadNotProvided, kDrawOffInlet, "\n\t Расчет ограничительной диафрагмы",
                      " на входе подающего трубопровода ГВС не выполняется."});
        }
    }
    const char* heatingCount = " необходимо установить последовательно %ld диафрагмы диаметром %4.2f мм.";
    if (in.flags.heating == HeatingMode::Independent || in.flags.heating == HeatingMode::Dependent) {
        const double excess = in.hav - b[13] - in.dHh;
        const double flow = in.gh + (opensToReturn(p) ? in.gps + in.gpw : 0.0);
        // An excess of exactly zero needs neither a message nor an orifice, so neither branch
        // takes it.
        if (excess < 0.0)
            s.refuse({kHeadNotProvided, kHeatingInlet, kHeatingNotSized});
        else if (excess > 0.0)
            s.heatingOrifices(flow, excess, true, heatingCount, false);
    } else if (in.flags.heating == HeatingMode::Elevator) {
        const double available = in.hav - b[13];
        if (available <= 0.0) {
            s.refuse({kHeadNotProvided, kHeatingInlet, kNozzleNotSized});
        } else {
            const double flow = in.gh + (opensToReturn(p) ? in.gps + in.gpw : 0.0);
            const ElevatorSize e = s.elevator(flow, available);
            // An unsized nozzle has no usable head; taking the rest as 0 skips the orifices below,
            // and the failure has already been reported by elevator.
            const double rest = e.sized ? available - e.nozzleHead : 0.0;
            // The tolerance keeps rounding noise in the subtraction from being sized as an orifice
            // when the nozzle takes the whole head.
            if (std::fabs(rest) > 0.00001) {
                if (!in.flags.gvpsOrGvpw) {
                    s.heatingOrifices(flow, rest, true, heatingCount, false);
                } else {
                    const CountedOrifice o = s.counted(flow, rest, {kSecondStageLocation, kSecondStageMiddle},
                                                       kSecondStageCount, "диафрагма второй ступени ГВС");
                    s.store(30, o.size.diameter, o.size.head, flow);
                    if (o.size.limited)
                        b[12] = p.a15;
                }
            }
        }
    }
    // The head orifice's share b[13] comes off first, which sets this call apart from the one in
    // stage one; it must therefore stay after the head orifice block.
    s.heaterOrifices(in.hav - b[13] - in.dHw,
                     " необходимо установить последовательно %ld диафрагмы диаметром %4.2f мм.");
}

} // namespace pelta::engine

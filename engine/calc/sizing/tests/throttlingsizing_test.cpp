// One consumer's throttling sizing: the checks and refusals, the
// back-pressure orifice, and one consumer per stage flag, with device sizes
// worked out by hand to 7 significant digits and the exact messages.

#include "engine/calc/characteristics/runcontextlog.h"
#include "engine/calc/sizing/tests/sizingtestsupport.h"
#include "engine/calc/sizing/throttlingsizing.h"
#include "engine/lookups/lookuprecords.h"

#include <gtest/gtest.h>

using namespace pelta::engine;
using pelta::engine::testing::expectSignificant;

namespace {

// Consumer K1 / "Дом 12", 10 m high, smallest orifice 3 mm, smallest nozzle 5 mm.
ThrottlingConsumer consumer(const char* stageFlag) {
    ThrottlingConsumer c;
    c.nomer = 7;
    c.kod = "K1";
    c.uzel = "Дом 12";
    c.name_building = "Школа";
    c.otv = "ok";
    c.h = 10.0;
    c.a13 = stageFlag;
    c.a14 = 5.0;
    c.a15 = 3.0;
    return c;
}

// Dependent heating: 10 t/h, loss 4 m, heads 60 / 30 m.
ThrottlingPtOut heatingRow() {
    ThrottlingPtOut pt;
    pt.a4 = 10.0;
    pt.a21 = 60.0;
    pt.a22 = 30.0;
    return pt;
}

struct Sizing {
    CapturedRun run;
    RunContextLog errors{run};
    ThrottlingDrOutRow record;
    SizingOutcome outcome = SizingOutcome::Refused;

    Sizing(const ThrottlingConsumer& c, const ThrottlingPtOut& pt, ThrottlingSurroundings around = {}) {
        outcome =
            sizeConsumerThrottling(c, openDrawOffFlows(c, pt), around, pt, record, run.messageLog(), errors);
    }
    const std::string& messages() { return run.messageLog().text(); }
};

// "[kod uzel]" as the messages show it: kod in 5, uzel in 25 characters.
const std::string kConsumerField = "[K1    Дом 12                   ]";

} // namespace

TEST(ThrottlingSizing, ConsumerFieldIsPaddedInCharacters) {
    CapturedRun run;
    RunContextLog errors(run);
    ThrottlingMessages m(run.messageLog(), errors, "K1", "Дом 12");
    m.say("\n x [%-*s %-*s] y %.1f", 2.5);
    m.line(" 100% [%-*s %-*s]");
    EXPECT_EQ(run.messageLog().text(), "\n x " + kConsumerField + " y 2.5 100% " + kConsumerField);
}

TEST(ThrottlingSizing, RefusalsOfTheChecks) {
    struct Case {
        const char* name;
        ThrottlingConsumer consumer;
        ThrottlingPtOut pt;
        std::string messages;
    };
    std::vector<Case> cases;
    {
        // Only ventilation: refused without a message.
        ThrottlingPtOut pt;
        pt.a6 = 5.0, pt.a21 = 60.0, pt.a22 = 30.0;
        cases.push_back({"ventilation only", consumer("1"), pt, ""});
    }
    {
        ThrottlingPtOut pt = heatingRow();
        pt.a21 = 20.0; // below the return head
        cases.push_back({"return above supply", consumer("1"), pt, ""});
    }
    {
        ThrottlingConsumer c = consumer("1");
        c.a7 = 4.0;
        ThrottlingPtOut pt = heatingRow();
        pt.a5 = 3.0;
        cases.push_back(
            {"both heating loads", c, pt,
             "\n Для потребителя " + kConsumerField +
                 " заданы обе нагрузки на отопление, что недопустимо.Расчет дроссельных органов не "
                 "выполняется."});
    }
    {
        ThrottlingConsumer c = consumer("1");
        ThrottlingPtOut pt = heatingRow();
        cases.push_back({"no heating loss", c, pt,
                         "\n Не заданы потери напора в отопительной системе или отопительном подогревателе "
                         "потребителя " +
                             kConsumerField + ". Расчет не выдолняется"});
    }
    {
        ThrottlingConsumer c = consumer("4");
        ThrottlingPtOut pt;
        pt.a14 = 1.0, pt.a21 = 60.0, pt.a22 = 30.0, pt.a13 = 0.0;
        pt.a4 = 0.0;
        c.a7 = 4.0;
        pt.a5 = 0.0;
        pt.a12 = 0.0;
        // Needs a flow to pass the first check: an open draw-off.
        c.gvpr = 1.0;
        pt.a11 = 2.0;
        cases.push_back(
            {"stage 4 without DHW load", c, pt,
             "\n У потребителя " + kConsumerField +
                 " не задана нагрузка ГВС при четырехтрубной системе присоединения(признак ступени "
                 "равен 4 или 5)"});
    }
    {
        ThrottlingConsumer c = consumer("1");
        c.a12 = 40;
        c.a10 = 5.0;
        ThrottlingPtOut pt;
        pt.a12 = 2.0, pt.a13 = 1.0, pt.a6 = 5.0, pt.a21 = 60.0, pt.a22 = 30.0;
        cases.push_back(
            {"two DHW loads", c, pt,
             "\n Для потребителя " + kConsumerField +
                 " задано несколько разнородных  нагрузок на ГВ, что недопустимо.Расчет дроссельных "
                 "органов не выполняется."});
    }
    {
        // A building of 56 m with a return head of 40 m: 61 m exceeds 60.
        ThrottlingConsumer c = consumer("1");
        c.a7 = 4.0;
        c.h = 56.0;
        ThrottlingPtOut pt = heatingRow();
        pt.a21 = 90.0;
        pt.a22 = 40.0;
        cases.push_back(
            {"back pressure above СНИП", c, pt,
             "\n Установка подпорной диафрагмы на потребителе " + kConsumerField +
                 " приводит к повышению напора на обратном трубопроводе  выше допустимого значения по "
                 "СНИП.Расчет дроссельных органов не выполняется."});
    }
    {
        ThrottlingConsumer c = consumer("1");
        c.a7 = 4.0;
        c.a22 = 40.0; // first heater stage eats the whole head
        c.gvsm = 1.0;
        ThrottlingPtOut pt = heatingRow();
        pt.a4 = 0.0;
        pt.a11 = 3.0;
        cases.push_back(
            {"no head after the first heater stage", c, pt,
             "\n Располагаемый напор потребителя " + kConsumerField +
                 " недостаточен для компенсации потерь в первой ступени подогревателя ГВС.\n Расчет "
                 "дроссельных органов не выполняется."});
    }
    for (const Case& c : cases) {
        Sizing s(c.consumer, c.pt);
        EXPECT_EQ(s.outcome, SizingOutcome::Refused) << c.name;
        EXPECT_EQ(s.messages(), c.messages) << c.name;
        EXPECT_EQ(s.run.flags.fatalErrorFlag, 0) << c.name;
    }
}

TEST(ThrottlingSizing, CxemaLabels) {
    struct Case {
        const char* cxema;
        const char* label;
    };
    for (const Case c :
         {Case{"124", "Зав.СО"}, Case{"125", "Нез.СО"}, Case{"4x9", "Смеш.НСО"}, Case{"4x8", "Смеш.ЗСО"},
          Case{"2", "Вентиляция"}, Case{"811", "811"}, Case{"1Ж", "Зав.СО"}, Case{"", ""}})
        EXPECT_EQ(cxemaLabel(c.cxema), c.label) << c.cxema;
}

// Stage flag 1, dependent heating: E = Hav - dHh = 30 - 4 = 26 m on one orifice.
TEST(ThrottlingSizing, StageOneDependentHeating) {
    for (const char* flag : {"1", "9"}) {
        ThrottlingConsumer c = consumer(flag);
        c.a7 = 4.0;
        c.otoplz = 1.0;
        c.cxema = "124";
        c.a24 = 2.0;
        Sizing s(c, heatingRow());
        ASSERT_EQ(s.outcome, SizingOutcome::Sized) << flag;
        expectSignificant(s.record.b[21], 14.00415);
        expectSignificant(s.record.b[22], 26.0);
        expectSignificant(s.record.b[23], 10.0);
        EXPECT_EQ(s.record.b[24], 0.0); // otn_fs 0: the whole flow is the street part
        EXPECT_EQ(s.record.b[4], 60.0);
        EXPECT_EQ(s.record.b[5], 30.0);
        EXPECT_EQ(s.record.b[6], 30.0);
        EXPECT_EQ(s.record.b[42], 2.0);
        EXPECT_EQ(s.record.cxema, "Зав.СО");
        EXPECT_EQ(s.record.b3, "Школа");
        EXPECT_EQ(s.record.balans, "ok");
        EXPECT_EQ(s.messages(), "");
    }
}

// Return head 30 m below 30 + 5 m: a back-pressure orifice takes 5 m at 10 t/h.
TEST(ThrottlingSizing, BackPressureOrifice) {
    ThrottlingConsumer c = consumer("1");
    c.a7 = 4.0;
    c.h = 30.0;
    Sizing s(c, heatingRow());
    ASSERT_EQ(s.outcome, SizingOutcome::Sized);
    expectSignificant(s.record.b[18], 21.14743);
    expectSignificant(s.record.b[19], 5.0);
    expectSignificant(s.record.b[20], 10.0);
    // The heating orifice then takes Hav - dHh = (60 - 35) - 4 = 21 m.
    expectSignificant(s.record.b[21], 14.7722);
    expectSignificant(s.record.b[22], 21.0);
}

// Boiling check: 10 * saturation head at 150 °C is 48.25 m, above a supply head of 40 m.
TEST(ThrottlingSizing, BoilingWarning) {
    ThrottlingConsumer c = consumer("1");
    c.a7 = 4.0;
    c.otoplz = 1.0;
    pelta::engine::lookups::DesignTempsRecord temps;
    temps.Tr_co_1_zco = 150.0;
    ThrottlingPtOut pt = heatingRow();
    pt.a21 = 40.0;
    pt.a22 = 20.0;
    ThrottlingSurroundings around;
    around.designTemps = &temps;
    Sizing s(c, pt, around);
    EXPECT_EQ(s.outcome, SizingOutcome::Sized);
    EXPECT_NE(
        s.messages().find("\n Напор в подающем трубопроводе потребителя " + kConsumerField +
                          " может не обеспечивать невскипание воды при расчетная температуре сетевой воды "
                          "150°C"),
        std::string::npos)
        << s.messages();
}

// Stage flag 6, elevator (u = 2, a7 = 1 m, dHh = 12.6 m): Hav 80 m is halved to
// 40 m; the orifice before the elevator takes 40 m, the nozzle 2*40 - 40 = 40 m.
TEST(ThrottlingSizing, StageSixElevatorWithOrificeBefore) {
    ThrottlingConsumer c = consumer("6");
    c.a7 = 1.0;
    c.uf = 2.0;
    ThrottlingPtOut pt = heatingRow();
    pt.a21 = 100.0;
    pt.a22 = 20.0;
    ThrottlingSurroundings around;
    around.elevatorNumberOnRecord = 3.0;
    Sizing s(c, pt, around);
    ASSERT_EQ(s.outcome, SizingOutcome::Sized);
    expectSignificant(s.record.b[21], 12.57433);
    expectSignificant(s.record.b[7], 12.07136);
    expectSignificant(s.record.b[8], 40.0);
    expectSignificant(s.record.b[9], 10.0);
    EXPECT_EQ(s.record.b[10], 3.0);
    EXPECT_EQ(s.record.b[11], 6.0); // throat 46.56 mm
    EXPECT_EQ(s.messages(),
              "\n Для потребителя [K1    Дом 12                   ] элеватор работает при повышенном "
              "напоре. Возможны вибрация и шум.");
}

// Stage flag 1, elevator whose nozzle is limited to 5 mm: 1 t/h at 100 m needs
// 3.04 mm; the 5 mm nozzle takes 13.58955 m, the heating orifice the rest.
TEST(ThrottlingSizing, StageOneLimitedNozzleLeavesTheRestToAnOrifice) {
    ThrottlingConsumer c = consumer("1");
    c.a7 = 1.0;
    c.uf = 2.0;
    ThrottlingPtOut pt;
    pt.a4 = 1.0;
    pt.a21 = 130.0;
    pt.a22 = 30.0;
    ThrottlingSurroundings around;
    around.elevatorNumberOnRecord = 1.0;
    Sizing s(c, pt, around);
    ASSERT_EQ(s.outcome, SizingOutcome::Sized);
    expectSignificant(s.record.b[7], 5.0);
    expectSignificant(s.record.b[8], 13.58955);
    expectSignificant(s.record.b[21], 10.0 * std::sqrt(1.0 / std::sqrt(100.0 - 13.58955)));
    expectSignificant(s.record.b[22], 86.41045);
}

// Stage flag 2: heating 10 t/h (Xh 26 m) and ventilation 5 t/h (Xv 26 m) give a
// head orifice for 15 t/h and 26 m; ventilation then sizes for dHv = 2 m.
TEST(ThrottlingSizing, StageTwoHeadOrifice) {
    ThrottlingConsumer c = consumer("2");
    c.a7 = 4.0;
    c.a8 = 2.0;
    ThrottlingPtOut pt = heatingRow();
    pt.a6 = 5.0;
    Sizing s(c, pt);
    ASSERT_EQ(s.outcome, SizingOutcome::Sized);
    expectSignificant(s.record.b[12], 17.15151);
    expectSignificant(s.record.b[13], 26.0);
    expectSignificant(s.record.b[14], 15.0);
    expectSignificant(s.record.b[27], 18.80302);
    expectSignificant(s.record.b[28], 2.0);
    expectSignificant(s.record.b[29], 5.0);
    EXPECT_EQ(s.record.b[21], 0.0); // E = 30 - 26 - 4 = 0: no heating orifice
    EXPECT_EQ(s.messages(), "");
}

// Stage flag 3: elevator substation; head orifice for 30 - 12.6 = 17.4 m, nozzle 12.6 m.
TEST(ThrottlingSizing, StageThreeHeadOrificeAndNozzle) {
    ThrottlingConsumer c = consumer("3");
    c.a7 = 1.0;
    c.uf = 2.0;
    ThrottlingSurroundings around;
    around.elevatorNumberOnRecord = 2.0;
    Sizing s(c, heatingRow(), around);
    ASSERT_EQ(s.outcome, SizingOutcome::Sized);
    expectSignificant(s.record.b[12], 15.48327);
    expectSignificant(s.record.b[13], 17.4);
    expectSignificant(s.record.b[14], 10.0);
    expectSignificant(s.record.b[7], 16.11308);
    expectSignificant(s.record.b[8], 12.6);
    EXPECT_EQ(s.record.b[11], 6.0);
}

// Stage flag 3 with too little head for a head orifice falls back to stage 1.
TEST(ThrottlingSizing, StageThreeFallsBackToOneStage) {
    ThrottlingConsumer c = consumer("3");
    c.a7 = 1.0;
    c.uf = 2.0;
    ThrottlingPtOut pt = heatingRow();
    pt.a21 = 44.0; // Hav 14, X = 14 - 12.6 = 1.4 < 2
    ThrottlingSurroundings around;
    around.elevatorNumberOnRecord = 2.0;
    Sizing s(c, pt, around);
    ASSERT_EQ(s.outcome, SizingOutcome::Sized);
    EXPECT_EQ(s.record.b[12], 0.0);
    expectSignificant(s.record.b[8], 14.0); // stage 1: the nozzle takes the whole 14 m
    EXPECT_EQ(
        s.messages(),
        "\n На входе теплового пункта потребителя [K1    Дом 12                   ] установка  головной "
        "диафрагмы нецелесообразна из-за недостаточности располагаемого напора ТП равного 1.40 м. Расчет "
        "дроссельных органов выполняется одноступенчатым способом");
}

namespace {
// Four-pipe substation: DHW 4 t/h, circulation 1 t/h, a10 5 m, a11 2 m.
ThrottlingConsumer fourPipe(const char* flag) {
    ThrottlingConsumer c = consumer(flag);
    c.a12 = 40;
    c.a10 = 5.0;
    c.a11 = 2.0;
    return c;
}
ThrottlingPtOut fourPipeRow(double circulation) {
    ThrottlingPtOut pt;
    pt.a12 = 4.0;
    pt.a14 = circulation;
    pt.a21 = 60.0;
    pt.a22 = 30.0;
    return pt;
}
} // namespace

// Stage flag 4: (4 + 1) / 2 t/h through H1 - a10 - a11 - a7 = 53 m.
TEST(ThrottlingSizing, StageFourSupplyOrifice) {
    Sizing s(fourPipe("4"), fourPipeRow(1.0));
    ASSERT_EQ(s.outcome, SizingOutcome::Sized);
    expectSignificant(s.record.b[33], 5.860046);
    expectSignificant(s.record.b[34], 53.0);
    expectSignificant(s.record.b[35], 2.5);
}

TEST(ThrottlingSizing, StageFourRefusesOtherLoads) {
    ThrottlingConsumer c = fourPipe("4");
    c.a8 = 1.0;
    ThrottlingPtOut pt = fourPipeRow(1.0);
    pt.a6 = 3.0;
    Sizing s(c, pt);
    ASSERT_EQ(s.outcome, SizingOutcome::Sized);
    EXPECT_EQ(s.record.b[33], 0.0);
    EXPECT_EQ(s.messages(),
              "\n Для потребителя [K1    Дом 12                   ] (признак ступени 4) возможны только "
              "тепловые нагрузки: ГВС из подающ. трубопровода и на компенсацию тепл. потерь в "
              "циркуляционном трубопроводе. Расчет дроссельн. диафрагм не производится");
}

// Stage flag 5: circulation 1 t/h through 60 - 30 - 5 - 2 = 23 m; with 0.1 t/h
// the orifice is limited to 3 mm and three are set in series.
TEST(ThrottlingSizing, StageFiveReturnOrifice) {
    {
        Sizing s(fourPipe("5"), fourPipeRow(1.0));
        ASSERT_EQ(s.outcome, SizingOutcome::Sized);
        expectSignificant(s.record.b[39], 4.566338);
        expectSignificant(s.record.b[40], 23.0);
        expectSignificant(s.record.b[41], 1.0);
        EXPECT_EQ(s.messages(), "");
    }
    {
        ThrottlingConsumer c = fourPipe("5");
        c.uzel = "Котельная-Северная"; // shown cut to 10 characters by the stage routine
        c.kod = "K1234";
        Sizing s(c, fourPipeRow(0.1));
        ASSERT_EQ(s.outcome, SizingOutcome::Sized);
        expectSignificant(s.record.b[39], 3.0);
        expectSignificant(s.record.b[40], 3.703704);
        EXPECT_EQ(s.messages(),
                  "\n В потребителе [K12   Котельная-               ] на обратном трубопроводе ГВС"
                  " необходимо установить 3 диафрагмы диаметром 3.00 мм."
                  "\n\t Остаток непогашенного напора равен 19.30 м.");
    }
}

// An orifice with no head to absorb is reported with the error flag, never sized inf.
TEST(ThrottlingSizing, NoHeadToAbsorbIsReported) {
    StageInputs in;
    in.params.a15 = 3.0;
    in.flags.ventilation = true;
    in.gv = 5.0;
    in.hav = 0.0; // stage 3 sizes ventilation on Hav - b13 without a check
    in.kod = "K1";
    in.uzel = "Дом 12";
    CapturedRun run;
    RunContextLog errors(run);
    ThrottlingMessages m(run.messageLog(), errors, in.kod, in.uzel);
    ThrottlingDrOutRow record;
    sizeStageThree(in, record, m);
    EXPECT_EQ(record.b[27], 0.0);
    EXPECT_EQ(record.b[29], 5.0);
    EXPECT_EQ(run.flags.fatalErrorFlag, 1);
    EXPECT_NE(run.protocolText.find("Потребитель K1 Дом 12: диафрагма вентиляции: расчет не выполнен"),
              std::string::npos)
        << run.protocolText;
}

// Stage flag 1, parallel DHW heater: 2 t/h through Hav - dHw = 30 - 3 = 27 m;
// with a smallest orifice of 10 mm (4 m each) three are set in series.
TEST(ThrottlingSizing, StageOneParallelHeaterOrifice) {
    ThrottlingConsumer c = consumer("1");
    c.gvpr = 1.0;
    c.a23 = 3.0;
    ThrottlingPtOut pt;
    pt.a11 = 2.0;
    pt.a21 = 60.0;
    pt.a22 = 30.0;
    {
        Sizing s(c, pt);
        ASSERT_EQ(s.outcome, SizingOutcome::Sized);
        expectSignificant(s.record.b[30], 6.204032);
        expectSignificant(s.record.b[31], 27.0);
        expectSignificant(s.record.b[32], 2.0);
        EXPECT_EQ(s.messages(), "");
    }
    c.a15 = 10.0;
    Sizing s(c, pt);
    expectSignificant(s.record.b[30], 10.0);
    expectSignificant(s.record.b[31], 12.0);
    EXPECT_EQ(s.messages(),
              "\n В потребителе " + kConsumerField +
                  " на входе пар. включ.подогр. ГВС  необходимо установить последовательно 3 диафрагм "
                  "диаметром 10.00 мм.\n\t Остаток непогашенного напора равен 15.00 м.\n Из практики "
                  "технической эксплуатации устанавливается не более одного дросселя диаметром 3 мм, "
                  "который используется при расчете фактического режима.");
}

// Elevator throat of 60 mm (u = 2, a7 = 1 m: G = (60 / 8.5)^2 / 3) is beyond
// elevator 7 and is said; 59 mm is elevator 7 without a message.
TEST(ThrottlingSizing, ElevatorThroatBeyondTheLargestElevator) {
    for (const double throat : {59.0, 60.0}) {
        ThrottlingConsumer c = consumer("1");
        c.a7 = 1.0;
        c.uf = 2.0;
        ThrottlingPtOut pt = heatingRow();
        pt.a4 = (throat / 8.5) * (throat / 8.5) / 3.0;
        pt.a21 = 50.0; // Hav 20 m, below twice dHh = 25.2 m: no vibration warning
        ThrottlingSurroundings around;
        around.elevatorNumberOnRecord = 7.0;
        Sizing s(c, pt, around);
        ASSERT_EQ(s.outcome, SizingOutcome::Sized);
        EXPECT_EQ(s.record.b[11], 7.0);
        expectSignificant(s.record.b[8], 20.0);
        EXPECT_EQ(s.messages(), throat > 59.0
                                    ? "\n Для потребителя " + kConsumerField +
                                          " рассчитанный диаметр горловины элеватора превышает допустимый "
                                          "для элеватора N 7\n\t Элеваторное смешение должно быть заменено "
                                          "на насосное смешение"
                                    : "")
            << throat;
    }
}

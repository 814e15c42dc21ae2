/*
 * Runs the schedule calculation through RunSchedule on records built from sample and random
 * inputs, then reads the outcome back from the record. The fixed cases compare the columns with
 * the result they come from, and check that a rejected run clears the result and that the texts
 * and input table match each kind. The sweeps draw inputs, drop those the input checks refuse and
 * run the rest, so a failure there lies in the calculation and not in the input. How often a sweep
 * does not converge is recorded but not judged.
 */
#include "dialogs/consumers/tempschedulechecks.h"
#include "dialogs/consumers/tempschedulerun.h"
#include "dialogs/consumers/tests/scheduleinputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace pelta::consumers {
namespace {

using testing::correctedInput;
using testing::heatingInput;
using testing::raisedInput;

// Comparing data pointers instead of values proves two things at once: the order of the columns,
// and that each one is a view of the result's own storage. The record must therefore outlive the
// columns taken from it.
TEST(ScheduleRun, PublishesTheKindsColumnsInTheirOrder) {
    auto heating = makeHeatingRecord(heatingInput());
    ASSERT_TRUE(RunSchedule(heating).computed());
    auto columns = heating.columns();
    ASSERT_EQ(columns.size(), 7u);
    const auto& h = std::get<HeatingScheduleResult>(*heating.result);
    EXPECT_EQ(columns[0].size(), 35u);
    EXPECT_EQ(columns[0].data(), h.tn.data());
    EXPECT_EQ(columns[1].data(), h.Qrel.data());
    EXPECT_EQ(columns[2].data(), h.t1.data());
    EXPECT_EQ(columns[3].data(), h.t2.data());
    EXPECT_EQ(columns[4].data(), h.t3.data());
    EXPECT_EQ(columns[5].data(), h.t1w.data());
    EXPECT_EQ(columns[6].data(), h.tv.data());

    auto raised = makeRaisedRecord(raisedInput());
    ASSERT_TRUE(RunSchedule(raised).computed());
    columns = raised.columns();
    ASSERT_EQ(columns.size(), 6u);
    const auto& r = std::get<RaisedScheduleResult>(*raised.result);
    EXPECT_EQ(columns[1].data(), r.t1.data());
    EXPECT_EQ(columns[2].data(), r.t2.data());
    EXPECT_EQ(columns[3].data(), r.t1w.data());
    EXPECT_EQ(columns[4].data(), r.tv.data());
    EXPECT_EQ(columns[5].data(), r.tgv.data());

    auto corrected = makeCorrectedRecord(correctedInput());
    ASSERT_TRUE(RunSchedule(corrected).computed());
    EXPECT_EQ(corrected.kind, ScheduleKind::CorrectedRaised);
    columns = corrected.columns();
    ASSERT_EQ(columns.size(), 5u);
    const auto& c = std::get<CorrectedScheduleResult>(*corrected.result);
    EXPECT_EQ(columns[0].size(), 36u); // the break temperature twice
    EXPECT_EQ(columns[1].data(), c.t1.data());
    // The corrected kinds show t3 before t2, the reverse of the heating order above. Code that
    // picks a column by number has to look at the kind first.
    EXPECT_EQ(columns[2].data(), c.t3.data());
    EXPECT_EQ(columns[3].data(), c.t2.data());
    EXPECT_EQ(columns[4].data(), c.t1w.data());
    EXPECT_EQ(std::get<CorrectedScheduleInput>(corrected.input).breakPointRow, 12);

    // An edit in a column reaches the result.
    columns[1][0] = 99;
    EXPECT_EQ(c.t1[0], 99.0);
}

// The first run must succeed, since only a record that already holds a result can show that a
// rejected run clears it.
TEST(ScheduleRun, RejectedInputReplacesAnEarlierResultByNone) {
    auto record = makeHeatingRecord(heatingInput());
    ASSERT_TRUE(RunSchedule(record).computed());
    std::get<HeatingScheduleInput>(record.input).tn_1 = 0;
    std::get<HeatingScheduleInput>(record.input).tn_5 = 0;
    std::get<HeatingScheduleInput>(record.input).t1_2r = 160;
    const auto run = RunSchedule(record);
    EXPECT_EQ(run.status, ScheduleRunStatus::InputRejected);
    // The expected text is built with AddCheckMessage itself, so the test fixes which messages
    // appear and in what order, but not their wording.
    std::string expected;
    AddCheckMessage(514, expected);
    AddCheckMessage(520, expected);
    EXPECT_EQ(run.message, expected);
    EXPECT_FALSE(record.result);
    EXPECT_TRUE(record.columns().empty());

    // A kind whose input is of another kind computes nothing.
    record.kind = ScheduleKind::Raised;
    // The input still holds the rejected values, yet the status is NotComputed and not
    // InputRejected: the mismatch of kind and input decides before the values do.
    EXPECT_EQ(RunSchedule(record).status, ScheduleRunStatus::NotComputed);
}

TEST(ScheduleRun, RecordTexts) {
    EXPECT_EQ(scheduleKindText(ScheduleKind::Heating), "Отопительный");
    EXPECT_EQ(scheduleKindText(ScheduleKind::Raised), "Повышенный");
    EXPECT_EQ(scheduleKindText(ScheduleKind::CorrectedRaised), "Скорректированный повышенный");
    EXPECT_EQ(scheduleKindText(ScheduleKind::CorrectedLowered), "Скорректированный пониженный");
    EXPECT_EQ(scheduleKindFromCode("СН"), ScheduleKind::CorrectedLowered);
    EXPECT_EQ(scheduleKindFromCode("П"), ScheduleKind::Raised);
    EXPECT_EQ(scheduleKindFromCode(""), std::nullopt);
    EXPECT_EQ(scheduleColumnTitles(ScheduleKind::Raised).back(), "Температура горячей воды, Град.С");
    EXPECT_EQ(scheduleColumnTitles(ScheduleKind::CorrectedLowered)[2],
              "Температура сетевой воды в трубопроводе после узла смешения, Град.С");
    EXPECT_EQ(scheduleColumnTitles(ScheduleKind::Heating).size(), 7u);

    // Each pair is copied out of the initializer list, whose elements are const, so that the
    // headers can be set on the copy. No run is needed, because the input table is read from the
    // input and the headers alone.
    for (auto [record, rows] :
         {std::pair{makeHeatingRecord(heatingInput()), 17}, std::pair{makeRaisedRecord(raisedInput()), 20},
          std::pair{makeCorrectedRecord(correctedInput()), 24}}) {
        record.headers = {"2026", "И1", "Основной", "С переключением"};
        const auto values = inputTableValues(record);
        // This has to be an ASSERT, because the lines below index into the values.
        ASSERT_EQ(static_cast<int>(values.size()), rows);
        EXPECT_EQ(inputTableRowCount(record.kind), rows);
        EXPECT_EQ(values[0], "2026");
        EXPECT_EQ(values[2], "Основной");
        EXPECT_EQ(values[3], "8"); // tn_1
    }
    auto corrected = makeCorrectedRecord(correctedInput());
    corrected.headers = {"2026", "И1", "Основной", "С переключением"};
    auto values = inputTableValues(corrected);
    // The first three headers open the table, but the fourth stands further down: row 3 already
    // holds tn_1, and in a corrected table the fourth header is row 19.
    EXPECT_EQ(values[19], "С переключением");
    EXPECT_EQ(values[22], "0.6"); // g1
    auto heating = heatingInput();
    // As a double this sum is 0.30000000000000004, so seventeen digits would show the rounding
    // error and fifteen give 0.3.
    heating.uf = 0.1 + 0.2;
    values = inputTableValues(makeHeatingRecord(heating));
    EXPECT_EQ(values[15], "0.3"); // fifteen digits
    EXPECT_EQ(values[14], "150"); // the source capacity

    const auto uncut = makeUncutRecord(makeCorrectedRecord(correctedInput()));
    const auto& in = std::get<CorrectedScheduleInput>(uncut.input);
    // The limits are overwritten with 0 and 200, not left out; these are also the extremes between
    // which the sweep draws t1_2r and t1_4r.
    EXPECT_EQ(in.t1_2r, 0.0);
    EXPECT_EQ(in.t1_4r, 200.0);
    EXPECT_EQ(in.t2_2r, 0.0);
}

// Inputs drawn at random that pass their checks: every run ends, with finite
// columns or with the line that names where it stopped.
class ScheduleSweep : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so every test starts from this seed
    // whatever ran before it. Adding, removing or reordering a draw changes all the inputs that
    // follow it.
    std::mt19937 random{81};
    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    }
    // Halves now and then, as stored temperatures may carry them.
    double temperature(double low, double high) {
        // The value is drawn before the choice of rounding. A draw of 7.3 becomes 7.5 in about one
        // case of three (14.6 rounds to 15, then is halved) and 7 otherwise.
        const double value = uniform(low, high);
        return random() % 3 == 0 ? std::round(value * 2) / 2 : std::round(value);
    }

    // Fills the fields that the input types share by name. The row count is left to the caller,
    // which must set it afterwards because it depends on the tn_1 and tn_5 drawn here.
    template <class Input> void fillCommon(Input& in) {
        in.tn_5 = temperature(-45, -5);
        in.tn_1 = temperature(-3, 12);
        in.tvn_r = temperature(14, 24);
        in.tvb_tr = temperature(12, 26);
        in.t1_r = temperature(70, 160);
        in.t2_r = temperature(30, 80);
        in.t3_r = temperature(in.t2_r, in.t1_r);
        in.q_r = uniform(5, 200);
        // The capacity follows the load so that both a short and an ample source occur: a q_r of
        // 100 gives 50 to 160.
        in.sourceCapacity = in.q_r * uniform(0.5, 1.6);
        in.t1_2r = temperature(0, 80);
        in.t1_4r = temperature(60, 200);
        // Zero is drawn outright, as the range beside it starts at 0.3 and could never produce it.
        in.uf = random() % 3 == 0 ? 0 : uniform(0.3, 4);
        in.v = random() % 2 == 0 ? 0 : uniform(2, 10);
    }

    // Runs `count` records that pass their checks; answers how many did not converge.
    template <class Make> int sweep(int count, Make make) {
        int accepted = 0;
        int notConverged = 0;
        // The limit on attempts stops a generator whose inputs are all refused from looping
        // forever: 100 records allow 20000 attempts. Running out shows up as a failed count after
        // the loop.
        for (int attempt = 0; accepted < count && attempt < 200 * count; ++attempt) {
            TempScheduleRecord record = make();
            std::string text;
            // The check matching the input's type is chosen at compile time. Running it before
            // RunSchedule means that an InputRejected status further down counts as a failure.
            const bool passes = std::visit(
                [&](const auto& in) {
                    using In = std::decay_t<decltype(in)>;
                    if constexpr (std::is_same_v<In, HeatingScheduleInput>) {
                        return CheckHeatingInput(in, text);
                    } else if constexpr (std::is_same_v<In, RaisedScheduleInput>) {
                        return CheckRaisedInput(in, text);
                    } else {
                        return CheckCorrectedInput(in, text);
                    }
                },
                record.input);
            if (!passes) {
                continue;
            }
            ++accepted;
            const auto run = RunSchedule(record);
            if (run.status == ScheduleRunStatus::NotConverged) {
                ++notConverged;
                // rfind from position 0 can match only at the start, so this tests the prefix and
                // leaves the temperature after it open.
                EXPECT_EQ(
                    run.message.rfind("Расчет графика не сошелся при температуре наружного воздуха ", 0), 0u);
                EXPECT_TRUE(record.columns().empty());
                continue;
            }
            EXPECT_EQ(run.status, ScheduleRunStatus::Computed) << run.message;
            const auto columns = record.columns();
            EXPECT_EQ(static_cast<int>(columns.size()), scheduleColumnCount(record.kind));
            // Bad values are counted first, so a broken record reports one failure and not one for
            // each cell. The attempt number printed with it also counts the refused draws.
            int notFinite = 0;
            for (const auto& column : columns) {
                for (double value : column) {
                    notFinite += std::isfinite(value) ? 0 : 1;
                }
            }
            EXPECT_EQ(notFinite, 0) << "attempt " << attempt;
        }
        EXPECT_EQ(accepted, count);
        return notConverged;
    }
};

TEST_F(ScheduleSweep, HeatingRunsEnd) {
    const int stopped = sweep(200, [&] {
        HeatingScheduleInput in;
        fillCommon(in);
        in.t2_2r = temperature(0, 60);
        // Set last, from the temperatures that fillCommon has just drawn.
        in.rowCount = scheduleRowCount(in.tn_1, in.tn_5);
        return makeHeatingRecord(in);
    });
    RecordProperty("notConverged", stopped);
}

TEST_F(ScheduleSweep, RaisedRunsEnd) {
    // A source whose capacity the hot-water load alone exceeds lowers the
    // indoor temperature below the outdoor one: those runs do not converge.
    const int stopped = sweep(200, [&] {
        RaisedScheduleInput in;
        fillCommon(in);
        // With q_r at 100 the hot-water load can reach 75 while the capacity may be as low as 50,
        // which produces the runs described above.
        in.q_gv = in.q_r * uniform(0.02, 0.75);
        in.tg_r = temperature(45, 70);
        in.tx_r = temperature(2, 20);
        in.t_gv1 = temperature(0, 15);
        // One row for each degree, both ends included: 8 down to -26 gives 35.
        in.rowCount = in.tn_1 - in.tn_5 + 1;
        return makeRaisedRecord(in);
    });
    RecordProperty("notConverged", stopped);
}

// The corrected kinds walk their cut-offs in small steps inside every
// capacity pass, so a run can take a second: fewer inputs, one test per variant.
class CorrectedSweep : public ScheduleSweep, public ::testing::WithParamInterface<int> {
protected:
    CorrectedScheduleInput input() {
        CorrectedScheduleInput in;
        fillCommon(in);
        in.variant = GetParam();
        in.t2_2r = temperature(0, 60);
        in.q_gv = in.q_r * uniform(0.02, 1.5);
        in.tg_r = temperature(45, 70);
        in.tx_r = temperature(2, 20);
        in.g1 = uniform(0, 1.5);
        in.g2 = uniform(0, 1);
        // The remainder is 0 to 3, so the cast yields four different schemes.
        in.drawScheme = static_cast<DrawScheme>(random() % 4);
        in.t2_gv = temperature(30, 80);
        in.rowCount = scheduleRowCount(in.tn_1, in.tn_5);
        return in;
    }
};

TEST_P(CorrectedSweep, RunsEnd) {
    // Replaces the fixture's seed, so that variant 1 runs from 82 and variant 0 from 81 and the
    // two do not share their draws.
    random.seed(81 + GetParam());
    const int stopped = sweep(100, [&] { return makeCorrectedRecord(input()); });
    RecordProperty("notConverged", stopped);
}

// The generated test names end in the position in this list, not the value: RunsEnd/0 is variant 1
// and RunsEnd/1 is variant 0.
INSTANTIATE_TEST_SUITE_P(Variants, CorrectedSweep, ::testing::Values(1, 0));

} // namespace
} // namespace pelta::consumers

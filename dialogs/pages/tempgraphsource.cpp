/*
 * Edits one stored row of temperature-schedule inputs, keyed by season and heat source, computes a
 * schedule from it and can store the result as the source's expanded graph. The grid is built from
 * a fixed row table, and the kind code in tip decides which of its rows are enabled. On
 * calculation the inputs are gathered into a real and an uncut record, a modal window works on
 * both, and after confirmation the real one replaces the stored graph rows in one transaction.
 * Numbers come from the grid, while tip and pr come from the stored row, so an edit of those two
 * counts only once it is stored. The writes made here are skipped when isEdit is 0.
 */
#include "dialogs/pages/tempgraphsource.h"

#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <cmath>
#include <cstdlib>

#include "dialogs/consumers/tempschedulerun.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/resultpage.h"
#include "dialogs/framework/showworker.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/framework/valuetexts.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/heatsourcepages.h"
#include "dialogs/pages/mixingratiodialog.h"
#include "platform/dao/database.h"
#include "platform/dao/workspace.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

using namespace consumers;

namespace {

constexpr const char* kNormTable = "TN_График нормативных температур";
constexpr const char* kGraphTable = "TG_Развернутый температурный график";
constexpr const char* kSystemTableText = "Система теплоснабжения";
constexpr const char* kSaveQuestion = "Сохранить результат расчета?";
// The action codes are attached to grid rows through kRows and come back as actionCode in
// OnCellAction, so each value must stay distinct.
constexpr int kLoadAction = 1;
constexpr int kHotWaterLoadAction = 2;
constexpr int kMixingAction = 4;

// One input row: the stored field it is bound to, the editor of its value cell and the action code
// of its call button, 0 for none.
struct InputRow {
    const char* field;
    int editor;
    int action = 0;
};

// The order here is the order on screen, starting at grid row 1 below the header. The 26 entries
// and the header make up the 27 rows that OnInitDialog asks for, so adding or removing an entry
// means changing that number too.
const InputRow kRows[] = {
    {"name", EditorNumber},
    {"tip", EditorCombo},
    {"tn_5", EditorNone},
    {"tn_1", EditorNone},
    {"tvn_r", EditorNumber},
    {"t1_r", EditorNumber},
    {"t2_r", EditorNumber},
    {"t3_r", EditorNumber},
    {"q_r", EditorCallFirst, kLoadAction},
    {"q_gv", EditorCallFirst, kHotWaterLoadAction},
    {"t1_2r", EditorNumber},
    {"t1_4r", EditorNumber},
    {"tvb_tr", EditorNumber},
    {"uf", EditorCallFirst, kMixingAction},
    {"t2_2r", EditorNumber},
    {"tg_r", EditorNumber},
    {"tx_r", EditorNumber},
    {"pr", EditorCombo},
    {"t2_gv", EditorNumber},
    {"g1", EditorNumber},
    {"g2", EditorNumber},
    {"t_gv1", EditorNumber},
    {"v", EditorNumber},
    {"date_on", EditorDate},
    {"name_exe", EditorNumber},
    {"name_manager", EditorNumber},
};

// The runner lives in a function-local static, so it is created on first use and shared by all
// instances of the page. It starts empty, which makes OnCalculate run the window with exec().
CTempGraph_HEATSOURCE::WindowRunner& windowRunner() {
    static CTempGraph_HEATSOURCE::WindowRunner runner;
    return runner;
}

} // namespace

// Passing an empty runner brings back the normal modal run.
void CTempGraph_HEATSOURCE::setWindowRunner(WindowRunner runner) {
    windowRunner() = std::move(runner);
}

CTempGraph_HEATSOURCE::CTempGraph_HEATSOURCE(CDatabaseSet* databases, const std::string& season,
                                             const std::string& sourceCode, QWidget* parent)
    : CDuoPageDialog(databases, kTemplate, parent) {
    setObjectName(QStringLiteral("CTempGraph_HEATSOURCE"));
    // The page works on one row of the norm table, found by two keys: the season in year and the
    // source code in kod_ist.
    pageDatabase = SchemeDatabase;
    tableName = kNormTable;
    helpTableName = std::string("Help_") + kNormTable;
    keyFieldName = "year";
    setFirstKey(season);
    setSecondKey("kod_ist", sourceCode);
    // A window that may not edit appends nothing.
    if (exportSession().isEdit != 0)
        FindOrInsertRow(season, sourceCode);
    calculate_ = new QPushButton(QStringLiteral("Расчет"), this);
    calculate_->setObjectName(QStringLiteral("button157"));
    calculate_->resize(90, 23);
    connect(calculate_, &QPushButton::clicked, this, [this] { OnCalculate(); });
}

// Both lookups must succeed before either temperature is written, so a missing system value leaves
// the old pair alone. The calculation later takes tn_1 and tn_5 from the grid, not from the system
// table.
void CTempGraph_HEATSOURCE::OnInitDialog() {
    // The system's design temperatures go into the page's own row, only when it may be written.
    if (exportSession().isEdit != 0) {
        std::string tn1, tn5;
        if (SelectField(tn1, SchemeDatabase, kSystemTableText, "t_vnew", {}) &&
            SelectField(tn5, SchemeDatabase, kSystemTableText, "t_or", {})) {
            StoreField(tn1, "tn_1");
            StoreField(tn5, "tn_5");
        }
    }
    CDuoPageDialog::OnInitDialog();
    // Four lists form two pairs, codes and texts. Entries at the same position belong together:
    // "П" is shown as "Повышенный", so both lists of a pair must be changed in step.
    combo()->InitLists(4);
    combo()->SetList(kTipCodes, {"О", "П", "СВ", "СН"});
    combo()->SetList(kTipTexts, {"Отопительный", "Повышенный", "Скорректированный повышенный",
                                 "Скорректированный пониженный"});
    // ReadRecords casts these codes directly to DrawScheme, so their numbers must agree with the
    // enumerators.
    combo()->SetList(kDrawCodes, {"0", "1", "2", "3"});
    combo()->SetList(kDrawTexts, {"С переключением", "Из подающего", "Из обратного", "Из обоих"});
    grid()->SetupGrid(4, 27, combo(), &strovaApp().gridColours(), 1, nullptr);
    int row = 1;
    for (const InputRow& r : kRows) {
        // The field is a C string, so it is wrapped in std::string to compare the characters
        // rather than the pointers. For tip and pr the row is bound to its two lists, and the
        // editor given in kRows is not passed on.
        if (std::string(r.field) == "tip")
            grid()->AddComboRow(valueColumn(), row, r.field, kTipCodes, kTipTexts);
        else if (std::string(r.field) == "pr")
            grid()->AddComboRow(valueColumn(), row, r.field, kDrawCodes, kDrawTexts);
        else
            grid()->AddFieldRow(valueColumn(), row, r.editor, r.field, r.action);
        ++row;
    }
    SetupHeader();
}

// Keeps the button at the lower right and gives the message list the space to its left. With a
// width of 600 and a 90 pixel button, the button starts at 503 and the list runs from 67 to 493,
// leaving a gap of 10. The lower bound of 0 prevents a negative list width in a very narrow
// window.
void CTempGraph_HEATSOURCE::resizeEvent(QResizeEvent* event) {
    CDuoPageDialog::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    calculate_->move(cx - calculate_->width() - 7, cy - 25);
    messageList()->setGeometry(67, cy - 23, std::max(cx - calculate_->width() - 84, 0), 25);
}

// Enables the rows that ReadRecords uses for the given kind. "О" needs no hot-water inputs, "П"
// adds t_gv1, and the corrected kinds "СВ" and "СН" add the draw scheme with t2_gv, g1 and g2. An
// empty or unknown code leaves q_gv, tg_r and tx_r enabled and the other switched rows disabled.
void CTempGraph_HEATSOURCE::ApplyKindRows(const std::string& tip) {
    const bool heating = tip == "О";
    const bool corrected = tip == "СВ" || tip == "СН";
    for (const char* field : {"q_gv", "tg_r", "tx_r"})
        grid()->EnableFieldRow(field, !heating, false);
    for (const char* field : {"t2_gv", "pr", "g1", "g2"})
        grid()->EnableFieldRow(field, corrected, false);
    grid()->EnableFieldRow("t_gv1", tip == "П", false);
}

// Brings the enabled rows into line with the kind when the stored value arrives; OnGridCommit does
// the same after an edit.
void CTempGraph_HEATSOURCE::OnFieldLoaded(const std::string& field, const std::string& value) {
    if (field == "tip")
        ApplyKindRows(value);
}

// The grid changes only after the store succeeds, so a refused write leaves the former text on
// display.
void CTempGraph_HEATSOURCE::storeAndShow(const std::string& field, const std::string& value) {
    if (StoreField(value, field))
        grid()->SetTextByName(field, valueColumn(), value);
}

// Edits of the three design temperatures also recompute the mixing ratio uf; other fields take the
// base class's path, and an accepted tip switches the rows as well.
int CTempGraph_HEATSOURCE::OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) {
    if (cell.fieldName != "t1_r" && cell.fieldName != "t2_r" && cell.fieldName != "t3_r") {
        const int accepted = CDuoPageDialog::OnGridCommit(grid, editorKind, cell);
        if (accepted && cell.fieldName == "tip")
            ApplyKindRows(cell.text);
        return accepted;
    }
    if (exportSession().isEdit == 0 || !StoreField(cell.text, cell.fieldName))
        return 0;
    // The new text must be in the cell before the three temperatures are read, because number()
    // reads the grid and would otherwise use the old value. As the cell is already set here, the
    // method returns 0 even after a successful store.
    grid.SetCellText(cell.row, cell.column, cell.text);
    const double t1 = number("t1_r");
    const double t2 = number("t2_r");
    const double t3 = number("t3_r");
    // For t1 = 150, t2 = 70 and t3 = 95 this is 55 / 25, stored as "2.2". Equal t3 and t2 divide
    // by zero, and the finite check then leaves uf unchanged, as does a ratio of 0 or below. A
    // valid result replaces whatever uf held, including a value typed by hand.
    const double u = (t1 - t3) / (t3 - t2);
    if (std::isfinite(u) && u > 0)
        storeAndShow("uf", text::formatC("%.1f", u));
    return 0;
}

// Answers 0 for a foreign code or a read-only session. Otherwise it answers 1, even if the dialog
// was cancelled and nothing was stored.
int CTempGraph_HEATSOURCE::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode || exportSession().isEdit == 0)
        return 0;
    if (actionCode == kLoadAction || actionCode == kHotWaterLoadAction) {
        // One summing dialog serves both loads; the action code picks the field that receives the
        // total.
        CNagrSum summary(this, databaseSet() ? databaseSet()->databasePath() : std::string());
        if (summary.exec() == QDialog::Accepted)
            storeAndShow(actionCode == kLoadAction ? "q_r" : "q_gv", text::formatC("%g", summary.total()));
    } else if (actionCode == kMixingAction) {
        // Only a positive ratio is taken over, so any other result keeps the present uf.
        const double ratio = runMixingRatioDialog();
        if (ratio > 0)
            storeAndShow("uf", text::formatC("%.1f", ratio));
    }
    return 1;
}

std::string CTempGraph_HEATSOURCE::text(const std::string& field) const {
    return grid()->GetTextByName(field, valueColumn());
}

// Text that does not start with a number, including an empty cell, counts as 0, so a blank input
// enters the calculation as 0 without a message.
double CTempGraph_HEATSOURCE::number(const std::string& field) const {
    return std::atof(text(field).c_str());
}

// Takes the capacity with its caption and unit from the heat-source window up the parent chain.
// Without such a window or a value there, the capacity stays 100.
void CTempGraph_HEATSOURCE::sourceCapacity(double& capacity, std::string& caption, std::string& unit) {
    capacity = 100.0;
    caption.clear();
    unit.clear();
    auto* window = findOwnerWindow<HeatSourceGraphWindow>(this);
    std::string value;
    if (window && window->GetNRaspTexts(value, caption, unit))
        capacity = std::atof(value.c_str());
}

// Builds the input names and units in the order of the given fields, after the two key entries.
// Each step appends to both lists, so one index serves both: in a list starting with name and
// tn_1, tn_1 lands at index 3. An empty field name marks the place of the source capacity, which
// has no row in this grid.
void CTempGraph_HEATSOURCE::setInputTexts(TempScheduleRecord& record,
                                          const std::vector<std::string>& fields) {
    record.inputNames = {"Сезон", "Код источника тепла"};
    record.inputUnits = {"", ""};
    double capacity = 0;
    std::string capCaption, capUnit;
    sourceCapacity(capacity, capCaption, capUnit);
    for (const std::string& field : fields) {
        if (field.empty()) {
            record.inputNames.push_back(capCaption);
            record.inputUnits.push_back(capUnit);
            continue;
        }
        record.inputNames.push_back(grid()->GetTextByNameAt(field, valueColumn(), nameColumn()));
        record.inputUnits.push_back(grid()->GetTextByNameAt(field, valueColumn(), unitColumn()));
    }
    // This assigns the headers afresh, so extra headers must be added after this method has run.
    record.headers = {firstKey(), secondKey(), text("name")};
}

// Fills both records for the stored kind. An unknown kind code returns false before either record
// is touched, and OnCalculate then ends without opening a window.
bool CTempGraph_HEATSOURCE::ReadRecords(TempScheduleRecord& real, TempScheduleRecord& uncut) {
    std::string tip;
    ReadTextField(tip, "tip");
    const std::optional<ScheduleKind> kind = scheduleKindFromCode(tip);
    if (!kind)
        return false;
    double capacity = 100.0;
    std::string capCaption, capUnit;
    sourceCapacity(capacity, capCaption, capUnit);
    const double tn_1 = number("tn_1");
    const double tn_5 = number("tn_5");
    switch (*kind) {
    case ScheduleKind::Heating: {
        HeatingScheduleInput in;
        in.rowCount = scheduleRowCount(tn_1, tn_5);
        in.tn_5 = tn_5;
        in.tn_1 = tn_1;
        in.tvn_r = number("tvn_r");
        in.t1_r = number("t1_r");
        in.t2_r = number("t2_r");
        in.t3_r = number("t3_r");
        in.q_r = number("q_r");
        in.t1_2r = number("t1_2r");
        in.t1_4r = number("t1_4r");
        in.t2_2r = number("t2_2r");
        in.uf = number("uf");
        in.v = number("v");
        in.tvb_tr = number("tvb_tr");
        in.sourceCapacity = capacity;
        real = makeHeatingRecord(in);
        setInputTexts(real, {"name", "tn_1", "tvn_r", "t1_r", "t2_r", "t3_r", "q_r", "t1_4r", "t1_2r",
                             "t2_2r", "tn_5", "tvb_tr", "", "uf", "v"});
        break;
    }
    case ScheduleKind::Raised: {
        RaisedScheduleInput in;
        // Both ends are counted: tn_1 = 8 and tn_5 = -30 give 39.
        in.rowCount = tn_1 - tn_5 + 1;
        in.tn_5 = tn_5;
        in.tn_1 = tn_1;
        in.tvn_r = number("tvn_r");
        in.t1_r = number("t1_r");
        in.t2_r = number("t2_r");
        in.t3_r = number("t3_r");
        in.q_r = number("q_r");
        in.q_gv = number("q_gv");
        in.t1_2r = number("t1_2r");
        in.t1_4r = number("t1_4r");
        in.tg_r = number("tg_r");
        in.tx_r = number("tx_r");
        in.tvb_tr = number("tvb_tr");
        in.t_gv1 = number("t_gv1");
        in.uf = number("uf");
        in.v = number("v");
        in.sourceCapacity = capacity;
        real = makeRaisedRecord(in);
        setInputTexts(real, {"name", "tn_1", "tvn_r", "t1_r", "t2_r", "t3_r", "q_r", "q_gv", "tn_5", "t1_2r",
                             "t1_4r", "tg_r", "tx_r", "tvb_tr", "t_gv1", "", "uf", "v"});
        break;
    }
    // Both corrected kinds share this branch and differ only in variant, 1 for CorrectedRaised and
    // 0 otherwise.
    default: {
        CorrectedScheduleInput in;
        in.variant = *kind == ScheduleKind::CorrectedRaised ? 1 : 0;
        in.rowCount = scheduleRowCount(tn_1, tn_5);
        in.tn_5 = tn_5;
        in.tn_1 = tn_1;
        in.tvn_r = number("tvn_r");
        in.t1_r = number("t1_r");
        in.t2_r = number("t2_r");
        in.t3_r = number("t3_r");
        in.q_r = number("q_r");
        in.q_gv = number("q_gv");
        in.t1_2r = number("t1_2r");
        in.t1_4r = number("t1_4r");
        in.t2_2r = number("t2_2r");
        in.g1 = number("g1");
        in.g2 = number("g2");
        // The draw scheme from the stored row, not from the grid.
        std::string pr;
        ReadTextField(pr, "pr");
        const int scheme = static_cast<int>(std::atof(pr.c_str()));
        // The range check comes before the cast, so a stored 7 or -1 becomes Switching instead of
        // an invalid enumerator. An empty field reads as 0 and passes the check.
        in.drawScheme = scheme >= 0 && scheme <= 3 ? static_cast<DrawScheme>(scheme) : DrawScheme::Switching;
        in.t2_gv = number("t2_gv");
        in.tx_r = number("tx_r");
        in.tvb_tr = number("tvb_tr");
        in.tg_r = number("tg_r");
        in.uf = number("uf");
        in.v = number("v");
        in.sourceCapacity = capacity;
        real = makeCorrectedRecord(in);
        setInputTexts(real, {"name", "tn_1",  "tvn_r", "t1_r",  "t2_r", "t3_r", "q_r",   "q_gv",
                             "tn_5", "t1_2r", "t1_4r", "t2_2r", "tg_r", "tx_r", "t2_gv", "tvb_tr",
                             "",     "pr",    "uf",    "v",     "g1",   "g2"});
        // The caption of the draw-scheme row becomes a fourth header, which the other kinds do not
        // have. It has to follow setInputTexts, which overwrites the list.
        real.headers.push_back(grid()->GetTextByNameAt("pr", valueColumn(), nameColumn()));
        break;
    }
    }
    // The uncut record is derived last, once the inputs, texts and headers of the real one are
    // complete.
    uncut = makeUncutRecord(real);
    return true;
}

void CTempGraph_HEATSOURCE::OnCalculate() {
    TempScheduleRecord real;
    TempScheduleRecord uncut;
    if (!ReadRecords(real, uncut))
        return;
    // The window holds pointers to the two local records. It is declared after them and therefore
    // destroyed first, so the pointers stay valid for its whole life.
    CTempGraph window(&real, &uncut, this);
    if (!window.ok())
        return;
    const int answer = windowRunner() ? windowRunner()(window) : window.exec();
    if (answer == QDialog::Accepted) {
        // A read-only session or a declined question returns here without a reload. A window
        // closed without acceptance skips the save but still reaches the reload below.
        if (exportSession().isEdit == 0)
            return;
        if (prompt::prompter().messageBox(kSaveQuestion, "Strova", prompt::Buttons::OkCancel,
                                          prompt::Icon::Question, prompt::Answer::Ok) != prompt::Answer::Ok)
            return;
        // The window worked on this same record, so whatever it left in the record is what gets
        // stored.
        SaveSchedule(real);
    }
    if (auto* owner = findOwnerWindow<HeatSourceGraphWindow>(this))
        owner->RefreshGraphPages(0);
}

// Replaces the expanded graph of this source with the record's rows, all or nothing. It returns
// false without a computed result, a database set or the right to edit.
bool CTempGraph_HEATSOURCE::SaveSchedule(const TempScheduleRecord& record) {
    if (exportSession().isEdit == 0 || !record.result || !databaseSet())
        return false;
    std::string stored;
    ReadTextField(stored, "kod_tg");
    // -1 stands for a source that has no graph code yet.
    int code = stored.empty() ? -1 : static_cast<int>(std::atof(stored.c_str()));
    // The transaction opens before a code is allotted, so a failure further down also undoes the
    // placeholder row. Every return before the commit gives the changes up.
    dao::Transaction transaction(databaseSet()->workspace());
    // A new code is one above the largest; its placeholder row goes with the DELETE.
    if (CDaoWork::FindOrInsertRow(SchemeDatabase, kGraphTable, "kod_tg", code) &&
        !StoreField(std::to_string(code), "kod_tg"))
        return false;
    // A code still negative here means no graph row could be found or added, so there is nothing
    // to attach the schedule to.
    if (code < 0)
        return false;
    dao::SqlText remove;
    remove.sql("DELETE FROM ")
        .table(kGraphTable)
        .sql(" WHERE ")
        .field("kod_tg")
        .sql(" = ")
        .value(static_cast<std::int32_t>(code));
    // The statements run in the order collected. The DELETE must stay first, because it matches by
    // code alone and would otherwise remove the new rows too.
    std::vector<dao::SqlText> statements;
    statements.push_back(remove);
    // Builds one INSERT with the graph code ahead of the given columns. Fields and values must
    // match in number and order: code 7 with tn and t1 as -30 and 150 fills kod_tg, tn and t1 with
    // 7, -30 and 150.
    auto insert = [&](const std::vector<const char*>& fields, const std::vector<double>& values) {
        dao::SqlText q;
        q.sql("INSERT INTO ").table(kGraphTable).sql(" ( ").field("kod_tg");
        for (const char* f : fields)
            q.sql(", ").field(f);
        q.sql(" ) VALUES ( ").value(static_cast<std::int32_t>(code));
        for (double v : values)
            q.sql(", ").value(v);
        q.sql(" )");
        statements.push_back(q);
    };
    // A series shorter than the row count is filled up with 0 rather than read past its end.
    const auto at = [](const std::vector<double>& v, int i) {
        return i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : 0.0;
    };
    const int rows = record.resultRowCount();
    // Result and column names do not match one to one: the result's t1w goes into column tv, and
    // the result's tv into t_bn. The same crossing holds for the other two kinds. Only this kind
    // writes Q_otn.
    if (const auto* r = std::get_if<HeatingScheduleResult>(&*record.result)) {
        for (int i = 0; i < rows; ++i)
            insert({"tn", "Q_otn", "t1", "t2", "t3", "tv", "t_bn"},
                   {at(r->tn, i), at(r->Qrel, i), at(r->t1, i), at(r->t2, i), at(r->t3, i), at(r->t1w, i),
                    at(r->tv, i)});
    } else if (const auto* r = std::get_if<RaisedScheduleResult>(&*record.result)) {
        // The hot-water temperature goes into tg, which the stored graph shows for "П".
        for (int i = 0; i < rows; ++i)
            insert({"tn", "t1", "t2", "tv", "t_bn", "tg"},
                   {at(r->tn, i), at(r->t1, i), at(r->t2, i), at(r->t1w, i), at(r->tv, i), at(r->tgv, i)});
    } else if (const auto* r = std::get_if<CorrectedScheduleResult>(&*record.result)) {
        // Same columns as for heating, without Q_otn.
        for (int i = 0; i < rows; ++i)
            insert({"tn", "t1", "t2", "t3", "tv", "t_bn"},
                   {at(r->tn, i), at(r->t1, i), at(r->t2, i), at(r->t3, i), at(r->t1w, i), at(r->tv, i)});
    }
    for (const dao::SqlText& statement : statements)
        if (!ExecuteSql(statement, SchemeDatabase))
            return false; // the transaction rolls every statement back; ExecuteSql showed the message
    transaction.commit();
    return true;
}

} // namespace pelta::dialogs

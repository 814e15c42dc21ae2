#pragma once
// "Расчет графика температур" of a heat source: the inputs of the source's
// temperature schedule for one season (a row of "TN_График нормативных
// температур" keyed by year and kod_ist). "Расчет" computes the schedule,
// shows it in the temperature schedule window and, on request, stores its
// rows as the expanded graph ("TG_Развернутый температурный график") in one
// transaction: a refused statement rolls all of it back with one message.

#include <string>

#include "dialogs/consumers/tempschedulerecord.h"
#include "dialogs/framework/duopagedialog.h"
#include "dialogs/pages/tempgraphpages.h"

class QPushButton;

namespace pelta::dialogs {

class CMainDlg_HEATSOURCE;

class CTempGraph_HEATSOURCE : public CDuoPageDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 268;
    static constexpr int kTipCodes = 0, kTipTexts = 1, kDrawCodes = 2, kDrawTexts = 3;

    CTempGraph_HEATSOURCE(CDatabaseSet* databases, const std::string& season, const std::string& sourceCode,
                          QWidget* parent = nullptr);

    QPushButton* calculateButton() const { return calculate_; }
    // Switches the kind's rows on and off for a stored `tip` code.
    void ApplyKindRows(const std::string& tip);
    void OnFieldLoaded(const std::string& field, const std::string& value) override;
    int OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) override;
    int OnCellAction(int code, int actionCode) override;

    // Fills the real and the uncut record from the grid; false for a `tip` without a kind.
    bool ReadRecords(consumers::TempScheduleRecord& real, consumers::TempScheduleRecord& uncut);
    // "Расчет".
    void OnCalculate();
    // Stores the computed rows under the page's kod_tg (a new code when it has none): true when all were
    // stored.
    bool SaveSchedule(const consumers::TempScheduleRecord& record);

    // The run of the schedule window; tests replace it (null restores the modal run).
    using WindowRunner = std::function<int(CTempGraph& window)>;
    static void setWindowRunner(WindowRunner runner);

protected:
    void OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double number(const std::string& field) const;
    std::string text(const std::string& field) const;
    void setInputTexts(consumers::TempScheduleRecord& record, const std::vector<std::string>& fields);
    void sourceCapacity(double& capacity, std::string& caption, std::string& unit);
    void storeAndShow(const std::string& field, const std::string& value);

    QPushButton* calculate_;
};

} // namespace pelta::dialogs

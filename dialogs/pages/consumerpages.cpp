#include "dialogs/pages/consumerpages.h"

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/librarystrings.h"
#include "dialogs/pages/cataloguepage.h"
#include "dialogs/pages/mixingratiodialog.h"
#include "dialogs/pages/realconsumerpages.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

void stepProgress(QWidget* window, int delta) {
    if (auto* consumer = dynamic_cast<RealConsumerWindow*>(window))
        consumer->StepProgress(delta);
}

// The consumer row's table, help table and key on a page.
void bindConsumerRow(CPageDialog& page) {
    page.pageDatabase = SchemeDatabase;
    page.tableName = std::string(kRealConsumerTable);
    page.helpTableName = "Help_" + std::string(kRealConsumerTable);
    page.keyFieldName = "nomer";
}

} // namespace

CConsumerLayoutPage::CConsumerLayoutPage(CMainDlg_REPOTREB* owner, int tab, CDatabaseSet* databases, int key,
                                         QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent), owner_(owner), tab_(tab) {
    bindConsumerRow(*this);
}

void CConsumerLayoutPage::OnInitDialog() {
    // The window's caption is the main page's.
    if (owner_)
        owner_->declareRealConsumerRows(tab_, combo(), grid());
    SetupHeader();
    stepProgress(elementWindow(), 10);
}

void CConsumerLayoutPage::Refresh() {
    if (owner_)
        owner_->declareRealConsumerRows(tab_, combo(), grid());
    SetupHeader();
}

void CConsumerLayoutPage::OnFieldLoaded(const std::string& field, const std::string& value) {
    if (owner_)
        owner_->realConsumerRowVisibility(field, value, tab_, combo(), grid());
}

void CConsumerLayoutPage::OnFieldRead(const std::string& field, std::string& value) {
    CMainDlg_REPOTREB::showBlankCode(field, value);
}

bool CConsumerLayoutPage::OnFieldEdited(const GridCellInfo& cell) {
    return owner_ && owner_->realConsumerFieldEdited(cell, tab_, combo(), grid());
}

// --- CCalc_REPOTREB ----------------------------------------------------------------------

CCalc_REPOTREB::CCalc_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent)
    : CConsumerLayoutPage(owner, kOrificeTab, databases, key, parent),
      runner_([] { return runMixingRatioDialog(); }) {
    setObjectName(QStringLiteral("CCalc_REPOTREB"));
}

void CCalc_REPOTREB::OnGridAction(CEditGrid& grid, int kind, int actionCode) {
    if (kind != EditorAction) {
        CConsumerLayoutPage::OnGridAction(grid, kind, actionCode);
        return;
    }
    OnCellAction(kCellActionCode, actionCode);
}

int CCalc_REPOTREB::OnCellAction(int code, int actionCode) {
    if (code != kCellActionCode)
        return 0;
    if (actionCode == kMixingRatio)
        applyMixingRatio();
    return 1;
}

bool CCalc_REPOTREB::applyMixingRatio() {
    if (exportSession().isEdit == 0 || !runner_)
        return false;
    const double ratio = runner_();
    if (!(ratio > 0))
        return false;
    const std::string text = text::formatC("%.1f", ratio);
    if (!UpdateFieldByKey(text, SchemeDatabase, std::string(kRealConsumerTable), "uf", "nomer", recordText()))
        return false;
    grid()->SetTextByName("uf", valueColumn(), text);
    return true;
}

// --- CCharPoints_POTREB ------------------------------------------------------------------

CCharPoints_POTREB::CCharPoints_POTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key,
                                       QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent), owner_(owner) {
    setObjectName(QStringLiteral("CCharPoints_POTREB"));
    bindConsumerRow(*this);
}

void CCharPoints_POTREB::OnInitDialog() {
    constexpr int kValueColumn = 2, kNameColumn = 1, kUnitColumn = 7, kPoints = 5;
    SetGridColumns(kValueColumn, kNameColumn, kUnitColumn);
    if (owner_)
        owner_->declareRealConsumerRows(CMainDlg_REPOTREB::kPointsTab, combo(), grid());
    CEditGrid& points = *grid();
    if (points.columnCount() > kUnitColumn) {
        for (int point = 1; point <= kPoints; ++point)
            points.SetColumnHeader(kValueColumn + point - 1, "    " + std::to_string(point) + "   ");
        points.SetColumnHeader(kNameColumn, "Наименование                       ");
        points.SetColumnHeader(kUnitColumn, libraryString(StringUnitHeader));
    }
    SetupHeader();
    stepProgress(elementWindow(), 10);
}

// --- CArchive_REPOTREB -------------------------------------------------------------------

CArchive_REPOTREB::CArchive_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key,
                                     QWidget* parent)
    : CConsumerLayoutPage(owner, kPassportTab, databases, key, parent) {
    setObjectName(QStringLiteral("CArchive_REPOTREB"));
}

} // namespace pelta::dialogs

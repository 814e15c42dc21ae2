#pragma once
// The temperature-graph pages: the table pages (the computed schedule, its
// inputs, the heat source's stored expanded graph) with their exports, the
// two charts, and the temperature schedule window that shows one computed
// schedule on three tabs.
//
// The pages find their window through the parent chain: the schedule pages
// the CTempGraph window, the stored-graph pages the heat-source window
// through HeatSourceGraphWindow. Every value and key reaches SQL bound.

#include <QColor>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/consumers/tempschedulerecord.h"
#include "dialogs/framework/autocreatedialog.h"
#include "dialogs/framework/daowork.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/mainpagedialog.h"

class QCheckBox;
class QImage;
class QPainter;
class QPrinter;
class QPushButton;

namespace pelta::dialogs {

class CComboWindow;
struct ColumnList;

// The heat-source window as its graph pages see it.
class HeatSourceGraphWindow {
public:
    virtual ~HeatSourceGraphWindow() = default;
    // The main page's n_rasp with the caption and unit of its row; false without a value.
    virtual bool GetNRaspTexts(std::string& value, std::string& caption, std::string& unit) = 0;
    // Reloads the graph pages: 0 all of them, 2 the chart only.
    virtual void RefreshGraphPages(int flag) = 0;
};

// The nearest window up the parent chain of `widget` that is a T; null when none.
template <typename T> T* findOwnerWindow(QWidget* widget);

// The schedule writers' hooks: the column choice (true for "Далее >") and the
// opener of the printed page. Tests replace them; null restores the defaults.
using ColumnChooser = std::function<bool(ColumnList& columns, QWidget* parent)>;
void setColumnChooser(ColumnChooser chooser);
using DocumentOpener = std::function<bool(const QString& path)>;
void setDocumentOpener(DocumentOpener opener);

// The common base of the table pages.
class CTempGraphDialog : public CAutoCreateDialog, public GridPage {
    Q_OBJECT
public:
    static constexpr int kCopyButton = 180;
    static constexpr int kPrint = 288;
    static constexpr int kCopyToClipboard = 289;
    static constexpr int kSaveToFile = 291;

    CTempGraphDialog(int templateId, QWidget* parent);

    CEditGrid* grid() const { return grid_; }
    CComboWindow* combo() const { return combo_; }
    QPushButton* copyButton() const { return button_; }
    // The window whose caption titles the exports; null when none.
    virtual QWidget* GetOwnerWindow() const;

    // The table as tab-separated text and as HTML, UTF-8; 0 when nothing complete was written.
    virtual int WriteSpreadsheetText(std::string& text);
    virtual int WriteHtml(std::string& text);

    void OnCopyToClipboard();
    void OnSaveToFile();
    void OnPrint();
    // The file command after the save dialog: the writer by the name's
    // extension ("xls", "htm", "html" in any case), else by the chosen filter
    // (0 spreadsheet, 1 HTML). A writer that answers 0 leaves no file.
    bool SaveToFile(const QString& path, int filterIndex);
    // The print command: the HTML into a private folder kept for the session,
    // then opened; the path written, empty when nothing was.
    QString PrintToFile();

    int OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) override;
    // The grid's committed edit; nonzero accepts the text.
    virtual int OnCellEdited(int column, int row, const std::string& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The title line of the exports: the owner's caption + "." + CR; empty without an owner.
    std::string titleLine() const;
    // The columns to write: all, or the user's choice (false when cancelled).
    bool chooseColumns(std::vector<int>& columns, bool ask);
    void writeRows(std::string& text, const std::vector<int>& columns) const;
    void writeHtmlRows(std::string& text, const std::vector<int>& columns) const;
    // Sets up the grid's columns, rows (header included), header height and widths.
    void setupTable(int columns, int rows, const std::vector<std::string_view>& titles);

private:
    void showCopyMenu();

    CEditGrid* grid_;
    CComboWindow* combo_;
    QPushButton* button_;
};

class CTempGraph;

// "Таблица": the computed rows, edited in memory.
class CMain_TempGraph : public CTempGraphDialog {
    Q_OBJECT
public:
    explicit CMain_TempGraph(QWidget* parent = nullptr);
    void OnInitDialog();
    int OnCellEdited(int column, int row, const std::string& text) override;

private:
    void FillCells(consumers::TempScheduleRecord& record);
    bool initialised_ = false;
};

// "Исходные данные": the inputs of the computed schedule.
class CIsh_TempGraph : public CTempGraphDialog {
    Q_OBJECT
public:
    explicit CIsh_TempGraph(QWidget* parent = nullptr);
    void OnInitDialog();
    int WriteSpreadsheetText(std::string& text) override;
    int WriteHtml(std::string& text) override;

private:
    bool initialised_ = false;
};

// One row of the stored expanded graph.
struct StoredGraphRow {
    double Q_otn = 0, t1 = 0, t2 = 0, t3 = 0, tv = 0, t_bn = 0, tg = 0;
};
// Rows by outdoor temperature, highest first.
using StoredGraphRows = std::map<double, StoredGraphRow, std::greater<double>>;

// The graph code of the heat source with element key `nomer` and its rows
// (in the order read); no code: nullopt.
struct StoredGraph {
    std::optional<int> kod_tg;
    std::vector<std::pair<double, StoredGraphRow>> rows;
};
StoredGraph loadStoredGraph(CDaoWork& work, int nomer);

// "Ввод графика" of the heat-source window: the stored expanded graph, each
// edit written back at once.
class CMain_TempGraph2 : public CTempGraphDialog, public CDaoWork {
    Q_OBJECT
public:
    CMain_TempGraph2(CDatabaseSet* databases, const std::string& season, const std::string& sourceCode,
                     int nomer, QWidget* parent = nullptr);

    void Reload();
    int OnCellEdited(int column, int row, const std::string& text) override;

    const std::string& kind() const { return tip_; }
    std::optional<int> graphCode() const { return kod_tg_; }
    // The stored field of a column under the page's kind; empty for column 0 and outside.
    std::string fieldOfColumn(int column) const;

private:
    void LoadRows();

    std::string sourceCode_;
    int nomer_;
    StoredGraphRows rows_;
    std::optional<int> kod_tg_;
    std::string tip_;
};

// One curve: outdoor temperatures and water temperatures.
struct ChartSeries {
    std::vector<double> x;
    std::vector<double> y;
    QColor colour;
    int width = 2;
    bool visible = true;
    int count() const { return static_cast<int>(std::min(x.size(), y.size())); }
};
// Supply, return, after mixing, with wind.
using ChartSet = std::array<ChartSeries, 4>;

// The common part of the two charts: layout, scale, drawing, read-out, exports.
class TempChartBase : public CAutoCreateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 271;
    static constexpr int kLeft = 75, kTop = 40, kRight = 615, kBottom = 278;
    static constexpr int kBackLeft = 15, kBackTop = 12, kBackRight = 675, kBackBottom = 300;
    // Line boxes: supply, return, mixing, wind.
    static constexpr std::array<int, 4> kLineBoxes = {165, 116, 117, 119};

    explicit TempChartBase(QWidget* parent);

    // The whole picture on any painter (screen, image, SVG, printer).
    void DrawChart(QPainter& painter);
    QImage chartImage();
    QByteArray chartSvg();
    // The screen as shown: chart, read-out and crosshair.
    QImage screenImage();

    QCheckBox* lineBox(int series) const { return lineBoxes_[static_cast<std::size_t>(series)]; }
    QPushButton* copyButton() const { return button_; }
    bool mixingAvailable() const { return mixing_; }
    double xmin() const { return xmin_; }
    double xmax() const { return xmax_; }
    double kx() const { return kx_; }
    // The X labels (none without rows) and the Y labels, as drawn.
    std::vector<std::string> xLabels();
    std::vector<std::string> yLabels() const;
    // The pixel of a value pair.
    QPoint mapPoint(double x, double y) const;
    // The read-out texts shown (empty when blank).
    const std::string& readoutX() const { return readoutX_; }
    const std::string& readoutY() const { return readoutY_; }
    QPoint crosshair() const { return last_; }

    // The printer's factor: height / 300 in landscape, else width / 675.
    static int printFactor(int pageWidth, int pageHeight, bool landscape);
    bool PrintTo(QPrinter& printer);
    bool SaveToFile(const QString& path);
    void OnCopyToClipboard();
    void OnSaveToFile();
    void OnPrint();

    // The mouse as the page sees it, in page pixels.
    void pressAt(QPoint point);
    void moveTo(QPoint point);
    void releaseAt(QPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // The sets drawn, in order, and whether mixing is drawn for each.
    virtual std::vector<ChartSet*> sets() = 0;
    virtual void drawTitle(QPainter&) {}
    virtual bool tracksMoves() const { return false; }
    virtual QString fileName() const { return QStringLiteral("graph.svg"); }
    virtual QString documentName() const;
    void computeScale();
    void setMixing(bool on);
    static bool inside(QPoint p);

    std::array<QCheckBox*, 4> lineBoxes_{};

private:
    void showCopyMenu();
    void writeReadout(QPoint p);

    QPushButton* button_;
    bool mixing_ = true;
    bool dragging_ = false;
    QPoint last_{-1, -1};
    std::string readoutX_, readoutY_;
    double xmin_ = 0, xmax_ = 0, kx_ = 0, ymin_ = 0, ky_ = 200.0 / (kBottom - kTop);
};

// "График" of the schedule window: the computed ("Качественный") and the
// uncut ("Нормативный") schedule.
class CGraph_TempGraph : public TempChartBase {
    Q_OBJECT
public:
    static constexpr int kQualityBox = 122;
    static constexpr int kNormBox = 125;

    explicit CGraph_TempGraph(QWidget* parent = nullptr);
    void OnInitDialog();
    // The sets read from the window's records.
    void loadSets(consumers::TempScheduleRecord& current, consumers::TempScheduleRecord& uncut);

    QCheckBox* setBox(int set) const { return set == 0 ? quality_ : norm_; }
    ChartSet& set(int index) { return index == 0 ? sets_[0] : sets_[1]; }
    void OnLineBox(int series);
    void OnSetBox(int set);

protected:
    std::vector<ChartSet*> sets() override { return {&sets_[0], &sets_[1]}; }
    void drawTitle(QPainter& painter) override;
    bool tracksMoves() const override { return true; }
    QString fileName() const override;
    QString documentName() const override;

private:
    std::array<ChartSet, 2> sets_;
    QCheckBox* quality_;
    QCheckBox* norm_;
    std::array<std::string, 3> titleNames_, titleValues_;
    bool initialised_ = false;
};

// "График" of the heat-source window: the stored expanded graph.
class CGraph_TempGraph2 : public TempChartBase, public CDaoWork {
    Q_OBJECT
public:
    CGraph_TempGraph2(CDatabaseSet* databases, const std::string& season, const std::string& sourceCode,
                      int nomer, QWidget* parent = nullptr);
    void Reload();
    ChartSet& series() { return set_; }
    void OnLineBox();

protected:
    std::vector<ChartSet*> sets() override { return {&set_}; }

private:
    void LoadRows();
    void applyRows();

    ChartSet set_;
    int nomer_;
    std::optional<int> kod_tg_;
};

// The modal window of one computed schedule: "График", "Таблица", "Исходные данные".
class CTempGraph : public CMainPageDialog {
    Q_OBJECT
public:
    // Computes the uncut schedule, then the real one; a failed check shows
    // its message and leaves ok() false (no pages).
    CTempGraph(consumers::TempScheduleRecord* real, consumers::TempScheduleRecord* uncut,
               QWidget* parent = nullptr);

    bool ok() const { return ok_; }
    consumers::TempScheduleRecord* current() const { return current_; }
    consumers::TempScheduleRecord* uncut() const { return uncut_; }
    const std::string& kindText() const { return kindText_; }
    CGraph_TempGraph* chartPage() const { return chart_; }
    CMain_TempGraph* tablePage() const { return table_; }
    CIsh_TempGraph* inputPage() const { return inputs_; }
    void UpdateCaption();

private:
    bool RunSchedule();

    consumers::TempScheduleRecord* current_;
    consumers::TempScheduleRecord* uncut_;
    bool ok_ = false;
    std::string kindText_;
    CMain_TempGraph* table_ = nullptr;
    CIsh_TempGraph* inputs_ = nullptr;
    CGraph_TempGraph* chart_ = nullptr;
};

template <typename T> T* findOwnerWindow(QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* found = dynamic_cast<T*>(w))
            return found;
    return nullptr;
}

} // namespace pelta::dialogs

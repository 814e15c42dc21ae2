#pragma once
// The heat-source pages of this library: the main page of a row of
// "Источник тепла" (CMainDlg_HEATSOURCE), the monthly operating schedule
// (CWorkGraph_HEATSOURCE, "GO_Месячный график работы источника") and the
// calculation settings (CRas_ras_HEATSOURCE, "TN_График нормативных
// температур"), the last two keyed by the season's year and the source code.
//
// The main page owns the pair of keys: the year of the source's heat-supply
// system and its kod_ist. An edit of nomer_sys or kod_ist asks the element
// window (HeatSourceKeyWindow) to re-key its two-key pages and is stored only
// when the window agrees; a refusal, or a window that cannot re-key, leaves
// the row, the cell and the keys as they were. Keys reach SQL only as bound
// values.
//
// "Установить температуры" on the schedule sets each month's supply and
// return temperature from the source's temperature graph at the month's
// long-term outdoor temperature of the source's system; a month the graph has
// no rows for keeps its values.

#include "dialogs/framework/duopagedialog.h"
#include "dialogs/pages/cataloguepage.h"

namespace pelta::dialogs {

class CMainDlg_HEATSOURCE;

// The element window of a heat source, as its main page sees it.
class HeatSourceKeyWindow {
public:
    virtual ~HeatSourceKeyWindow() = default;
    // The main page's key texts changed (GetKeyStrings): nonzero when the
    // window re-keyed its two-key pages to them.
    virtual int OnKeysChanged(CMainDlg_HEATSOURCE& page) = 0;
};

class CMainDlg_HEATSOURCE : public CCataloguePage {
    Q_OBJECT
public:
    static constexpr int kSystemCodes = 0;
    static constexpr int kSystemTexts = 1;
    static constexpr int kStateCodes = 2;
    static constexpr int kStateTexts = 3;
    static constexpr int kKindCodes = 4;
    static constexpr int kKindTexts = 5;
    static constexpr int kYearCodes = 6;
    static constexpr int kYearTexts = 7;
    static constexpr int kSchemeCodes = 8;
    static constexpr int kSchemeTexts = 9;
    static constexpr int kPipeCodes = 10;
    static constexpr int kPipeTexts = 11;

    CMainDlg_HEATSOURCE(CDatabaseSet* databases, int& key, QWidget* parent = nullptr);
    static PageDeclaration Declaration();

    bool OnFieldEdited(const GridCellInfo& cell) override;
    // The season year and the source code.
    void GetKeyStrings(std::string& year, std::string& code) const;
    // The stored n_rasp, and the caption and unit cells of its row; false
    // when the value cannot be read.
    bool GetNRaspTexts(std::string& value, std::string& caption, std::string& unit);
    // "Источник тепла " + key caption + " : Свойства [ Отопительный сезон - year ]".
    void SetSeasonCaption();

protected:
    void FillLists(ComboLists& lists) override;
    void OnInitDialog() override;

private:
    // The year of the system `nomerSys` through lists 6 and 7; the number itself when they do not know it.
    std::string yearOfSystem(const std::string& nomerSys) const;
    // Asks the window to take the key texts; false when it refuses or cannot.
    bool askWindow();

    std::string year_;
    std::string code_;
};

// The monthly operating schedule of a heat source and season.
class CWorkGraph_HEATSOURCE : public CDuoPageDialog {
    Q_OBJECT
public:
    static constexpr int kTemperaturesAction = 1;

    // Finds or appends the row of (year, code) when the window may edit.
    CWorkGraph_HEATSOURCE(CDatabaseSet* databases, const std::string& year, const std::string& code,
                          QWidget* parent = nullptr);

    // The page on the row of (year, code), found or appended, and its values
    // read again; false when that row cannot be had.
    bool Rekey(const std::string& year, const std::string& code);
    // 0 for another code than 10; "Установить температуры" for action 1; 1 otherwise.
    int OnCellAction(int code, int actionCode) override;
    // "Установить температуры": true when the temperatures were set.
    bool SetMonthlyTemperatures();

protected:
    void OnInitDialog() override;
};

// The calculation settings of a heat source and season.
class CRas_ras_HEATSOURCE : public CDuoPageDialog {
    Q_OBJECT
public:
    CRas_ras_HEATSOURCE(CDatabaseSet* databases, const std::string& year, const std::string& code,
                        QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
};

// "Характерные точки" of a heat source: one row of G1n_ist_1 .. G1n_ist_5
// under the caption and unit of G1n_ist_1, stored as typed.
class CCharPoints_HEATSOURCE : public CPageDialog {
    Q_OBJECT
public:
    static constexpr int kPoints = 5;

    CCharPoints_HEATSOURCE(CDatabaseSet* databases, int key, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
};

} // namespace pelta::dialogs

#pragma once
// The real consumer's pages whose rows the main page declares from the
// consumer's field layout: the orifice page "Дроссели" (CCalc_REPOTREB, tab
// 3, with the mixing-ratio calculator behind uf), the loads "Нагрузки"
// (CHeat_REPOTREB, tab 2), the characteristic points
// (CCharPoints_POTREB, tab 6, points side by side) and the passport "Архив"
// (CArchive_REPOTREB, tab 7). Without a main page a page shows no rows and
// stores nothing.

#include <functional>

#include "dialogs/framework/pagedialog.h"

namespace pelta::dialogs {

class CMainDlg_REPOTREB;
class CNagruz;

// A page of the consumer row showing one tab of the main page's layout.
class CConsumerLayoutPage : public CPageDialog {
    Q_OBJECT
public:
    CConsumerLayoutPage(CMainDlg_REPOTREB* owner, int tab, CDatabaseSet* databases, int key,
                        QWidget* parent = nullptr);

    CMainDlg_REPOTREB* ownerPage() const { return owner_; }
    int tab() const { return tab_; }
    // Declares the rows again (after a scheme change) and reads them.
    void Refresh();

    void OnFieldLoaded(const std::string& field, const std::string& value) override;
    void OnFieldRead(const std::string& field, std::string& value) override;
    bool OnFieldEdited(const GridCellInfo& cell) override;

protected:
    void OnInitDialog() override;

private:
    CMainDlg_REPOTREB* owner_;
    int tab_;
};

class CCalc_REPOTREB : public CConsumerLayoutPage {
    Q_OBJECT
public:
    static constexpr int kOrificeTab = 3;
    static constexpr int kMixingRatio = 4;

    CCalc_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent = nullptr);

    // Replaces the mixing-ratio calculator (tests); it answers the ratio, or -1.
    void setMixingRatioRunner(std::function<double()> runner) { runner_ = std::move(runner); }
    // 0 for another code than 10; the mixing ratio for action 4; 1 otherwise.
    int OnCellAction(int code, int actionCode) override;
    // Runs the calculator and stores a positive ratio with one decimal into uf.
    bool applyMixingRatio();

private:
    std::function<double()> runner_;
};

// The page "Нагрузки": the hot-water unevenness coefficient from two
// reference tables and the design heating or ventilation load of the
// consumer's building behind the call buttons of its rows.
class CHeat_REPOTREB : public CConsumerLayoutPage {
    Q_OBJECT
public:
    static constexpr int kLoadsTab = 2;
    static constexpr int kTemplate = 245;
    static constexpr int kPickerTemplate = 239;
    // Action codes.
    static constexpr int kUnevennessSp = 1;
    static constexpr int kUnevennessSnip = 2;
    static constexpr int kHeatingLoad = 5;
    static constexpr int kVentilationLoad = 6;

    // Runs the design-load dialog; true on "Сохранить".
    using DesignLoadRunner = std::function<bool(CNagruz&)>;

    CHeat_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent = nullptr);

    void setDesignLoadRunner(DesignLoadRunner runner) { designLoadRunner_ = std::move(runner); }
    // 0 always; anything but code 10 is ignored.
    int OnCellAction(int code, int actionCode) override;
    // The picker of gvs_max (actions 1 and 2); true when a row was chosen.
    bool pickUnevenness(int actionCode);
    // The design load (actions 5 and 6); true when it was stored.
    bool designLoadAction(int actionCode);

private:
    DesignLoadRunner designLoadRunner_;
};

// The construction year of a year text "%d.%d.%d" (its third number); 0 otherwise.
int constructionYear(const std::string& text);

class CCharPoints_POTREB : public CPageDialog {
    Q_OBJECT
public:
    CCharPoints_POTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;

private:
    CMainDlg_REPOTREB* owner_;
};

class CArchive_REPOTREB : public CConsumerLayoutPage {
    Q_OBJECT
public:
    static constexpr int kPassportTab = 7;

    CArchive_REPOTREB(CMainDlg_REPOTREB* owner, CDatabaseSet* databases, int key, QWidget* parent = nullptr);
};

} // namespace pelta::dialogs

#pragma once
// CUf: the mixing ratio u of a consumer's elevator or a heat source's
// schedule, worked out from three temperatures or from two flows. Every edit
// the user makes recomputes it; the result shows with one decimal while the
// ratio keeps full precision. A text that does not read as a number, T3
// equal to T2 or a zero G0 shows "Ошибка" and makes the ratio -1.

#include <QDialog>

#include "dialogs/pages/pipecalc.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace pelta::dialogs {

class CUf : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 167;
    static constexpr int kT1 = 187;
    static constexpr int kT2 = 188;
    static constexpr int kT3 = 189;
    static constexpr int kFlow = 190;
    static constexpr int kOwnFlow = 191;
    static constexpr int kResult = 192;
    static constexpr int kByTemperatures = 193;
    static constexpr int kByFlows = 194;

    explicit CUf(QWidget* parent = nullptr);

    QLineEdit* edit(int id) const;
    QLabel* resultLabel() const { return result_; }
    QRadioButton* modeButton(MixingMode mode) const;
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The ratio: -1 when the last computation failed.
    double ratio() const { return ratio_; }
    MixingMode mode() const { return mode_; }
    void setMode(MixingMode mode);
    void recompute();

private:
    void enableForMode();

    MixingMode mode_ = MixingMode::Temperatures;
    double ratio_ = 2.2;
    QLabel* result_;
    QRadioButton* temperatures_;
    QRadioButton* flows_;
    QPushButton* accept_;
    QPushButton* cancel_;
};

// Runs CUf without a parent: its ratio after "Принять", -1 after "Отменить".
double runMixingRatioDialog();

} // namespace pelta::dialogs

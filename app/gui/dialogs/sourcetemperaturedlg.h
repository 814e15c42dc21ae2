#pragma once
// "Укажите температуры на выходе  источников": a fixed supply temperature per
// heat source of the scheme (150 °C offered), which the actual-regime run
// passes to trelk as "-Tist" pairs.

#include <QDialog>
#include <map>
#include <string>
#include <vector>

class QTableWidget;

namespace pelta::app {

class CSourceTemperatureDlg : public QDialog {
    Q_OBJECT
public:
    // One row per code of `sourceCodes`, in their order.
    explicit CSourceTemperatureDlg(const std::vector<std::string>& sourceCodes, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    // After OK: each source's temperature (a text that is no number gives 0).
    const std::map<std::string, double>& result() const { return result_; }

    void accept() override;

private:
    QTableWidget* table_;
    std::map<std::string, double> result_;
};

} // namespace pelta::app

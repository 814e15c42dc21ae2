#pragma once
// The table window's small dialogs: the query "Запрос" (one row of
// conditions on the current column), the choice of visible columns, the
// column format sheet "Ячейки" and the print header and footer.

#include <QDialog>
#include <QFont>

#include <functional>
#include <string>
#include <vector>

#include "results/recordquery.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace pelta::results {

// "Запрос": caption, "Мин", "Макс", "больше или равно", "меньше или равно", "равно".
class CQueryDlg : public QDialog {
    Q_OBJECT
public:
    // `check` answers whether the input is acceptable (false: the message in
    // its text, the dialog stays open).
    using Check = std::function<bool(const QueryInput&, std::string& error)>;
    CQueryDlg(QWidget* parent, const QString& caption, Check check = {});
    QueryInput input() const;
    QTableWidget* grid() const { return grid_; }
    void accept() override;

private:
    QTableWidget* grid_;
    Check check_;
};

// "Укажите отображаемые столбцы таблицы": one ticked entry per column.
class CColumnsDlg : public QDialog {
    Q_OBJECT
public:
    CColumnsDlg(QWidget* parent, const std::vector<QString>& labels, const std::vector<bool>& checked);
    std::vector<bool> checked() const;
    QTableWidget* grid() const { return grid_; }

private:
    QTableWidget* grid_;
};

// A column's format: font and paragraph alignment.
struct CellFormat {
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// "Ячейки": the pages "Шрифт" and "Выравнивание" on a start format.
class CCellFormatSheet : public QDialog {
    Q_OBJECT
public:
    CCellFormatSheet(QWidget* parent, const CellFormat& start);
    CellFormat format() const;

private:
    QFontComboBox* family_;
    QSpinBox* size_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QComboBox* horizontal_;
};

// "Заголовок": the print header's left and right texts and the footer ("$f": the title).
class CHeaderFooterDlg : public QDialog {
    Q_OBJECT
public:
    CHeaderFooterDlg(QWidget* parent, const QString& left, const QString& right, const QString& footer);
    QString left() const;
    QString right() const;
    QString footer() const;
    // The texts are also to be the defaults of tables without a layout of their own.
    bool saveAsDefault() const;

private:
    QLineEdit* left_;
    QLineEdit* right_;
    QLineEdit* footer_;
    QCheckBox* asDefault_;
};

} // namespace pelta::results

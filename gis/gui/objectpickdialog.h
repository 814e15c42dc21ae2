#pragma once
// "Выберите объект для редактирования": the map objects found under a point,
// one line per object (its layer's name). Choosing a line draws that object
// highlighted on the view; the dialog keeps at most one highlight and removes
// it before it ends. It ends with the code of the action chosen.

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace pelta::gismap {
class CMapLayer;
}

namespace pelta::gisgui {

class ObjectPickDialog : public QDialog {
    Q_OBJECT
public:
    // The end codes besides QDialog::Accepted ("Редактировать") and Rejected.
    enum Action : int { Delete = 157, Move = 1367, TechnicalCondition = 1369, Label = 1371 };

    // Draws one object highlighted on the view, and removes that drawing.
    struct Highlighter {
        std::function<void(const gismap::CMapLayer& layer, std::int32_t objectId)> show;
        std::function<void()> clear;
    };

    ObjectPickDialog(QWidget* parent, Highlighter highlighter, const QString& caption = QString());

    void AddObject(gismap::CMapLayer& layer, std::int32_t objectId);
    // An action the caller cannot carry out stays disabled with `reason` as its tip.
    void setUnavailable(int action, const QString& reason);
    // The check box "Надпись" switches the labels of the chosen object's layer
    // through `labelSwitch` (layer, object, on; false: not switched). Without
    // one the box stays hidden.
    using LabelSwitch = std::function<bool(const std::string& layer, std::int32_t objectId, bool on)>;
    void setLabelSwitch(LabelSwitch labelSwitch);
    QCheckBox* labelCheck() const { return labelCheck_; }

    // After anything but a cancel: the chosen object (-1: none).
    std::string chosenLayer() const { return chosenLayer_; }
    std::int32_t chosenObject() const { return chosenObject_; }

    QListWidget* list() const { return list_; }
    QPushButton* button(int id) const;
    void choose(int row);
    void done(int code) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void removeHighlight();
    void switchLabels(bool on);

    Highlighter highlighter_;
    LabelSwitch labelSwitch_;
    std::vector<std::pair<gismap::CMapLayer*, std::int32_t>> entries_;
    std::map<int, QString> unavailable_;
    std::map<int, QPushButton*> buttons_;
    QListWidget* list_;
    QCheckBox* labelCheck_;
    std::string chosenLayer_;
    std::int32_t chosenObject_ = -1;
    bool highlighted_ = false;
};

} // namespace pelta::gisgui

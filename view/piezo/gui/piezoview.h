#pragma once
// The piezometric graph window: a horizontally scrolled canvas over a
// profile, zoomed 1 to 10 times the window's width, with its info window,
// section navigation by keys, printing (one page per zoom step) and the copy
// of the picture to the clipboard. It reads the network through a model
// source and rebuilds its profile in place when the model reloads its
// network, keeping zoom, switches and the current section.

#include <QAbstractScrollArea>
#include <QPointer>
#include <functional>
#include <memory>

#include "model/schememodel.h"
#include "platform/fs/folders.h"
#include "view/piezo/piezolayout.h"
#include "view/piezo/piezoprofile.h"
#include "view/piezo/savedheads.h"

namespace pelta::profile {
class Profile;
}

class QPlainTextEdit;
class QPrinter;

namespace pelta::piezo {

class PiezoHost;
class PiezoTableWindow;

// The small tool window that shows the data of the current section.
class PiezoInfoWindow : public QWidget {
    Q_OBJECT
public:
    explicit PiezoInfoWindow(QWidget* parent);
    // Shows a text with "\r\n" line ends as lines.
    void setInfoText(const std::string& text);
    QString infoText() const;
    QPlainTextEdit* edit() const { return edit_; }

signals:
    // The user closed the window (it is hidden, not destroyed).
    void closedByUser();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPlainTextEdit* edit_;
};

class PiezoView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The model of the scheme and the database the profile reads; null
    // while there is none.
    using ModelSource = std::function<model::CSchemeModel*()>;

    explicit PiezoView(ModelSource source, QWidget* parent = nullptr);
    ~PiezoView() override;

    // Builds the profile along the graph's direction (its path list).
    void BuildProfile();
    // The model behind the source may have been replaced: listen to the new
    // one and rebuild along the kept direction.
    void ModelReplaced();

    const PiezoProfile& profile() const { return profile_; }
    PiezoSwitches& switches() { return switches_; }
    const PiezoSwitches& switches() const { return switches_; }
    PiezoInfoWindow* infoWindow() const { return info_; }
    int scrollX() const;

    // The program around the graph (dialogs, windows, the scheme view); the
    // commands that need it do nothing without one.
    void setHost(std::unique_ptr<PiezoHost> host);
    PiezoHost* host() const { return host_.get(); }
    // The profile that keeps the five info-row switches ("Settings",
    // "IsInfoP0" … "IsInfoP4"): read now, written back when the view goes.
    void useSettings(profile::Profile& settings);

    void ZoomIn();
    void ZoomOut();
    void ResetZoom();
    // The double graph: off when on; else the saved result the user picks
    // (or deletes) becomes the second regime.
    void ToggleDoubleGraph();
    // Saves the direction under a name the user types into "Направления".
    void SaveDirection();
    // A new table window over a snapshot of the profile; null without a direction.
    PiezoTableWindow* OpenTable();
    // The workbook of the graph with its picture at 1024 × 768; empty on
    // success, else why not.
    std::string ExportWorkbook(const std::string& outputFolder,
                               const std::filesystem::path& programFolder = fs::programFolder());
    // The picture of the graph drawn for a client area of `size`.
    QImage renderImage(QSize size) const;
    void ChooseDirection();
    void ShowCurrentSection();
    void ChooseFont();
    void EditInfoRows();
    // The heads of the saved result of the double graph, by node; none while
    // no saved result was read.
    const std::optional<SavedHeads>& savedHeads() const { return savedHeads_; }
    void ShowSectionInfo();
    // One page per zoom step; each page draws the next horizontal slice.
    void Print(QPrinter& printer);
    // The drawing of the client area as SVG (physical size from the frame)
    // and PNG on the clipboard.
    void CopyPicture();
    // The picture of the client area, as painted on the screen.
    QImage renderImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Rebuild(const std::vector<model::NodeKey>& path);
    void ApplySavedResult();
    void Tell(const std::string& text);
    void ListenToModel();
    void UpdateScrollBar();
    PiezoLayout currentLayout() const;

    ModelSource source_;
    PiezoProfile profile_;
    PiezoSwitches switches_;
    PiezoInfoWindow* info_ = nullptr;
    std::shared_ptr<const model::CSchemeModel::ReloadListener> listener_;
    model::CSchemeModel* listened_ = nullptr;
    std::unique_ptr<PiezoHost> host_;
    profile::Profile* settings_ = nullptr;
    std::optional<SavedHeads> savedHeads_;
};

// Opens the graph along the direction of the model's graph, or answers why
// not (an empty text on success).
QString directionProblem(const model::CSchemeModel* model);

} // namespace pelta::piezo

#pragma once
// The object card of a map object whose layer is a shapefile: the object's
// dBASE attributes as rows of the editable grid (number, field name, value).
// Nothing is written back. The window can be resized: the grid follows the
// size and the buttons keep their distance to the bottom-right corner.

#include <memory>
#include <string>

#include "results/records/recordgriddialog.h"

namespace pelta::exchange {
class CShapeReader;
}
namespace pelta::gismap {
class CDigitalMap;
}

namespace pelta::results {

// The shapefile of the map's current layer; empty when it has none.
std::string shapefileOfCurrentLayer(const gismap::CDigitalMap& map);

class CShapeRecordDlg : public RecordGridDialog {
    Q_OBJECT
public:
    // Reads record `record` (0-based; negative: none) of the shapefile of the
    // map's current layer. The integer argument is not used.
    CShapeRecordDlg(QWidget* parent, int, const gismap::CDigitalMap& map, const QString& caption, int record);
    // The same on a shapefile named by its path (extension optional).
    CShapeRecordDlg(QWidget* parent, const std::string& shapefile, const QString& caption, int record);
    ~CShapeRecordDlg() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillGrid();

    std::unique_ptr<exchange::CShapeReader> reader_;
    bool recordRead_ = false;
    QSize previousSize_; // of the last resize; empty before the first
};

} // namespace pelta::results

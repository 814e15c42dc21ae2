#pragma once
// A small reader of ASCII DXF for a background drawing: layers, line types,
// a few header values and the common drawing entities; everything else is
// passed over. Group codes and keywords are looked up in one constant table,
// exactly (case-sensitive); a code line's leading blanks and tabs are
// skipped, trailing blanks stay. Lines longer than 1023 characters are cut
// (one warning); values that are not numbers read as 0; a file that ends
// before EOF ends the reading there. Texts are kept once each in the
// drawing's string pool, up to a bound; then no more texts are kept.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelta::exchange {

// Keyword numbers: group codes are 1000 + the code ("ONE" counts as 1001);
// words are the values of DxfWord. 0: not a keyword.
enum DxfWord : int {
    kDxfNone = 0,
    kDxfArc = 1,
    kDxfAttdef,
    kDxfAttrib,
    kDxfBlock,
    kDxfBlocks,
    kDxfCircle,
    kDxfEllipse,
    kDxfDimension,
    kDxfEndblk,
    kDxfEndsec,
    kDxfExtmin,
    kDxfExtmax,
    kDxfPextmin,
    kDxfPextmax,
    kDxfInsunits,
    kDxfSeqend,
    kDxfEndtab,
    kDxfEntities,
    kDxfEof,
    kDxfHeader,
    kDxfInsert,
    kDxfLayer,
    kDxfLine,
    kDxfLimmin,
    kDxfLimmax,
    kDxfCmlscale,
    kDxfLtype,
    kDxfPlinewid,
    kDxfPoint,
    kDxfPolyline,
    kDxfLwpolyline,
    kDxfSection,
    kDxfShape,
    kDxfSolid,
    kDxfStyle,
    kDxfTable,
    kDxfTables,
    kDxfTracewid,
    kDxfMeasurement,
    kDxfText,
    kDxfHatch,
    kDxfSpline,
    kDxfTrace,
    kDxfVertex,
    kDxfView,
    kDxfMtext,
    kDxfViewport,
    kDxfDictionary,
    kDxfXrecord,
    kDxfScale,
    kDxf3dface,
    kDxfRegion,
    kDxfRay,
    kDxfWipeout,
    kDxfImage,
    kDxfAcadProxyObject,
    kDxfDwgcodepage,
    kDxfAcadver,
};
constexpr int kDxfCodeBase = 1000;

// The keyword number of a line's text; 0 for a text that is not in the table.
int dxfKeywordId(std::string_view text);

struct DxfLayer {
    std::string_view name;
    int flags = 0;
    int colour = 7;
    std::string_view lineType;
    int serial = 0;
    int plot = 1; // group 290
};

struct DxfLineType {
    std::string_view name;
    std::string_view description;
    int alignment = 0;
    int dashCount = 0;
    double totalLength = 0.0;
    std::vector<double> dashes;
    int flags = 0;
};

struct DxfEntity {
    int kind = 0; // the entity's keyword
    // Bounding box in drawing units; all zero for kinds without one.
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    const DxfLayer* layer = nullptr; // none when the drawing has no such layer
    int colour = 0;                  // group 62
    // LINE: start, end; CIRCLE and ELLIPSE: centre; TEXT: insertion, second
    // point; SOLID: four corners; POLYLINE, LWPOLYLINE, SPLINE, HATCH: their
    // points (x, y pairs).
    std::vector<double> points;
    double radius = 0.0; // CIRCLE
    double majorX = 0.0; // ELLIPSE: end of the major axis from the centre
    double majorY = 0.0;
    double ratio = 0.0;    // ELLIPSE axis ratio
    std::string_view text; // TEXT, MTEXT (raw bytes, pooled)
    std::string_view style;
    std::string_view lineType;
    double height = 0.0;
    double widthFactor = 0.0;
    double rotation = 0.0;
    double oblique = 0.0;
    int flags = 0;
    int generation = 0;
    int justification = 0;
    double startWidth = 0.0;
    double endWidth = 0.0;
    double constantWidth = 0.0;
    double scaleX = 1.0; // INSERT
    double scaleY = 1.0;
};

// How the drawing's texts are decoded.
enum class DxfTextEncoding { Cp1251, Utf8 };

struct DxfDrawing {
    double limMinX = 0.0, limMinY = 0.0, extMinX = 0.0, extMinY = 0.0;
    double limMaxX = 0.0, limMaxY = 0.0, extMaxX = 0.0, extMaxY = 0.0;
    double pextMinX = 0.0, pextMinY = 0.0, pextMaxX = 0.0, pextMaxY = 0.0;
    double multilineScale = 0.0;
    double polylineWidth = 0.0;
    double traceWidth = 0.0;
    int insertionUnits = 0;
    int measurement = 0;
    std::string version;  // $ACADVER
    std::string codePage; // $DWGCODEPAGE
    DxfTextEncoding encoding = DxfTextEncoding::Cp1251;
    // Point extents grown by LWPOLYLINE, SPLINE and VERTEX points.
    double pointMinX = 1e100, pointMaxX = -1e100, pointMinY = 1e100, pointMaxY = -1e100;
    double unitFactor = 100.0;       // scheme world units per drawing unit
    std::vector<DxfEntity> entities; // in file order
    std::deque<DxfLayer> layers;
    std::deque<DxfLineType> lineTypes;
    std::vector<std::string> messages; // warnings of the read, one line each

    // The string pool.
    std::string_view intern(std::string_view text);
    std::size_t pooledTexts() const { return pool_.size(); }
    std::size_t pooledBytes() const { return poolBytes_; }
    std::size_t poolLimit = 64u << 20;
    const DxfLayer* findLayer(std::string_view name) const;

private:
    struct PoolHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, PoolHash, std::equal_to<>> pool_;
    std::size_t poolBytes_ = 0;
    bool poolFullTold_ = false;
    std::unordered_map<std::string_view, const DxfLayer*> layerByName_;
    friend class DxfReader;
};

// Reads the whole file into `drawing`. False, with the reason (naming the
// file) in `error`, for a file that does not open or is a binary DXF.
bool dxfReadFile(const std::string& path, DxfDrawing& drawing, std::string& error);
// The same from an open file (the caller closes it); `name` names it in messages.
bool dxfReadFile(std::FILE* file, const std::string& name, DxfDrawing& drawing, std::string& error);

// The scheme world extent of the plotted entities (entities whose box is the
// single point x = 0 are left out); false when there is none.
bool dxfSetView(const DxfDrawing& drawing, double& minX, double& maxX, double& minY, double& maxY);

// A drawing's text as UTF-8: decoded by the drawing's encoding, then every
// \U+XXXX turned into its character; at most 999 characters.
std::string dxfDecodeText(const DxfDrawing& drawing, std::string_view raw);

// The unit factor of an $INSUNITS value (0 reads as millimetres).
double dxfUnitFactor(int insertionUnits);

} // namespace pelta::exchange

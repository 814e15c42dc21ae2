#pragma once
// The property windows of network elements, which the dialog library shows;
// the scheme model opens them through this interface (the GUI installs the
// real one, tests a recording stand-in).

#include <cstdint>
#include <string>

namespace pelta::model {

// The window's end code when it was cancelled or not shown.
inline constexpr int kWindowCancelled = 2;

struct ElementWindowRequest {
    std::string table;        // the element's table
    std::string databasePath; // the scheme database
    std::int32_t row = -1;    // nomer of the row shown
    std::string resultTable;  // the result table of the element kind
    std::int32_t firstResultKey = -1;
    std::int32_t secondResultKey = -1;
};

// How a window ended: its end code and the key of the row it ended on (a
// row the window created for row -1 or a key of no row; gone again unless
// the code is 1).
struct ElementWindowEnd {
    int code = kWindowCancelled;
    std::int32_t key = -1;
};

class ElementWindows {
public:
    virtual ~ElementWindows() = default;
    // Shows the window of the row; its end code (kWindowCancelled: nothing to apply).
    virtual int showElementWindow(const ElementWindowRequest& request) = 0;
    // As showElementWindow, with the key of the row the window ended on; by
    // default the request's row.
    virtual ElementWindowEnd showElementWindowWithKey(const ElementWindowRequest& request) {
        return {showElementWindow(request), request.row};
    }
    // Shows the map object card of the row (the object-card working mode);
    // its end code. The result context of the request plays no part.
    virtual int showGeobaseObjectCard(const ElementWindowRequest& request) = 0;
};

} // namespace pelta::model

#pragma once
// The in-memory model of one open scheme database behind one scheme view: the
// database cursor, the graph shown (the whole network or the inner scheme of
// one node), the texts and lookup maps the loader fills, and the lock file
// through which running instances serialise their writes. Everything that
// belongs to one open scheme lives here (the building map, the orifice home
// column, the column numbers of the element tables, the scheme rotation), so
// several schemes can be open at once.
//
// Failures: the loader skips what it cannot read and says why in
// loadMessages (naming the element); it reports no failure to the caller.
// Database exceptions of the one write it makes are caught and reported
// there too.

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbaccess/schemerotation.h"
#include "model/drect.h"
#include "model/elementrecord.h"
#include "model/networkgraph.h"
#include "model/schemelockfile.h"
#include "platform/dao/sqltext.h"
#include "platform/text/codepage.h"

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::model {

class CConsumerSchemeData;

// A text label of the scheme (table "Текст").
struct SchemeText {
    std::int32_t nomer = -1;
    std::string faceName;
    double height = 0.0; // world units
    int charSet = 1;
    double x = 0.0;
    double y = 0.0;
    std::string text;
};

// Texts are ordered by position, x first; two texts at one position are one entry.
struct TextPositionLess {
    bool operator()(const SchemeText& a, const SchemeText& b) const {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }
};

struct Building {
    double h = 0.0;
    double geodz = 0.0;
};

// Column numbers (1-based, -1 absent) of an element table, refreshed each
// time the loader opens it; other code finds a row's state, diameter and
// length columns through them.
struct ElementColumns {
    int sost = -1;
    int diametr = -1;
    int dlina = -1;
};

// The row selection of a table restricted to the inner scheme of `subnet`
// (kod_p and uzel_p are its code and name, as bound values), or to the rows of
// the network itself when `subnet` is null. `table` must come from the
// model's fixed lists.
dao::SqlText selectBySubnet(std::string_view table, const ElementRecord* subnet);

class CSchemeModel {
public:
    CSchemeModel();
    virtual ~CSchemeModel();
    CSchemeModel(const CSchemeModel&) = delete;
    CSchemeModel& operator=(const CSchemeModel&) = delete;

    // Loading ----------------------------------------------------------------

    // Builds the network of the scheme database on `schemeDb`: the whole
    // network (subnet null) or the inner scheme of `subnet`. Loading the whole
    // network while the whole graph is kept restores it without reading.
    bool LoadNetwork(ElementRecord* subnet);
    bool LoadSchemesAndSources();
    bool LoadSpecialNodes(const ElementRecord* subnet);
    bool ResetResults();
    bool LoadResults(const ElementRecord* subnet);
    // Names and kinds of the geobase tables of the PS database (psDatabasePath).
    bool LoadGeobaseNames();
    // Releases the inner-scheme graph; the whole graph stays as wholeGraph.
    bool FreeNetwork();
    // Deletes the kept whole graph, so that the next load reads it afresh.
    bool DeleteSecondGraph();

    // Queries ----------------------------------------------------------------

    bool IsSchemeShown(const std::string& schemeCode) const;
    // Drawn to scale: average span above 10 m, or 0 while geobase layers are
    // loaded, or a background map, or fewer than 5 nodes.
    bool IsDetailed(bool geobaseLoaded) const;
    CNetworkGraph* wholeGraph() const { return wholeGraph_.get(); }
    SchemeLockFile& lockFile() { return lockFile_; }

    // Set by the owner before the first load --------------------------------

    dbaccess::CDbFile* schemeDb = nullptr;
    const CConsumerSchemeData* consumerSchemeData = nullptr; // may stay null
    std::string psDatabasePath;                              // "База данных ПС"
    dbaccess::SchemeRotation rotation;
    // How long a write waits for another instance's lock: ten tries a second apart.
    fs::LockOptions writeLockOptions;

    // Filled by the loader ---------------------------------------------------

    CNetworkGraph* graph = nullptr; // shown: wholeGraph, or the inner-scheme graph
    // The node whose inner scheme is shown (the model's copy of the record the
    // load was given); null for the whole network.
    ElementRecord* currentSubnet = nullptr;
    DRect bounds;
    std::string consumptionCode; // kodur
    std::string systemName;      // name_sys
    std::string schemeCode;      // kod_rs
    double defaultDiametr = 1000.0;
    double defaultDiametrUsl = 1000.0;
    double defaultTol = 0.0;
    double averageSpan = 0.0;
    int rights = 1;
    int lastNodeNumber = 0;
    int mapShown = 0;
    std::set<SchemeText, TextPositionLess> texts;
    std::map<std::string, std::string, text::Cp1251Less> schemeDistrict; // kod_rs → name_rn
    std::map<std::string, std::string, text::Cp1251Less> schemeSource;   // kod_rs → kod_ist
    std::map<std::string, int, text::Cp1251Less> schemeShown;            // kod_rs → pr_show
    std::set<std::string, text::Cp1251Less> sourceCodes;
    std::map<std::string, NodeKey, text::Cp1251Less> sourceNodes; // kod_ist → node key
    std::map<std::int32_t, Building> buildingMap;
    int orificeHomeColumn = -1; // dru_home of Диафрагма
    std::array<ElementColumns, 14> elementColumns{};
    // Additional schemes shown in the same view, each with its own graph.
    std::map<std::string, std::unique_ptr<CSchemeModel>, text::Cp1251Less> additionalSchemes;
    // What the last load skipped, one line per element.
    std::vector<std::string> loadMessages;

private:
    class Loader;
    friend class Loader;

    std::unique_ptr<CNetworkGraph> wholeGraph_;
    std::unique_ptr<CNetworkGraph> innerGraph_;
    std::unique_ptr<ElementRecord> subnetRecord_;
    SchemeLockFile lockFile_;
};

} // namespace pelta::model

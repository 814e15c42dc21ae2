#pragma once
// `COldScheme`: the converter's model of the older product's drawing. Nodes
// (`COldNode`, keyed by object code, node name and side, texts in 1251 bytes)
// are joined by sections (`COldSection`) through one link (`COldLink`) at
// each end. The model is built from the project's rows, given points and
// polylines by an old scheme file or a coordinate text, and written into the
// output database through the rows' keys.

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace pelta::dao {
class Database;
}

namespace pelta::converter {

class COldProject;
struct COldLink;
struct COldSection;

// Side bytes in code page 1251.
constexpr char SideSupply = static_cast<char>(0xCF); // "П"
constexpr char SideReturn = static_cast<char>(0xCE); // "О"

struct NodeKey {
    std::string code; // 1251 bytes
    std::string name; // 1251 bytes
    char side = ' ';

    // Code, then name byte by byte (unsigned), then the side as a signed byte.
    bool operator<(const NodeKey& other) const;
    bool operator==(const NodeKey& other) const = default;
};

struct COldNode {
    NodeKey key;
    std::int32_t x = 0, y = 0;
    std::int32_t serial = -1; // key of the node's row; -1 none
    std::uint8_t width = 0, height = 0;
    std::string label;
    char kind = ' ';
    std::uint8_t flags = 0;       // bit 0 consumer node
    std::vector<COldLink*> links; // newest first

    void SetBox(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, char boxKind);
};

struct COldSection {
    bool hasPolyline = false;
    std::vector<std::pair<std::int32_t, std::int32_t>> polyline;
    std::int32_t serial = -1; // key of the section's row; -1 none
    bool schemeOnly = false;  // drawn by the scheme file but named by no project row
    int kind = -1;            // kind of the project row that named it
};

struct COldLink {
    COldNode* node = nullptr;
    COldLink* partner = nullptr;
    COldSection* section = nullptr;
    std::uint8_t flags = 0; // bit 0: this end is the section's first end
};

// Lower case, "_" and "/" as "-", a "-" between a digit and a non-digit
// dropped, Latin "a" as Cyrillic "а", Cyrillic "з" as "3" (1251 bytes).
std::string normalizeNodeName(const std::string& ansi);

// One field of a comma-separated line from `pos`; returns the position after it.
std::size_t nextCsvField(const std::string& line, std::size_t pos, std::string& field);

class COldScheme {
public:
    COldScheme() = default;
    COldScheme(const COldScheme&) = delete;
    COldScheme& operator=(const COldScheme&) = delete;

    void LoadFromProject(COldProject& project);
    // Each reader raises ConvertError when its file cannot be read.
    void ReadCxe(const std::string& path);
    void ReadTxt(const std::string& path);
    void ReadTxt2(const std::string& path);

    // Writes points and polylines into the open output database (the
    // coordinate writer, coordinatewriter.cpp). Returns the
    // number of tables it could not open.
    int WriteCoordinates(pelta::dao::Database& db);

    COldNode& FindOrAddNode(const NodeKey& key);
    COldLink* Connect(const NodeKey& first, const NodeKey& second);
    void MarkNode(const std::string& code, const std::string& name, char side, std::int32_t serial,
                  bool consumer);
    void MarkSection(const NodeKey& first, const NodeKey& second, std::int32_t serial, int kind);

    const std::map<NodeKey, COldNode>& nodes() const { return nodes_; }
    // A line (UTF-8) per element a reader left out because a value of it was
    // out of range.
    const std::vector<std::string>& droppedElements() const { return dropped_; }
    const COldNode* findNode(const NodeKey& key) const;
    bool coordinatesRead() const { return coordinatesRead_; }

private:
    bool WriteNodeCoordinates(pelta::dao::Database& db, const std::string& table);
    bool WriteSectionCoordinates(pelta::dao::Database& db, const std::string& table);

    std::map<NodeKey, COldNode> nodes_;
    std::deque<COldLink> links_;
    std::deque<COldSection> sections_;
    bool loadedFromProject_ = false;
    bool coordinatesRead_ = false;
    std::vector<std::string> dropped_;
};

} // namespace pelta::converter

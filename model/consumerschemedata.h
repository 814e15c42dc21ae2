#pragma once
// The standard heat-substation schemes of real consumers, read from the
// auxiliary database "Вспомогат.mdb": the tab layout (which fields of the
// real-consumer table apply to each scheme type) and the internal equipment
// scheme of each scheme number (two-node elements with their end nodes, and
// make-up nodes). The application keeps one object and hands it to the scheme
// models; nothing locks it.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/codepage.h"

namespace pelta::dao {
class Database;
}

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::model {

struct SchemeNodeRecord {
    std::string name;     // node name, at most 24 characters
    char32_t side = U' '; // blank common, "П" supply, "О" return
    double x = 0.0;
    double y = 0.0;
};

// Names in 1251 byte order, then the side as a signed 1251 byte.
struct SchemeNodeLess {
    bool operator()(const SchemeNodeRecord& a, const SchemeNodeRecord& b) const;
};

struct SchemeConnection {
    SchemeNodeRecord first;
    SchemeNodeRecord second;
    std::int32_t nomer_mesto = 0; // installation place of the equipment
    std::string destination;
};

// Writes a real rounded to 7 significant digits; a value of exactly 0 is not
// written (the column keeps its default).
void setFieldRounded(dbaccess::CDbFile& rows, std::string_view column, double value);
// An empty text stores Null, any other is converted to the column's type; a
// value the column refuses is passed over (false) and the row still updated.
bool setFieldTextOrNull(dbaccess::CDbFile& rows, std::string_view column, const std::string& value);

class CConsumerSchemeData {
public:
    using TabFlags = std::array<std::uint8_t, 256>;
    using NodeSet = std::set<SchemeNodeRecord, SchemeNodeLess>;
    using ConnectionsByTable = std::map<std::string, std::vector<SchemeConnection>, text::Cp1251Less>;

    // Reads "Исходные данные реального потребителя по вкладкам": flags of
    // column i + 3 per scheme type. Nothing when the file or table is missing.
    // A flag is the tab on which the consumer field of its column is shown
    // (0: none); for a load column, non-zero also means the scheme has that load.
    void loadConsumerTabLayout(const std::string& path);
    // The same from an auxiliary database already open.
    void loadConsumerTabLayout(dao::Database& db);
    // The flags of a scheme type, null when it is not in the layout.
    const TabFlags* findConsumerTabFlags(std::string_view schemeType) const;
    // The names of the flag columns, flag 0 first.
    const std::vector<std::string>& tabColumnNames() const { return tabColumns_; }
    // (column name, tab) of every flag column of a scheme type, in column
    // order; false when the type is not in the layout.
    bool consumerTabEntries(std::string_view schemeType,
                            std::vector<std::pair<std::string, int>>& entries) const;
    // Flag indices of the columns a14 and otopln; negative when missing.
    int a14FlagIndex() const { return a14FlagIndex_; }
    int otoplnFlagIndex() const { return otoplnFlagIndex_; }
    bool hasTabLayout() const { return !tabLayout_.empty(); }

    // Empties and rebuilds the equipment-scheme maps from the B5, B4 and B3 tables.
    void loadConsumerSchemeStructure(const std::string& path);
    // The same from an auxiliary database already open.
    void loadConsumerSchemeStructure(dao::Database& db);
    // The standard state of a valve inside a scheme: 1 for the installation
    // places 27 and 49, 2 for 39 and 50, 0 otherwise or when none matches.
    int getInternalValveState(std::string_view scheme, std::string_view firstName, char32_t firstSide,
                              std::string_view secondName, char32_t secondSide) const;

    // Writes the internal scheme `schemeNumber` of the consumer (kod, node name)
    // into the scheme database on `scheme`: one row per connection in its
    // element table, one "Узел" row per node and one "Водоразборный прибор"
    // row per make-up node, all owned by the consumer, in one transaction (a
    // part of the caller's when one is running). A table outside the two-node
    // element tables, or one the scheme database lacks, is reported in
    // `messages` and passed over; a database error undoes every row and
    // reaches the caller.
    void unfoldConsumerScheme(dbaccess::CDbFile& scheme, const std::string& kod,
                              const std::string& consumerName, const std::string& schemeNumber,
                              std::vector<std::string>& messages) const;

    const std::map<std::string, ConnectionsByTable, text::Cp1251Less>& schemeConnections() const {
        return schemeConnections_;
    }
    const std::map<std::string, NodeSet, text::Cp1251Less>& schemeNodes() const { return schemeNodes_; }
    const std::map<std::string, NodeSet, text::Cp1251Less>& schemeMakeupNodes() const {
        return schemeMakeupNodes_;
    }

private:
    std::map<std::string, TabFlags, text::Cp1251Less> tabLayout_;
    std::vector<std::string> tabColumns_;
    int a14FlagIndex_ = -1;
    int otoplnFlagIndex_ = -1;
    std::map<std::string, ConnectionsByTable, text::Cp1251Less> schemeConnections_;
    std::map<std::string, NodeSet, text::Cp1251Less> schemeNodes_;
    std::map<std::string, NodeSet, text::Cp1251Less> schemeMakeupNodes_;
};

} // namespace pelta::model

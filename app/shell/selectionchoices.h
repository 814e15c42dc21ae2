#pragma once
// The choices behind the small selection dialogs, without windows: the kinds
// of the export lists by name prefix, the per-layer databases of the layer
// chooser (one entry per layer, as many as the map has), and the query of the
// objects changed by a user since a date (values bound, names checked).

#include "platform/dao/sqltext.h"

#include <string>
#include <vector>

namespace pelta::app {

// "Полные " OUT_, "Компактные" CMP_, "Совмещенные" DBL_, "Расчетная схема"
// (no prefix), "Система теплоснабжения" HS_.
enum class ExportKind : int { Full = 0, Compact = 1, Combined = 2, Scheme = 3, HeatSupply = 4 };

ExportKind exportKindOf(const std::string& name);
// The prefix of a kind ("" for Scheme).
const char* exportPrefix(ExportKind kind);
// The name shown for an item of its own kind: without its prefix.
std::string exportShownName(const std::string& name);

// A layer as the layer chooser sees it.
struct ChooserLayer {
    std::string databasePath; // empty: the layer has no table cursor
    int kind = 0;
};

// Per layer, in layer order: its database when it has one and its kind is
// `kind` (any for -1), else empty.
std::vector<std::string> layerDatabases(const std::vector<ChooserLayer>& layers, int kind);
// True when any listed database differs from the first entry.
bool severalDatabases(const std::vector<std::string>& databases);

// The first entry of the changed-objects user list: no condition on the user.
inline constexpr const char* kAllUsers = "Все пользователи";

// SELECT * FROM [table] WHERE [date_archives] >= ? AND [operator] = ? ORDER BY
// [date_archives]; without the operator condition for kAllUsers. `sinceIso`
// is the first day as the table layer stores dates ("2026-01-31").
dao::SqlText changedObjectsStatement(const std::string& table, const std::string& user,
                                     const std::string& sinceIso);
// The tables the changed objects are chosen from, "Байпас" .. "Элеватор".
std::vector<std::string> changedObjectsTables();

} // namespace pelta::app

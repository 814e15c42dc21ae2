#pragma once
// The local hydraulic resistances installed on a pipe section: rows of
// "Местные сопротивления участка трубопровода" (scheme database) keyed by the
// section's two node keys, chosen from "08_Местные гидравлические
// сопротивления" (reference database). Node keys and names are bound values.
// Reading fails silently (false, nothing read); a write that fails shows the
// layer's message through the library's sink and changes nothing.

#include <optional>
#include <string>
#include <vector>

#include "dialogs/framework/daowork.h"

namespace pelta::dialogs {

inline constexpr const char* kInstalledResistanceTable = "Местные сопротивления участка трубопровода";
inline constexpr const char* kReferenceResistanceTable = "08_Местные гидравлические сопротивления";
inline constexpr const char* kReferenceResistanceHelpTable =
    "Help_08_Местные гидравлические сопротивления трубопровода";

// The two nodes of a section.
struct SectionNodes {
    NodeKeyText first;
    NodeKeyText second;
};

// One installed resistance, its values as display texts.
struct InstalledResistance {
    std::string name;
    std::string coefficient; // s_mest
    std::string count;       // k_mest
    std::string sum;         // sum_mest
};

// One reference resistance, its values as display texts.
struct ReferenceResistance {
    std::string name; // Name_Rm
    std::string minimum;
    std::string maximum;
};

// The section's installed resistances ordered by name.
bool readInstalledResistances(CDaoWork& work, const SectionNodes& nodes,
                              std::vector<InstalledResistance>& rows);
// Every reference resistance ordered by name.
bool readReferenceResistances(CDaoWork& work, std::vector<ReferenceResistance>& rows);
// The reference row of `name`; nothing when there is none.
std::optional<ReferenceResistance> findReferenceResistance(CDaoWork& work, const std::string& name);
// The sum of sum_mest over the section's rows (each display text read as a
// number); 0 when there are none or they cannot be read.
double sumInstalledResistances(CDaoWork& work, const SectionNodes& nodes);

// The texts of one installation as the count dialog gives them.
struct ResistanceInstallation {
    std::string coefficient;
    std::string count;
    std::string product;
};
// The coefficient read from the start of its text and the count as a whole
// number: nothing when the count is below 1; else the product K·S and S as
// "%.15g" and K as digits.
std::optional<ResistanceInstallation> resistanceInstallation(const std::string& coefficientText,
                                                             const std::string& countText);

// Replaces the section's row of `name` by one with the installation's values:
// the delete and the insert are one savepoint, so a failed insert leaves the
// row that was there. False (with the layer's message) when it failed.
bool installResistance(CDaoWork& work, const SectionNodes& nodes, const std::string& name,
                       const ResistanceInstallation& installation);
// Deletes the section's row of `name`; false (with the message) when that failed.
bool removeResistance(CDaoWork& work, const SectionNodes& nodes, const std::string& name);

} // namespace pelta::dialogs

/*
 * Reads a network database and renders a plain-text digest: a row count for each listed table that
 * exists, then a line of heat loads and a line on pipe sections and ground levels. Each number
 * comes from its own query on one read-only connection, reduced to a single value. A database
 * error leaves as a std::runtime_error that names the path.
 */
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

namespace pelta::netgen {

namespace {

// SUM, MIN and MAX over no rows still return one row, holding NULL, so the end-of-set check alone
// would not do. Both cases give 0.0, and value(0) is read only once a row is known to exist.
double first(dao::Database& db, const std::string& select) {
    dao::Recordset rs(db);
    rs.open(select, dao::RecordsetType::Snapshot);
    return rs.isEOF() || rs.value(0).isNullish() ? 0.0 : rs.value(0).toDouble();
}

// A figure in `format` ("%.1f"); a value no network has (a damaged or foreign
// file: 1e300, inf) in "%.6g", so a line stays a line.
std::string figure(const char* format, double value) {
    // "%.1f" would print 1e300 with some 300 digits, where "%.6g" gives 1e+300. NaN fails isfinite
    // and goes the same way.
    if (!std::isfinite(value) || std::fabs(value) >= 1e9)
        return text::formatC("%.6g", value);
    return text::formatC(format, value);
}

} // namespace

std::string summariseSchemeDatabase(const std::string& path) {
    using text::formatC;
    try {
        dao::Database db;
        dao::OpenOptions oo;
        oo.readOnly = true;
        db.open(path, oo);
        std::string out;
        for (const char* table :
             {"Источник тепла", "Потребитель реальный", "Потребитель обобщенный", "Здание", "Узел",
              "Узел присоединения", "Участок теплопровода", "Задвижка", "Диафрагма", "Элеватор",
              "Насосная станция", "Насосный агрегат", "Регулятор давления", "Регулятор расхода",
              "Узел с заданным напором", "Узел подпитки", "TN_График нормативных температур"}) {
            if (!db.tableExists(table))
                continue;
            const std::string name = table;
            std::size_t chars = 0;
            // UTF-8 continuation bytes have the form 10xxxxxx, so counting the others counts
            // characters. "Узел" has 8 bytes but 4 characters and gets 30 spaces to fill 34
            // columns.
            for (unsigned char ch : name)
                chars += (ch & 0xC0) != 0x80;
            // The difference is unsigned and would wrap for a name longer than 34 characters, so
            // such a name gets one space instead.
            out += name + std::string(chars < 34 ? 34 - chars : 1, ' ') +
                   formatC("%7.0f rows\n", first(db, "SELECT COUNT(*) FROM [" + name + "]"));
        }
        const double heating = first(db, "SELECT SUM(otoplz) + SUM(otopln) FROM [Потребитель реальный]") +
                               first(db, "SELECT SUM(otopl_zco) FROM [Потребитель обобщенный]");
        const double ventilation = first(db, "SELECT SUM(ventil) FROM [Потребитель реальный]") +
                                   first(db, "SELECT SUM(ventil_cv) FROM [Потребитель обобщенный]");
        const double hotWater =
            first(db, "SELECT SUM(gvpr) + SUM(gvop) + SUM(gvoo) + SUM(gvsm) + SUM(gvps) + SUM(gvpw) FROM "
                      "[Потребитель реальный]") +
            first(db, "SELECT SUM(gv_pr) FROM [Потребитель обобщенный]");
        out += "loads, Gcal/h: heating " + figure("%.1f", heating) + ", ventilation " +
               figure("%.1f", ventilation) + ", hot water " + figure("%.1f", hotWater) + "\n";
        // The summed length is divided by 1000 to print kilometres: 12500 shows as 12.5.
        out += "pipe sections: " +
               figure("%.1f", first(db, "SELECT SUM(dlina) FROM [Участок теплопровода]") / 1000) +
               " km, DN " + figure("%.0f", first(db, "SELECT MIN(diametr_usl) FROM [Участок теплопровода]")) +
               " to " + figure("%.0f", first(db, "SELECT MAX(diametr_usl) FROM [Участок теплопровода]")) +
               "; ground levels " + figure("%.1f", first(db, "SELECT MIN(geodz) FROM [Узел]")) + " to " +
               figure("%.1f", first(db, "SELECT MAX(geodz) FROM [Узел]")) + " m\n";
        return out;
    } catch (const dao::DaoException& e) {
        throw std::runtime_error("reading " + path + ": " + e.what());
    }
}

} // namespace pelta::netgen

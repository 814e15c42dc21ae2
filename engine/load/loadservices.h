#pragma once
// What the model load takes from the model lookups and the consumer stages:
// the reference objects and consumer records of the run, the design
// temperatures, the source temperatures and the consumer branches. The load
// calls them in its order; a part that is not there yet keeps the default,
// which adds nothing.

#include "engine/calc/characteristics/characteristicinputs.h"
#include "engine/driver/rowtap.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelta::dao {
class Database;
}

namespace pelta::engine {

// One row of "Потребитель реальный" or "Потребитель обобщенный" as the load
// reads it: the columns that decide how the consumer enters the model.
struct ConsumerRow {
    int nomer = -1;
    std::string kod, uzel, kod_p, uzel_p, pr_p;
    std::string sost;
    std::string cxema;      // real consumers: heat-substation scheme number
    std::string kodtr;      // design-temperature record
    std::string kodur;      // real consumers: specific-flow record
    std::string pr_avtomat; // real consumers: "А" automated substation
    std::string pr_avar_TP, prznz;
    double geodz = 0.0;
    double gvs_max = 0.0;
    double G_gvop = 0.0, G_gvoo = 0.0; // hot-water flows from the supply and return pipe
    int a12 = 0;                       // hot-water outlet height (m)
    // The load columns (Gcal/h), named as the real consumers' table has them.
    double otopln = 0.0, otoplz = 0.0, ventil = 0.0, gvpw = 0.0, gvps = 0.0, gvsm = 0.0, gvpr = 0.0;
    double gvop = 0.0, gvoo = 0.0, txz = 0.0, kondiz = 0.0, utechp = 0.0, utecho = 0.0, txop = 0.0,
           txoo = 0.0;
};

class ModelLoadServices {
public:
    virtual ~ModelLoadServices() = default;

    // The lookups the element characteristics read.
    virtual CharacteristicLookups& lookups() = 0;

    // -dross_yes: every consumer row rewritten before anything is read. The
    // regime run defers it into its results transaction (nothing read here
    // depends on the cleared values in a throttling run).
    virtual void writeBackConsumers(dao::Database&) {}
    // Heat-supply system, temperature graphs, calculation schemes, heat
    // sources and the keyed reference tables of the scheme.
    virtual void loadReferenceObjects(dao::Database&) {}
    // -mn: the enclosing network's system, graphs and sources, and its
    // calculation scheme kodM stored under kodM and kod.
    virtual void loadEnclosingReference(dao::Database& /*enclosing*/, std::string_view /*kod*/,
                                        std::string_view /*kodM*/) {}
    // The consumer and three-way-valve maps with their computed flows; `taps`
    // read the consumer tables in the same pass (a service that does not read
    // them leaves the taps unused).
    virtual void loadConsumers(dao::Database&, double /*outdoorTemperature*/, ConsumerTableTaps /*taps*/) {}
    // Whether the design-temperature record kodtr exists.
    virtual bool hasDesignTemps(std::string_view /*kodtr*/) const { return true; }
    // Supply temperature of the heat source kodIst at the outdoor temperature
    // (the -Tist value or the graph); nullopt when unknown.
    virtual std::optional<double> supplyTemperatureAt(std::string_view /*kodIst*/,
                                                      double /*outdoorTemperature*/) const {
        return std::nullopt;
    }
    // The consumer branches between the consumer's two nodes.
    virtual void addRealConsumerBranch(const ConsumerRow&, bool /*resistanceMode*/,
                                       double /*outdoorTemperature*/) {}
    virtual void addGeneralConsumerBranch(const ConsumerRow&, bool /*resistanceMode*/,
                                          double /*outdoorTemperature*/) {}
    // Whether the load keeps the rows of the element and consumer tables it
    // reads for the result writers (ModelLoadResult::resultRows), who then
    // read those tables no more.
    virtual bool keepsResultRows() const { return false; }
    // Slot 4 of the three-way valve at `valveKey`: the node "НС" of its scheme.
    virtual void setThreeWayValveNode(std::string_view /*valveKey*/, NetNode* /*node*/) {}
};

} // namespace pelta::engine

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/text/numtext.h"
#include "tools/netgen/designregime.h"
#include "tools/netgen/netgen.h"
#include "tools/netgen/random.h"
#include "tools/netgen/resistances.h"

namespace pelta::netgen {

namespace {

using text::formatC;

// The connection nodes of the shipped substation schemes: the supply inlet
// and the return outlet, which stand for the consumer's own two nodes.
const std::string kSchemeSupplyNode = "Т1";
const std::string kSchemeReturnNode = "Т2";
constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxSources = 99;

// Street grid of the district (m): quarters between streets, trunk mains on
// every second street.
constexpr double kQuarterWidth = 180;
constexpr double kQuarterHeight = 130;

// Design values of the 150/70 graph; the climate comes from the template's system.
constexpr double kIndoor = 18;
constexpr double kFlowPerLoad = 12.5; // t/h of network water per Gcal/h of heating (1000 / (150 - 70))
// Mixing coefficient of an elevator: (150 - 95) / (95 - 70), 95 the supply of the heating system.
constexpr double kMixing = 2.2;
constexpr double kRecirculationPercent = 10; // rez of a scheme with recirculation
constexpr double kRoughness = 0.5;           // mm, the design roughness of heat networks
constexpr double kLocalShare = 0.3;          // local losses of a section, a share of its friction loss

// Design friction losses per metre (m/m) at the design flow: mains some
// 6 mm/m, distribution branches and service pipes more.
constexpr double kMainLoss = 0.006;
constexpr double kBranchLoss = 0.02;
constexpr double kServiceLoss = 0.03;

// Design head losses (m) of a consumer's heating system and of each stage
// of its hot-water heater, the values a consumer gets when none is given.
constexpr double kSystemLoss = 1.5;
// Head the design regime keeps at every consumer over what it needs (m).
constexpr double kHeadReserve = 5;
// A building's heating system is kept full: return pressure its height and 5 m above.
constexpr double kFillReserve = 5;
// Full-open loss of a regulator at its design flow (m): sizes its capacity.
constexpr double kRegulatorOpenLoss = 1;
// Head of a booster station's working pump (m).
constexpr double kBoosterHead = 25;
// Smallest bore of an orifice or an elevator nozzle (mm).
constexpr double kSmallestThrottle = 3;

std::string num1(double v) {
    return formatC("%.1f", v);
}
// What a number keeps when written with 6 significant digits ("%.6g"), with
// one decimal ("%.1f", as num1 above); and a length
// in whole centimetres. The character conversions give printf's digits
// without its cost and without the locale.
double roundTrip(double v, std::chars_format format, int precision) {
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, v, format, precision);
    double value = v; // a value too long for the buffer stays as it is
    if (written.ec == std::errc())
        std::from_chars(digits, written.ptr, value);
    return value;
}
// The ratio of the maximum hourly to the average hot-water load of a
// consumer (a typical value of residential buildings; made up).
constexpr double kHotWaterPeakRatio = 2.0;

double sixDigits(double v) {
    return roundTrip(v, std::chars_format::general, 6);
}
double oneDecimal(double v) {
    return roundTrip(v, std::chars_format::fixed, 1);
}
double centimetres(double metres) {
    return std::round(metres * 100);
}

struct Point {
    double x = 0, y = 0;
};

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Coordinate text of a polyline (scheme units of 1 cm).
std::string coordText(std::initializer_list<Point> points) {
    std::string s;
    for (const Point& p : points)
        s += formatC("%.0f %.0f ", std::round(p.x * 100), std::round(p.y * 100));
    return s;
}

// Friction loss per metre (m/m) of a flow in t/h in a pipe of inner diameter `inner` mm.
double lossPerMetre(double flow, double inner) {
    return pipeResistancePerMetre(inner, kRoughness) * flow * flow;
}

// Insulation thickness (mm) the generator gives a pipe.
double insulationOf(const StandardPipe& pipe) {
    return pipe.nominal >= 300 ? 80 : 50;
}

// Outer diameter (mm) of a pipe with its insulation.
double insulatedOuter(const StandardPipe& pipe) {
    return pipe.inner + 2 * pipe.wall + 2 * insulationOf(pipe);
}

class Builder {
public:
    Builder(const Options& o, const ReferenceData& ref) : o_(o), ref_(ref), rng_(o.seed) {
        if (ref_.pipes.empty())
            throw std::runtime_error("no standard pipes");
        // Ground: a smooth relief of some tens of metres over a few kilometres.
        for (double& p : phase_)
            p = rng_.uniform(0, 2 * kPi);
        base_ = rng_.uniform(110, 160);
        findUsableSchemes();
    }

    Network build();

private:
    struct Consumer {
        int quarter = 0;
        bool general = false;
        double heating = 0, ventilation = 0, hotWater = 0; // Gcal/h
        // Design flows (t/h) the network carries to the consumer and back,
        // and the flow of its heating.
        double supplyFlow = 0, returnFlow = 0, heatingFlow = 0;
        bool elevator = false; // the heating takes its water through an elevator
        std::string scheme;
        const SchemeLoads* loads = nullptr; // what the scheme serves; null without a usable catalogue
        double buildingVolume = 0;          // m3
        int floors = 0;
        bool publicBuilding = false;
    };

    // The city plan that the steps of build() lay out and then write.
    struct Plan {
        int consumers = 0, perQuarter = 0, quarters = 0, quartersAcross = 0;
        int crossingsAcross = 0, crossingsDown = 0, crossings = 0; // trunk grid
        std::vector<std::vector<int>> inQuarter;                   // consumers by quarter
        std::vector<double> quarterFlow, quarterReturn;            // t/h by quarter, supply and return
        std::vector<double> crossingDemand, crossingReturn;        // t/h tapped at each crossing
        std::vector<int> sourceTap;                                // crossing of each source
        std::vector<int> parent, zone, order; // spanning tree: parent crossing, source, BFS order
        std::vector<double> depth, subtree;   // path length from the source, subtree demand
        std::vector<double> subtreeReturn;    // the water the subtree gives back
        std::map<int, int> boosterEdge;       // child crossing -> station number
        std::vector<int> pressureZone;        // a source's zone, or the zone behind a station
    };

    // Steps of build(), in order.
    void layOutCity();
    void makeConsumers();
    void placeSources();
    void growTrunkTree();
    bool dropSourcesWithoutDemand();
    void placeBoosterStations();
    void writeSources();
    void writeTrunkMains();
    void writeRings();
    void writeQuarter(int q);

    Point crossingPoint(int c) const;
    std::string crossingName(int c) const;
    int tapOf(int q) const; // the crossing quarter `q` is fed from
    // Whether crossing `c` feeds any consumer: mains are laid to those only
    // (a loop of mains without flow leaves the engine's Newton steps without
    // a slope to go by).
    bool served(int c) const { return plan_.subtree[static_cast<std::size_t>(c)] > 0; }

    // Row builders.
    void sourceRow(int number, const std::string& title, const std::string& code, const std::string& node,
                   const char* type, double z, double load, Point at);
    void normativeGraphsOf(const std::string& sourceCode);
    void scheduleRow(const std::string& sourceCode);
    void measuredSourceRows(const std::string& sourceName, const std::string& node, double flow, double back);
    void fixedHeadRow(const std::string& node, const std::string& supplyHead, const std::string& returnHead,
                      Point at);
    std::string boosterStation(int upCrossing, int downCrossing, Point mid, double flow);
    void regulatedEntry(const std::string& entry, Point entryPoint, const std::string& inner,
                        Point innerPoint, double flow, double back);
    TableRows::Row regulatorRow(TableRows& table, const std::string& from, std::string_view fromPipe,
                                const std::string& to, std::string_view toPipe, double capacity,
                                std::string_view deadBand, std::string_view type,
                                std::pair<Point, Point> line);
    void connectConsumer(int c, const std::string& chamber, Point chamberPoint, double direction,
                         const std::string& street, const std::string& quarterNumber);
    void elevatorRow(const std::string& consumer, const StandardElevator& standard, double heatingFlow);
    void orificeRow(const std::string& inlet, const std::string& consumer, double flow, double head,
                    Point from, Point to);
    void generalConsumerRow(const Consumer& cons, const std::string& name, const std::string& quarterNumber,
                            double z, Point at);
    std::string buildingRow(int c, const Consumer& cons, const std::string& street, double z, Point at);
    void realConsumerRow(const Consumer& cons, const std::string& name, const std::string& buildingName,
                         double z, bool elevator, Point at);

    // The design flows the engine takes for the consumer by its specific-flow
    // method: every load times its flow per load. A fixed-flow consumer takes
    // its circulating flow (with the recirculation of hot water drawn from the
    // supply) and the water drawn from the supply pipe at its supply node and
    // gives back the circulating flow less the water drawn from the return
    // pipe. Through an elevator the regime carries the heating flow alone, but
    // the throttling run takes every consumer by its design flows, so the
    // network is sized for those.
    void setFlows(Consumer& k) const {
        const SpecificFlows& f = ref_.specificFlows;
        const SchemeLoads* s = k.general ? nullptr : k.loads;
        const bool independent = s && s->otopln;
        k.heatingFlow = (independent ? f.otopln : f.otoplz) * k.heating;
        double closed = 0, fromSupply = 0, fromReturn = 0, recirculation = 0;
        const double hot = k.hotWater;
        if (!s || s->gvpr)
            closed = f.gvpr * hot;
        else if (s->gvsm)
            closed = f.gvsm * hot;
        else if (s->gvps)
            closed = f.gvps * hot;
        else if (s->gvpw)
            closed = f.gvpw * hot;
        else if (s->gvop)
            fromSupply = f.gvo * hot;
        else if (s->gvoo)
            fromReturn = f.gvo * hot;
        if (fromSupply > 0 && s->rez)
            recirculation = hot * f.rez * kRecirculationPercent * 0.01;
        const double circulating = k.heatingFlow + f.ventil * k.ventilation + closed + recirculation;
        k.supplyFlow = circulating + fromSupply;
        k.returnFlow = circulating - fromReturn;
    }

    // The available head the engine asks of a real consumer: 10 m, for
    // dependent heating 6 m or through an elevator 1.4 (1 + u)² times the
    // heating system's loss, plus the loss of the hot-water heater stages of
    // a mixed or two-stage scheme. A generalised consumer gets 10 m.
    double requiredHead(const Consumer& k) const {
        if (k.general)
            return 10;
        const SchemeLoads* s = k.loads;
        if (!s)
            return 6; // dependent heating without an elevator
        double heater = 0;
        if (k.hotWater > 0 && !(s->gvop || s->gvoo || s->gvpr)) {
            if (s->gvsm)
                heater = kSystemLoss;
            else if (s->gvps || s->gvpw)
                heater = 2 * kSystemLoss;
        }
        if (s->otopln)
            return 10 + heater;
        if (k.elevator)
            return 1.4 * (1 + kMixing) * (1 + kMixing) * kSystemLoss + heater;
        return 6 + heater;
    }

    // The smallest standard elevator whose mixing chamber passes the mixed
    // heating flow with the heating system's loss (the throat of elevator sizing).
    const StandardElevator* elevatorFor(double heatingFlow) const {
        const double throat = engine::sizeElevator(heatingFlow, 0, kMixing, kSystemLoss, 1).throatDiameter;
        for (const StandardElevator& e : ref_.elevators)
            if (e.chamber >= throat)
                return &e;
        return nullptr;
    }

    // Schemes a generated consumer may carry: with equipment, one kind of
    // heating, one hot-water load at most, and chosen back by their own loads.
    void findUsableSchemes() {
        for (const SchemeLoads& s : ref_.schemeLoads) {
            const int heating = s.otoplz + s.otopln;
            const int hotWater = s.gvop + s.gvoo + s.gvpr + s.gvsm + s.gvps + s.gvpw;
            if (std::find(ref_.schemes.begin(), ref_.schemes.end(), s.code) == ref_.schemes.end() ||
                heating != 1 || hotWater > 1 || (s.uf && !s.otoplz) ||
                schemeForLoads(ref_.schemeLoads, s, s.uf) != s.code)
                continue;
            usable_.push_back(&s);
        }
    }

    // A real consumer's scheme, and its loads made to be the loads that choose it:
    // a ventilation load only where a scheme serves one, an elevator scheme
    // only where a standard elevator fits, no hot water without a heater.
    // `pick` in [0, 1) chooses among the schemes that fit.
    void chooseScheme(Consumer& k, double pick) {
        auto index = [&](std::size_t n) {
            return std::min(n - 1, static_cast<std::size_t>(pick * static_cast<double>(n)));
        };
        if (usable_.empty()) {
            setFlows(k);
            if (!ref_.schemes.empty())
                k.scheme = ref_.schemes[index(ref_.schemes.size())];
            return;
        }
        bool ventilation = k.ventilation > 0;
        if (std::none_of(usable_.begin(), usable_.end(),
                         [&](const SchemeLoads* s) { return s->ventil == ventilation; })) {
            k.ventilation = 0;
            ventilation = false;
        }
        const bool elevatorFits = elevatorFor(ref_.specificFlows.otoplz * k.heating) != nullptr;
        std::vector<const SchemeLoads*> fit;
        for (const SchemeLoads* s : usable_)
            if (s->ventil == ventilation && (!s->uf || elevatorFits))
                fit.push_back(s);
        if (fit.empty()) {
            setFlows(k);
            return;
        }
        k.loads = fit[index(fit.size())];
        k.scheme = k.loads->code;
        if (!(k.loads->gvop || k.loads->gvoo || k.loads->gvpr || k.loads->gvsm || k.loads->gvps ||
              k.loads->gvpw))
            k.hotWater = 0;
        k.elevator = k.loads->uf;
        setFlows(k);
    }

    std::vector<const SchemeLoads*> usable_;

    double ground(Point p) const {
        return std::round((base_ +
                           22 * std::sin(2 * kPi * p.x / 5200 + phase_[0]) *
                               std::cos(2 * kPi * p.y / 4100 + phase_[1]) +
                           9 * std::sin(2 * kPi * (p.x + p.y) / 1900 + phase_[2])) *
                          10) /
               10;
    }

    const StandardPipe& pipeFor(double flow, double maxLoss, double minNominal) const {
        for (const StandardPipe& p : ref_.pipes)
            if (p.nominal >= minNominal && lossPerMetre(flow, p.inner) <= maxLoss)
                return p;
        return ref_.pipes.back();
    }

    // Rows ------------------------------------------------------------------

    void node(const std::string& name, Point p, const std::string& type) {
        placed_[name] = {p, type};
        const double z = ground(p);
        regime_.place(name, oneDecimal(z));
        nodes_.add()
            .integer("nomer", ++nodeNomer_)
            .text("kod_p", "")
            .text("uzel_p", "")
            .text("pr_p", " ")
            .text("kod", o_.kod)
            .text("uzel", name)
            .text("pr", " ")
            .text("h", "0")
            .number("geodz", oneDecimal(z))
            .text("name_typ", type)
            .number("x", centimetres(p.x))
            .number("y", centimetres(p.y))
            .text("podp", "+")
            .text("kod_owner", "1");
        ++nodeCount_;
    }

    // Writes a pipe section sized for `flow`; returns its resistance.
    double section(const std::string& a, Point pa, const std::string& b, Point pb, double flow,
                   double maxLoss, double minNominal, const std::string& pr1 = " ",
                   const std::string& pr2 = " ") {
        const StandardPipe& pipe = pipeFor(flow, maxLoss, minNominal);
        const double length = std::max(1.0, std::round(distance(pa, pb) * 10) / 10);
        const bool underground = pipe.nominal >= 50;
        if (isTrunkChamber(a) && isTrunkChamber(b))
            town_.pipelines.push_back({a, b, sixDigits(length), pipe.nominal, pipe.inner, pipe.wall});
        ends(sections_.add()
                 .integer("nomer", ++sectionNomer_)
                 .text("key_ut_p", " ")
                 .text("key_ut_o", " ")
                 .text("kod_p", "")
                 .text("uzel_p", "")
                 .text("pr_p", " "),
             a, pr1, b, pr2)
            .text("standard", pipe.standard)
            .integer("kod_truba", pipe.code)
            .integer("truba", 1) // one pipe each way: the engine divides the resistance by truba²
            .number("diametr", sixDigits(pipe.inner))
            .number("tol", sixDigits(pipe.wall))
            .number("diametr_usl", sixDigits(pipe.nominal))
            .number("dlina", sixDigits(length))
            .number("scher", sixDigits(kRoughness))
            .number("mestnoe", sixDigits(length > 100 ? 1.5 : 0.5))
            .number("dolja", kLocalShare)
            .text("kodkvp", "1")
            .text("kodkvo", "1")
            .text("name_calctpr", " ")
            .text("name_typ", underground ? "К" : "Б")
            // Channel sizes in millimetres, as the heat-loss formula reads them:
            // two insulated pipes side by side with 100 mm clear around them.
            .number("chanwidth", sixDigits(underground ? 2 * insulatedOuter(pipe) + 300 : 0))
            .number("chanheight", sixDigits(underground ? insulatedOuter(pipe) + 200 : 0))
            .number("kti", 1.0)
            .text("kolwork", "1")
            .text("kod_izol", "1")
            .number("thickizol", sixDigits(insulationOf(pipe)))
            .number("depth", sixDigits(pipe.nominal >= 200 ? 1.5 : 1.0))
            // Laid in the years of the four norm periods (before 1990, to 1997,
            // to 2003, later), the larger pipes earlier.
            .text("dateend", pipe.nominal >= 300   ? "1985-09-01"
                             : pipe.nominal >= 150 ? "1994-09-01"
                             : pipe.nominal >= 80  ? "2001-09-01"
                                                   : "2012-09-01")
            .text("podp", "+")
            .text("coord", coordText({pa, pb}))
            .text("kod_owner", "1")
            .text("pr_videlen", "0");
        ++sectionCount_;
        return sectionResistance(sixDigits(pipe.inner), kRoughness, sixDigits(length), kLocalShare);
    }

    // A link of the design regime that carries `supply` out and `back` in
    // through equal resistances on both pipes.
    int designLink(const std::string& from, const std::string& to, double resistance, double supply,
                   double back, double lift = 0) {
        return regime_.link(from, to,
                            {.supplyResistance = resistance,
                             .returnResistance = resistance,
                             .supplyFlow = supply,
                             .returnFlow = back,
                             .lift = lift});
    }

    // A node `name` on pipe `pipe` inside the scheme of `owner`, at x 40000;
    // the row handle comes by value (the one add() gives lives in this call).
    TableRows::Row innerNode(const std::string& owner, const std::string& name, std::string_view pipe,
                             int y) {
        return nodes_.add()
            .integer("nomer", ++nodeNomer_)
            .text("kod_p", o_.kod)
            .text("uzel_p", owner)
            .text("pr_p", " ")
            .text("kod", o_.kod)
            .text("uzel", name)
            .text("pr", pipe)
            .text("h", "0")
            .text("x", "40000")
            .integer("y", y)
            .text("podp", "+")
            .text("kod_owner", "1");
    }

    // Sets the columns of a device at node `node` of this scheme that no
    // other element owns: its state, no owner, the node itself.
    TableRows::Row& deviceAtNode(TableRows::Row& row, const std::string& node) const {
        return row.text("sost", " ")
            .text("kod_p", "")
            .text("uzel_p", "")
            .text("pr_p", " ")
            .text("kod", o_.kod)
            .text("uzel", node)
            .text("pr", " ");
    }

    // Sets the two ends of a line element: nodes `a` and `b` of this scheme on
    // the pipes `prA` and `prB`.
    TableRows::Row& ends(TableRows::Row& row, const std::string& a, std::string_view prA,
                         const std::string& b, std::string_view prB) const {
        return row.text("kod1", o_.kod)
            .text("uzel1", a)
            .text("pr1", prA)
            .text("kod2", o_.kod)
            .text("uzel2", b)
            .text("pr2", prB);
    }

    // A gate valve between `a` and `b`; one inside a station's scheme
    // (`station` not empty) belongs to it and has no line of its own.
    void gateValve(const std::string& a, const std::string& b, double nominal, const std::string& purpose,
                   const std::string& state, const std::string& pr1 = " ", const std::string& pr2 = " ",
                   Point pa = {}, Point pb = {}, const std::string& station = {}) {
        ends(gateValves_.add()
                 .integer("nomer", ++valveNomer_)
                 .text("sost", state)
                 .text("kod_p", station.empty() ? "" : o_.kod)
                 .text("uzel_p", station)
                 .text("pr_p", " "),
             a, pr1, b, pr2)
            .text("name_zd", purpose)
            .number("diametr", sixDigits(nominal))
            .text("otn_kv", "1")
            .text("proz_kv", "100")
            .text("sopr", "0")
            .text("name", "Задвижка стальная")
            .text("kod_owner", "1")
            .text("podp", "+")
            .text("coord", station.empty() ? coordText({pa, pb}) : std::string())
            .text("pr_videlen", "0");
    }

    // A pump unit of `title` from `from` to `to` on pipe `pipe`: the head
    // `head` at the flow `flow`, `shutOff` times that head at no flow, and the
    // curve r2 = curve * head / flow^2 between them.
    struct PumpUnit {
        std::string station{}; // owning station's node; empty for a source's pumps
        std::string title{};
        long unit = 1;
        std::string state = " ";
        std::string from{}, to{};
        const char* pipe = "П";
        const char* toPipe = nullptr; // the pipe at `to` when it is not `pipe`
        int pumps = 1;                // k_nas: working pumps in parallel
        double head = 0, shutOff = 1, curve = 0, flow = 1;
    };
    // The catalogue pump whose nominal point lies nearest (on logarithmic
    // scales) to the flow and head one pump of a unit gives; null without a catalogue.
    const CataloguePump* cataloguePump(double flow, double head) const {
        const CataloguePump* best = nullptr;
        double bestDistance = 0;
        for (const CataloguePump& pump : ref_.pumps) {
            const double d = std::abs(std::log(pump.flow / flow)) + std::abs(std::log(pump.head / head));
            if (!best || d < bestDistance) {
                best = &pump;
                bestDistance = d;
            }
        }
        return best;
    }

    void pumpUnitRow(const PumpUnit& p) {
        const long number = static_cast<long>(pumpUnits_.size()) + 1;
        // The passport of the catalogue's pump: its speed and impeller, run as built.
        const CataloguePump* pump = cataloguePump(p.flow / p.pumps, p.head);
        const double speed = pump && pump->speed > 0 ? pump->speed : 1450;
        auto& row = ends(pumpUnits_.add()
                             .integer("nomer", number)
                             .text("sost", p.state)
                             .text("kod_p", p.station.empty() ? "" : o_.kod)
                             .text("uzel_p", p.station)
                             .text("pr_p", " ")
                             .text("name_nas_stanzii", p.title)
                             .integer("nomer_nas_agregata", p.unit),
                         p.from, p.pipe, p.to, p.toPipe != nullptr ? p.toPipe : p.pipe)
                        .number("h", sixDigits(p.head))
                        .text("tip_nas", pump ? pump->type : std::string())
                        .integer("k_nas", p.pumps)
                        .number("r0", sixDigits(p.head * p.shutOff))
                        .text("r1", "0")
                        .number("r2", sixDigits(p.curve * p.head / (p.flow * p.flow)))
                        .number("q_nomin", sixDigits(p.flow))
                        .number("h_nomin", sixDigits(p.head))
                        .number("rate_nomin", sixDigits(speed))
                        .number("rate_zad", sixDigits(speed))
                        .text("pr_privod", "Нерегулируемый")
                        .text("pr_diametr", "Номинальный")
                        .text("kod_owner", "1")
                        .text("podp", "+")
                        .text("pr_videlen", "0");
        if (pump && pump->diameter > 0)
            row.number("d_nomin", sixDigits(pump->diameter)).number("d_zad", sixDigits(pump->diameter));
    }

    Network result();

    const Options& o_;
    const ReferenceData& ref_;
    Random rng_;
    double phase_[3] = {};
    double base_ = 0;

    std::vector<Consumer> consumers_;
    TableRows normative_{ref_.normativeGraphs.name()};

    TableRows nodes_{"Узел"};
    TableRows sections_{"Участок теплопровода"};
    TableRows gateValves_{"Задвижка"};
    TableRows orifices_{"Диафрагма"};
    TableRows elevators_{"Элеватор"};
    TableRows pressureRegulators_{"Регулятор давления"};
    TableRows flowRegulators_{"Регулятор расхода"};
    TableRows pumpUnits_{"Насосный агрегат"};
    TableRows stations_{"Насосная станция"};
    TableRows connectionNodes_{"Узел присоединения"};
    TableRows sources_{"Источник тепла"};
    TableRows fixedHeads_{"Узел с заданным напором"};
    TableRows makeup_{"Узел подпитки"};
    TableRows buildings_{"Здание"};
    TableRows realConsumers_{"Потребитель реальный"};
    TableRows generalConsumers_{"Потребитель обобщенный"};
    TableRows mains_{"Магистраль"};
    TableRows schedules_{"GO_Месячный график работы источника"};
    TableRows measuredObjects_{"Объекты с измеряемыми параметрами"};
    TableRows tags_{"TAG"};

    // The town of the network, for its map and registry (makeTown).
    struct PlacedNode {
        Point at;
        std::string type; // name_typ
    };
    std::map<std::string, PlacedNode> placed_;
    Town town_;
    double buildingWidth_ = 18;                        // m, of the buildings of the quarter being written
    std::vector<std::string> sourceTitles_;            // by source
    std::map<std::string, std::string> stationTitles_; // by station node
    std::string districtName(int zone) const;
    // The nodes of the mains from crossing `from` down the tree to crossing
    // `to`: the section's middle node (or pumping station), then the crossing.
    void appendPath(int from, int to, std::vector<std::string>& nodes) const;
    bool isTrunkChamber(const std::string& name) const {
        const auto found = placed_.find(name);
        return found != placed_.end() && found->second.type == "К";
    }
    void makeTown();

    Plan plan_;
    DesignRegime regime_;
    std::vector<std::string> regimeRoots_; // the node each source holds
    // Rows whose values come from the solved design regime (heads, throttles),
    // written in this order once it is solved.
    std::vector<std::function<void()>> regimeRows_;
    long nodeNomer_ = 0, sectionNomer_ = 0, valveNomer_ = 0;
    int stationNomer_ = 0, realNomer_ = 0, generalNomer_ = 0, buildingNomer_ = 0, orificeNomer_ = 0,
        elevatorNomer_ = 0, regulatorNomer_ = 0;
    int nodeCount_ = 0, sectionCount_ = 0;
    double mainsLength_ = 0;
};

// Loads of a building from its volume: heating by the heating characteristic
// per cubic metre of housing (about 0.43 kcal/(m3 h K) for 3000 m3 falling to
// 0.33 for 25000 m3 and more) times the shipped correction for the design
// outdoor temperature, ventilation for public buildings, hot water by the
// norm of 105 l/day per inhabitant heated from the cold-water temperature to 55.
struct Loads {
    double heating, ventilation, hotWater, qHeat, qVent;
    int people;
};

Loads buildingLoads(double volume, bool publicBuilding, const ReferenceData& ref) {
    const double q =
        std::clamp(0.43 - 0.0472 * std::log(volume / 3000.0), 0.30, 0.45) * ref.heatingCorrection;
    const double dt = kIndoor - ref.designOutdoor;
    Loads l{};
    l.qHeat = q;
    l.heating = q * volume * dt * 1e-6;
    if (publicBuilding) {
        l.qVent = 0.12;
        l.ventilation = l.qVent * volume * dt * 1e-6;
        l.people = 0;
        l.hotWater = 0.15 * l.heating;
    } else {
        l.people = static_cast<int>(volume / 75); // 25 m2 per person, 3 m floors
        const double meanDhw = 1.2 * l.people * 105 * (55 - ref.coldWater) / 24 * 1e-6;
        l.hotWater = meanDhw * 2.4; // maximum hour
    }
    return l;
}

Network Builder::build() {
    layOutCity();
    makeConsumers();
    placeSources();
    growTrunkTree();
    // A source whose tree reached no demand (the others' trees closed it in)
    // would stand alone without a consumer: it is left out and the trees grown again.
    while (dropSourcesWithoutDemand())
        growTrunkTree();
    placeBoosterStations();
    writeSources();
    writeTrunkMains();
    writeRings();
    for (int q = 0; q < plan_.quarters; ++q)
        writeQuarter(q);
    regime_.solve();
    for (const auto& writeRow : regimeRows_)
        writeRow();
    makeTown();
    return result();
}

void Builder::layOutCity() {
    Plan& p = plan_;
    p.consumers = std::max(1, o_.consumers);
    p.perQuarter = std::max(2, o_.perQuarter);
    p.quarters = (p.consumers + p.perQuarter - 1) / p.perQuarter;
    p.quartersAcross = std::max(1, static_cast<int>(std::ceil(std::sqrt(p.quarters * 1.2))));
    const int quartersDown = std::max(1, (p.quarters + p.quartersAcross - 1) / p.quartersAcross);
    // Trunk grid: crossings of every second street.
    p.crossingsAcross = (p.quartersAcross + 1) / 2 + 1;
    p.crossingsDown = (quartersDown + 1) / 2 + 1;
    p.crossings = p.crossingsAcross * p.crossingsDown;
}

Point Builder::crossingPoint(int c) const {
    return Point{(c % plan_.crossingsAcross) * 2 * kQuarterWidth,
                 (c / plan_.crossingsAcross) * 2 * kQuarterHeight};
}

std::string Builder::crossingName(int c) const {
    return "ТК" + std::to_string(c + 1);
}

// The crossing at the quarter's own corner: trunk crossings stand on every
// second street, so a quarter of an odd column or row takes the crossing on
// its far side, and its branch never runs through a neighbouring quarter.
int Builder::tapOf(int q) const {
    const int qx = q % plan_.quartersAcross, qy = q / plan_.quartersAcross;
    return ((qy + 1) / 2) * plan_.crossingsAcross + ((qx + 1) / 2);
}

// Consumers and their loads, quarter by quarter.
void Builder::makeConsumers() {
    Plan& p = plan_;
    const int n = p.consumers;
    consumers_.resize(static_cast<std::size_t>(n));
    p.inQuarter.assign(static_cast<std::size_t>(p.quarters), {});
    for (int c = 0; c < n; ++c) {
        consumers_[c].quarter = c / p.perQuarter;
        p.inQuarter[static_cast<std::size_t>(c / p.perQuarter)].push_back(c);
    }
    p.quarterFlow.assign(static_cast<std::size_t>(p.quarters), 0.0);
    p.quarterReturn.assign(static_cast<std::size_t>(p.quarters), 0.0);
    for (int c = 0; c < n; ++c) {
        Consumer& k = consumers_[c];
        k.general = rng_.chance(o_.generalisedShare);
        const bool pub = !k.general && rng_.chance(0.15);
        const int fl =
            pub ? rng_.between(2, 4) : (rng_.chance(0.7) ? rng_.between(3, 9) : rng_.between(10, 16));
        const double footprint = pub ? rng_.uniform(600, 1800) : rng_.uniform(250, 800);
        double volume = std::round(footprint * fl * 3.0);
        if (k.general)
            volume *= rng_.uniform(2.5, 5); // a group of buildings
        const Loads l = buildingLoads(volume, pub, ref_);
        k.heating = l.heating;
        k.ventilation = l.ventilation;
        k.hotWater = l.hotWater;
        const double pick = rng_.uniform();
        if (k.general)
            setFlows(k);
        else
            chooseScheme(k, pick);
        k.buildingVolume = volume;
        k.floors = fl;
        k.publicBuilding = pub;
        p.quarterFlow[static_cast<std::size_t>(k.quarter)] += k.supplyFlow;
        p.quarterReturn[static_cast<std::size_t>(k.quarter)] += k.returnFlow;
    }
}

// Sources on the edge of the trunk grid, spread along it from the west.
void Builder::placeSources() {
    Plan& p = plan_;
    const int cw = p.crossingsAcross, ch = p.crossingsDown, cn = p.crossings;
    p.crossingDemand.assign(static_cast<std::size_t>(cn), 0.0);
    p.crossingReturn.assign(static_cast<std::size_t>(cn), 0.0);
    for (int q = 0; q < p.quarters; ++q) {
        p.crossingDemand[static_cast<std::size_t>(tapOf(q))] += p.quarterFlow[static_cast<std::size_t>(q)];
        p.crossingReturn[static_cast<std::size_t>(tapOf(q))] += p.quarterReturn[static_cast<std::size_t>(q)];
    }
    std::vector<int> perimeter;
    const int midW = ch / 2;
    for (int j = midW; j >= 0; --j)
        perimeter.push_back(j * cw);
    for (int i = 1; i < cw; ++i)
        perimeter.push_back(i);
    for (int j = 1; j < ch; ++j)
        perimeter.push_back(j * cw + cw - 1);
    for (int i = cw - 2; i >= 0; --i)
        perimeter.push_back((ch - 1) * cw + i);
    for (int j = ch - 2; j > midW; --j)
        perimeter.push_back(j * cw);
    // A grid of two rows meets its west corner twice.
    std::vector<char> seen(static_cast<std::size_t>(cn), 0);
    perimeter.erase(
        std::remove_if(perimeter.begin(), perimeter.end(),
                       [&](int c) { return std::exchange(seen[static_cast<std::size_t>(c)], 1) != 0; }),
        perimeter.end());
    // Automatic: one source per 9000 t/h, about what one DN 1400 lead carries
    // at the design loss of a main.
    double totalFlow = 0;
    for (double f : p.quarterFlow)
        totalFlow += f;
    const int wanted = o_.sources > 0 ? o_.sources : static_cast<int>(std::ceil(totalFlow / 9000));
    const int sourceCount =
        std::clamp(wanted, 1, std::min<int>(kMaxSources, static_cast<int>(perimeter.size())));
    for (int s = 0; s < sourceCount; ++s)
        p.sourceTap.push_back(perimeter[static_cast<std::size_t>(s) * perimeter.size() / sourceCount]);
}

// Multi-source spanning tree of the trunk grid (breadth first, shuffled
// neighbour order); the demand of every crossing's subtree.
void Builder::growTrunkTree() {
    Plan& p = plan_;
    const int cw = p.crossingsAcross, ch = p.crossingsDown, cn = p.crossings;
    p.order.clear();
    p.parent.assign(static_cast<std::size_t>(cn), -2);
    p.zone.assign(static_cast<std::size_t>(cn), -1);
    p.depth.assign(static_cast<std::size_t>(cn), 0.0);
    for (std::size_t s = 0; s < p.sourceTap.size(); ++s) {
        p.parent[static_cast<std::size_t>(p.sourceTap[s])] = -1;
        p.zone[static_cast<std::size_t>(p.sourceTap[s])] = static_cast<int>(s);
        p.order.push_back(p.sourceTap[s]);
    }
    auto neighbours = [&](int c) {
        std::vector<int> v;
        const int x = c % cw, y = c / cw;
        if (x > 0)
            v.push_back(c - 1);
        if (x + 1 < cw)
            v.push_back(c + 1);
        if (y > 0)
            v.push_back(c - cw);
        if (y + 1 < ch)
            v.push_back(c + cw);
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[rng_.below(static_cast<std::uint32_t>(i))]);
        return v;
    };
    for (std::size_t head = 0; head < p.order.size(); ++head) {
        const int c = p.order[head];
        for (int m : neighbours(c)) {
            const auto mi = static_cast<std::size_t>(m), ci = static_cast<std::size_t>(c);
            if (p.parent[mi] != -2)
                continue;
            p.parent[mi] = c;
            p.zone[mi] = p.zone[ci];
            p.depth[mi] = p.depth[ci] + distance(crossingPoint(c), crossingPoint(m));
            p.order.push_back(m);
        }
    }
    p.subtree = p.crossingDemand;
    p.subtreeReturn = p.crossingReturn;
    for (std::size_t i = p.order.size(); i-- > 0;) {
        const auto c = static_cast<std::size_t>(p.order[i]);
        if (p.parent[c] >= 0) {
            p.subtree[static_cast<std::size_t>(p.parent[c])] += p.subtree[c];
            p.subtreeReturn[static_cast<std::size_t>(p.parent[c])] += p.subtreeReturn[c];
        }
    }
}

// Leaves out the sources whose tree carries no demand, keeping at least one;
// true when one was left out.
bool Builder::dropSourcesWithoutDemand() {
    Plan& p = plan_;
    std::vector<int> kept;
    for (const int tap : p.sourceTap)
        if (p.subtree[static_cast<std::size_t>(tap)] > 0)
            kept.push_back(tap);
    if (kept.empty() || kept.size() == p.sourceTap.size())
        return false;
    p.sourceTap = std::move(kept);
    return true;
}

// Pumping stations: on the main of a zone whose farthest crossing lies
// beyond the booster distance, at the middle of the tree edge where the
// path passes half that distance.
void Builder::placeBoosterStations() {
    Plan& p = plan_;
    auto at = [](int c) { return static_cast<std::size_t>(c); };
    for (int s = 0; s < static_cast<int>(p.sourceTap.size()); ++s) {
        int far = -1;
        for (int c : p.order)
            if (p.zone[at(c)] == s && p.subtree[at(c)] > 0 && (far < 0 || p.depth[at(c)] > p.depth[at(far)]))
                far = c;
        if (far < 0 || p.depth[at(far)] <= o_.boosterDistance)
            continue;
        int c = far;
        while (p.parent[at(c)] >= 0 && p.depth[at(p.parent[at(c)])] > o_.boosterDistance / 2)
            c = p.parent[at(c)];
        if (p.parent[at(c)] >= 0)
            p.boosterEdge[c] = static_cast<int>(p.boosterEdge.size()) + 1;
    }
    // Pressure zones: a source's, and behind each station its own.
    p.pressureZone.assign(p.zone.size(), -1);
    for (int c : p.order) {
        const int up = p.parent[at(c)];
        const auto station = p.boosterEdge.find(c);
        if (station != p.boosterEdge.end())
            p.pressureZone[at(c)] = static_cast<int>(p.sourceTap.size()) + station->second;
        else
            p.pressureZone[at(c)] = up < 0 ? p.zone[at(c)] : p.pressureZone[at(up)];
    }
}

void Builder::writeSources() {
    const Plan& p = plan_;
    const int cw = p.crossingsAcross;
    for (int s = 0; s < static_cast<int>(p.sourceTap.size()); ++s) {
        const int tap = p.sourceTap[static_cast<std::size_t>(s)];
        const Point tp = crossingPoint(tap);
        Point sp = tp;
        const int x = tap % cw, y = tap / cw;
        if (x == 0)
            sp.x -= 220;
        else if (x == cw - 1)
            sp.x += 220;
        else if (y == 0)
            sp.y -= 220;
        else
            sp.y += 220;
        const std::string code = std::to_string(s + 1);
        const std::string name = "ИСТ" + code;
        const double z = ground(sp);
        const double load = p.subtree[static_cast<std::size_t>(tap)] / kFlowPerLoad;
        const std::string sourceName = s == 0 ? "ТЭЦ-1" : "Котельная №" + code;
        sourceRow(s + 1, sourceName, code, name, s == 0 ? "ТЭЦ" : "Котельная", z, load, sp);
        placed_[name] = {sp, "ИСТ"};
        sourceTitles_.push_back(sourceName);
        mains_.add()
            .integer("nomer_magistral", s + 1)
            .text("name_magistral", "Магистраль от " + sourceName)
            .text("nomer_sys", "1")
            .text("kod_ist", code)
            .text("pr_videlen", "0");
        normativeGraphsOf(code);
        const double flow = std::max(1.0, p.subtree[static_cast<std::size_t>(tap)]);
        const double back = p.subtreeReturn[static_cast<std::size_t>(tap)];
        std::string lead = name;
        Point leadPoint = sp;
        if (s == 0 && o_.measured)
            measuredSourceRows(sourceName, name, flow, back);
        if (s == 0) {
            // Fixed supply and return heads at the source, above its ground:
            // what the design regime asks of it.
            regime_.place(name, oneDecimal(z));
            regime_.root(name);
            regimeRoots_.push_back(name);
            regimeRows_.push_back([this, name, sp] {
                const double z0 = regime_.ground(name);
                fixedHeadRow(name, num1(regime_.supplyHead(name) - z0), num1(regime_.returnHead(name) - z0),
                             sp);
            });
        } else {
            // Network pumps at the source from its return to its supply, and a
            // make-up node holding the return head at the header; the pumps
            // lift what the header needs and the loss of the lead to it.
            const std::string header = name + "-Н";
            const Point hp{(sp.x + tp.x) / 2, (sp.y + tp.y) / 2};
            node(header, hp, "П");
            regime_.root(header);
            regimeRoots_.push_back(header);
            const double leadLoss =
                section(name, sp, header, hp, flow, kMainLoss, 100) * (flow * flow + back * back);
            regimeRows_.push_back([this, name, header, flow, leadLoss] {
                pumpUnitRow({.title = "Сетевые насосы " + name,
                             .from = name,
                             .to = name,
                             .pipe = "О",
                             .toPipe = "П",
                             .pumps = 2,
                             .head = std::ceil(regime_.available(header) + leadLoss),
                             .shutOff = 1.2,
                             .curve = -0.2,
                             .flow = flow});
            });
            const long makeupNumber = static_cast<long>(makeup_.size()) + 1;
            makeup_.add()
                .integer("nomer", makeupNumber)
                .text("kod_p", "")
                .text("uzel_p", "")
                .text("pr_p", " ")
                .text("kod", o_.kod)
                .text("uzel", header)
                .text("pr", "О")
                .number("r_p", sixDigits(std::round(flow * 0.0075 * 100) / 100))
                .text("r_v", "0")
                .text("r_ut", "0")
                .text("r_z", "0")
                .text("r_r", "0")
                .number("x", centimetres(hp.x))
                .number("y", centimetres(hp.y))
                .text("pr_videlen", "0");
            regimeRows_.push_back([this, header, hp] {
                fixedHeadRow(header, "", num1(regime_.returnHead(header) - regime_.ground(header)), hp);
            });
            lead = header;
            leadPoint = hp;
        }
        const std::string valveNode = name + "-З";
        const Point vp{(leadPoint.x * 3 + tp.x) / 4, (leadPoint.y * 3 + tp.y) / 4};
        node(valveNode, vp, "К");
        const double valveNominal = pipeFor(flow, kMainLoss, 100).nominal;
        gateValve(lead, valveNode, valveNominal, "С", " ", " ", " ", leadPoint, vp);
        designLink(lead, valveNode, gateValveResistance(valveNominal), flow, back);
        regime_.place(crossingName(tap), oneDecimal(ground(tp)));
        designLink(valveNode, crossingName(tap),
                   section(valveNode, vp, crossingName(tap), tp, flow, kMainLoss, 100), flow, back);
        mainsLength_ += distance(vp, tp);
    }
}

void Builder::sourceRow(int number, const std::string& title, const std::string& code,
                        const std::string& node, const char* type, double z, double load, Point at) {
    deviceAtNode(sources_.add()
                     .integer("nomer", number)
                     .text("name_ist", title)
                     .text("kod_ist", code)
                     .text("nomer_sys", "1"),
                 node)
        .text("tip", type)
        .number("geodz", oneDecimal(z))
        .number("n_rasp", sixDigits(std::ceil(load * 1.2)))
        .number("n_ustan", sixDigits(std::ceil(load * 1.4)))
        .text("t1_leto", "70")
        .text("t2_leto", "40")
        .text("kod_owner", "1")
        .text("podp", "+")
        .number("x", centimetres(at.x))
        .number("y", centimetres(at.y))
        .text("pr_videlen", "0");
    scheduleRow(code);
}

// The planned month of work of a source for the heat-loss mode: every day of
// the month, the supply and return temperatures of its 150/70 graph at the
// month's mean outdoor temperature of the template's climate (Moscow), and
// the summer 70/40 where the graph would give less.
void Builder::scheduleRow(const std::string& sourceCode) {
    static constexpr double kMonthlyOutdoor[12] = {-6.5, -6.7, -1.0, 6.7, 13.2, 17.0,
                                                   19.2, 17.0, 11.3, 5.6, -1.2, -5.2};
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    TableRows::Row row = schedules_.add();
    row.text("year", "2025").text("kod_ist", sourceCode);
    for (int m = 0; m < 12; ++m) {
        const std::string month = std::to_string(m + 1);
        // The graph's heat share at the month's temperature (18 °C inside, the system's design outdoor).
        const double share =
            std::clamp((kIndoor - kMonthlyOutdoor[m]) / (kIndoor - ref_.designOutdoor), 0.0, 1.0);
        row.number("length_" + month, kDays[m])
            .number("t_" + month, kMonthlyOutdoor[m])
            .number("t1_" + month, oneDecimal(std::max(70.0, 18.0 + 132.0 * share)))
            .number("t2_" + month, oneDecimal(std::max(40.0, 18.0 + 52.0 * share)));
    }
}

// Telemetry of the first source `node` for the comparison: its flows,
// pressures and temperatures at two moments, within a few per cent of its
// design regime at -25 °C.
void Builder::measuredSourceRows(const std::string& sourceName, const std::string& node, double flow,
                                 double back) {
    const std::string prefix = "ИСТ1.";
    measuredObjects_.add()
        .text("kod_stroki", "ИСТ1")
        .text("typ", "Источник тепла")
        .text("name_typ", "Источник")
        .text("name_ist", sourceName)
        .text("kod", o_.kod)
        .text("uzel", node)
        .text("pr", " ")
        .text("G_pod_tag", prefix + "G1")
        .text("G_obr_tag", prefix + "G2")
        .text("pP_fakt_tag", prefix + "P1")
        .text("pO_fakt_tag", prefix + "P2")
        .text("tP_fakt_tag", prefix + "T1")
        .text("tO_fakt_tag", prefix + "T2")
        .text("pr_videlen", "0");
    regimeRows_.push_back([this, prefix, node, flow, back] {
        constexpr double kPressurePerHead = 0.09999724;
        const double z = regime_.ground(node);
        const double supply = (regime_.supplyHead(node) - z) * kPressurePerHead;
        const double ret = (regime_.returnHead(node) - z) * kPressurePerHead;
        const std::string dates[] = {"2025-01-15 03:00:00", "2025-01-15 04:00:00"};
        for (int moment = 0; moment < 2; ++moment) {
            const double off = moment == 0 ? 0.98 : 1.03;
            const std::pair<const char*, double> values[] = {{"G1", flow * off},   {"G2", back * off},
                                                             {"P1", supply * off}, {"P2", ret / off},
                                                             {"T1", 150.0 * off},  {"T2", 70.0 / off}};
            for (const auto& [tag, value] : values)
                tags_.add()
                    .text("tag", prefix + tag)
                    .text("date", dates[moment])
                    .integer("hour", 3 + moment)
                    .number("value", sixDigits(value));
        }
    });
}

// The template's first temperature graph (150/70, the consumers' design
// temperatures) for each source: the engine takes one graph per source, the
// last one read, so the template's other graphs are left out.
void Builder::normativeGraphsOf(const std::string& sourceCode) {
    const TableRows& graphs = ref_.normativeGraphs;
    for (std::size_t r = 0; r < std::min<std::size_t>(graphs.size(), 1); ++r) {
        TableRows::Row copy = normative_.add();
        for (const TableRows::Cell& cell : graphs.row(r)) {
            const std::string_view column =
                graphs.model().columns[static_cast<std::size_t>(cell.column)].name;
            if (column == "kod_ist")
                copy.text(column, sourceCode);
            else
                copy.value(column, cell);
        }
    }
}

void Builder::fixedHeadRow(const std::string& node, const std::string& supplyHead,
                           const std::string& returnHead, Point at) {
    const long fixedHeadsNumber = static_cast<long>(fixedHeads_.size()) + 1;
    fixedHeads_.add()
        .integer("nomer", fixedHeadsNumber)
        .text("kod_p", "")
        .text("uzel_p", "")
        .text("pr_p", " ")
        .text("kod", o_.kod)
        .text("uzel", node)
        .text("h_p", supplyHead)
        .text("h_o", returnHead)
        .number("x", centimetres(at.x))
        .number("y", centimetres(at.y))
        .text("pr_videlen", "0");
}

// Trunk crossings and the mains of the tree, a booster station on the edges
// chosen for one.
void Builder::writeTrunkMains() {
    const Plan& p = plan_;
    for (int c = 0; c < p.crossings; ++c)
        if (served(c) || p.parent[static_cast<std::size_t>(c)] == -1)
            node(crossingName(c), crossingPoint(c), "К");
    for (int c : p.order) {
        const int up = p.parent[static_cast<std::size_t>(c)];
        if (up < 0 || !served(c))
            continue;
        const Point a = crossingPoint(up), b = crossingPoint(c);
        const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double flow = std::max(1.0, p.subtree[static_cast<std::size_t>(c)]);
        const double back = p.subtreeReturn[static_cast<std::size_t>(c)];
        std::string midName = "ТК" + std::to_string(up + 1) + "-" + std::to_string(c + 1);
        const bool booster = p.boosterEdge.count(c) != 0;
        if (booster)
            midName = boosterStation(up, c, mid, flow);
        else
            node(midName, mid, "К");
        designLink(crossingName(up), midName,
                   section(crossingName(up), a, midName, mid, flow, kMainLoss, 100), flow, back,
                   booster ? kBoosterHead : 0);
        designLink(midName, crossingName(c), section(midName, mid, crossingName(c), b, flow, kMainLoss, 100),
                   flow, back);
        mainsLength_ += distance(a, b);
    }
}

// Booster station on the supply main between crossings `up` and `down`. Its
// scheme, laid out as the default scheme of a node: connection nodes named
// after the two neighbours (one per pipe), hub nodes with the station's own
// name, the pump units (one standing by) from the upstream supply connection
// to the supply hub, valves for the rest. Returns the station's node name.
std::string Builder::boosterStation(int upCrossing, int downCrossing, Point mid, double flow) {
    const int number = ++stationNomer_;
    const std::string station = "НС" + std::to_string(number);
    const std::string title = "Подкачивающая насосная станция №" + std::to_string(number);
    const std::string up = crossingName(upCrossing), down = crossingName(downCrossing);
    const Point a = crossingPoint(upCrossing), b = crossingPoint(downCrossing);
    placed_[station] = {mid, "НС"};
    stationTitles_[station] = title;
    deviceAtNode(stations_.add().integer("nomer", number), station)
        .text("name", title)
        .text("prz_ns", "П")
        .text("name_nas_stanzii", station)
        .number("geodz", oneDecimal(ground(mid)))
        .text("kod_owner", "1")
        .text("podp", "+")
        .number("x", centimetres(mid.x))
        .number("y", centimetres(mid.y))
        .text("pr_videlen", "0");
    const double dx = (b.x - a.x) / distance(a, b), dy = (b.y - a.y) / distance(a, b);
    for (const auto& [neighbour, sign] : {std::pair{up, -1.0}, std::pair{down, 1.0}})
        for (const char* pipe : {"П", "О"}) {
            const double yOffset = std::string(pipe) == "П" ? -40050 : -39950;
            const long connectionNodesNumber = static_cast<long>(connectionNodes_.size()) + 1;
            connectionNodes_.add()
                .integer("nomer", connectionNodesNumber)
                .text("kod_p", o_.kod)
                .text("uzel_p", station)
                .text("pr_p", " ")
                .text("kod", o_.kod)
                .text("uzel", neighbour)
                .text("pr", pipe)
                .text("h", "0")
                .number("x", sixDigits(40000 + 200 * sign * dx))
                .number("y", sixDigits(yOffset + 200 * sign * dy))
                .text("pr_videlen", "0");
        }
    for (const char* pipe : {"П", "О"})
        innerNode(station, station, pipe, std::string(pipe) == "П" ? -40050 : -39950)
            .number("geodz", oneDecimal(ground(mid)))
            .text("name_typ", "К");
    regime_.place(station, oneDecimal(ground(mid)));
    const double head = kBoosterHead;
    for (int u = 1; u <= 2; ++u)
        pumpUnitRow({.station = station,
                     .title = title,
                     .unit = u,
                     .state = u == 1 ? " " : "*",
                     .from = up,
                     .to = station,
                     .head = head,
                     .shutOff = 1.25,
                     .curve = -0.25,
                     .flow = flow});
    const double nominal = pipeFor(flow, kMainLoss, 100).nominal;
    for (const auto& [from, to, pipe] :
         {std::tuple{station, down, "П"}, std::tuple{up, station, "О"}, std::tuple{station, down, "О"}})
        gateValve(from, to, nominal, "С", " ", pipe, pipe, {}, {}, station);
    ++nodeCount_; // the station stands for a node
    return station;
}

// Rings: streets of the trunk grid outside the tree. Between the zones of
// two sources, or across a booster station, the ring is closed by a
// sectioning valve: the zones hold heads of their own.
void Builder::writeRings() {
    const Plan& p = plan_;
    const int cw = p.crossingsAcross, cn = p.crossings;
    for (int c = 0; c < cn; ++c) {
        for (int m : {c + 1, c + cw}) {
            if ((m == c + 1 && c % cw == cw - 1) || m >= cn)
                continue;
            if (p.parent[static_cast<std::size_t>(m)] == c || p.parent[static_cast<std::size_t>(c)] == m ||
                !served(c) || !served(m))
                continue;
            if (!rng_.chance(o_.ringShare))
                continue;
            const Point a = crossingPoint(c), b = crossingPoint(m);
            const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            // Sized for half the flow of the smaller side's main.
            const double flow = 0.5 * std::min(p.subtree[static_cast<std::size_t>(c)],
                                               p.subtree[static_cast<std::size_t>(m)]) +
                                1;
            const std::string midName = "ТК" + std::to_string(c + 1) + "-" + std::to_string(m + 1);
            node(midName, mid, "К");
            section(crossingName(c), a, midName, mid, flow, kMainLoss, 100);
            if (p.pressureZone[static_cast<std::size_t>(c)] != p.pressureZone[static_cast<std::size_t>(m)]) {
                const std::string valveName = midName + "з";
                const Point vp{(mid.x + b.x) / 2, (mid.y + b.y) / 2};
                node(valveName, vp, "К");
                gateValve(midName, valveName, pipeFor(flow, kMainLoss, 100).nominal, "С", "*", " ", " ", mid,
                          vp);
                section(valveName, vp, crossingName(m), b, flow, kMainLoss, 100);
            } else {
                section(midName, mid, crossingName(m), b, flow, kMainLoss, 100);
            }
            mainsLength_ += distance(a, b);
        }
    }
}

// The distribution branch of quarter `q`: from a crossing into the quarter, a
// street along the quarter with a consumer on either side of each chamber.
void Builder::writeQuarter(int q) {
    const Plan& p = plan_;
    const int qx = q % p.quartersAcross, qy = q / p.quartersAcross;
    const int tap = tapOf(q);
    const Point tp = crossingPoint(tap);
    const double x0 = qx * kQuarterWidth, y0 = qy * kQuarterHeight;
    const double sx = (qx % 2 == 0) ? 1 : -1; // the quarter lies east or west of its crossing
    const double sy = (qy % 2 == 0) ? 1 : -1;
    const double yMid = y0 + kQuarterHeight / 2;
    const std::string qn = std::to_string(q + 1);
    const auto& members = p.inQuarter[static_cast<std::size_t>(q)];
    double flow = p.quarterFlow[static_cast<std::size_t>(q)];
    double back = p.quarterReturn[static_cast<std::size_t>(q)];

    const Point e0{tp.x + sx * 8, tp.y + sy * 8};
    const std::string entry = "Р" + qn + "-0";
    node(entry, e0, "У");
    const double entryNominal = pipeFor(flow, kBranchLoss, 50).nominal;
    gateValve(crossingName(tap), entry, entryNominal, "О", " ", " ", " ", tp, e0);
    designLink(crossingName(tap), entry, gateValveResistance(entryNominal), flow, back);
    std::string start = entry;
    Point sp = e0;
    // A flow regulator holds the quarter's flow where an elevator's nozzle
    // lets that flow set the quarter's heads; with fixed flows alone the
    // quarter's supply heads would hang on nothing.
    const bool elevatorInside = std::any_of(members.begin(), members.end(), [&](int c) {
        return consumers_[static_cast<std::size_t>(c)].elevator;
    });
    if (rng_.chance(o_.regulatedShare) && elevatorInside) {
        const std::string e1 = "Р" + qn + "-1";
        const Point p1{e0.x + sx * 6, e0.y + sy * 6};
        node(e1, p1, "У");
        regulatedEntry(entry, e0, e1, p1, flow, back);
        start = e1;
        sp = p1;
    }
    // Down into the middle street of the quarter.
    const Point turn{sp.x, yMid};
    const std::string turnName = "Р" + qn + "-2";
    node(turnName, turn, "У");
    designLink(start, turnName, section(start, sp, turnName, turn, flow, kBranchLoss, 50), flow, back);

    // Chambers along the street, two consumers each.
    const int chambers = (static_cast<int>(members.size()) + 1) / 2;
    const double step = (kQuarterWidth - 30) / std::max(1, chambers);
    buildingWidth_ = std::min(18.0, step * 0.8);
    std::string prev = turnName;
    Point prevPoint = turn;
    for (int k = 0; k < chambers; ++k) {
        const Point cp{sx > 0 ? x0 + 15 + step * (k + 0.5) : x0 + kQuarterWidth - 15 - step * (k + 0.5),
                       yMid};
        const std::string chamber = "Р" + qn + "-" + std::to_string(k + 3);
        node(chamber, cp, "У");
        designLink(prev, chamber, section(prev, prevPoint, chamber, cp, flow, kBranchLoss, 50), flow, back);
        for (int side = 0; side < 2; ++side) {
            const std::size_t idx = static_cast<std::size_t>(k * 2 + side);
            if (idx >= members.size())
                break;
            const int c = members[idx];
            flow -= consumers_[static_cast<std::size_t>(c)].supplyFlow;
            back -= consumers_[static_cast<std::size_t>(c)].returnFlow;
            connectConsumer(c, chamber, cp, side == 0 ? 1 : -1, "ул. Квартальная " + std::to_string(qy + 1),
                            qn);
        }
        prev = chamber;
        prevPoint = cp;
    }
    town_.distributionNetworks.push_back({.number = q + 1,
                                          .name = "Распределительная сеть квартала " + qn,
                                          .connection = crossingName(tap),
                                          .last = prev});
    town_.quarters.push_back({.number = q + 1,
                              .district = districtName(p.zone[static_cast<std::size_t>(tap)]),
                              .corner = {x0, y0},
                              .opposite = {x0 + kQuarterWidth, y0 + kQuarterHeight}});
}

// Entry of a branch through a flow regulator on the supply, which holds the
// quarter's design flow and takes the head the quarter does not need, and a
// back-pressure regulator on the return, which keeps the quarter's heating
// systems full. Both pass the design flow with 1 m of loss when open.
void Builder::regulatedEntry(const std::string& entry, Point entryPoint, const std::string& inner,
                             Point innerPoint, double flow, double back) {
    constexpr double kFlowLimitMargin = 1.1;
    auto capacity = [](double g) { return std::max(1.0, std::ceil(g * std::sqrt(10 / kRegulatorOpenLoss))); };
    const double supplyCapacity = capacity(flow), returnCapacity = capacity(back);
    regime_.link(entry, inner,
                 {.supplyResistance = openRegulatorResistance(supplyCapacity),
                  .returnResistance = openRegulatorResistance(returnCapacity),
                  .supplyFlow = flow,
                  .returnFlow = back,
                  .throttled = true});
    regimeRows_.push_back([=, this] {
        ++regulatorNomer_;
        // It limits the flow a tenth above the quarter's design flow, so the
        // throttling run, which imposes the design flows, finds it open.
        regulatorRow(flowRegulators_, entry, "П", inner, "П", supplyCapacity, "0.05", "РР",
                     {entryPoint, innerPoint})
            .number("q_zad", sixDigits(flow * kFlowLimitMargin));
        // The head it holds at the quarter's side is above that node's ground
        // and a metre below what the design regime gives there, so it stays
        // open in the design regime.
        const double held =
            std::min(regime_.returnHeadNeeded(inner), regime_.returnHead(inner)) - regime_.ground(inner) - 1;
        regulatorRow(pressureRegulators_, inner, "О", entry, "О", returnCapacity, "1", "РД до себя",
                     {innerPoint, entryPoint})
            .text("uzu_k", o_.kod)
            .text("uzu", inner)
            .text("przu", "О")
            .number("h_uzu", oneDecimal(std::max(DesignRegime::kMinReturnPressure, held)));
    });
}

// A regulator row of this scheme (number regulatorNomer_) from `from` to
// `to`: its capacity, its resistances from fully open to 10^4 times that,
// its dead band and type.
TableRows::Row Builder::regulatorRow(TableRows& table, const std::string& from, std::string_view fromPipe,
                                     const std::string& to, std::string_view toPipe, double capacity,
                                     std::string_view deadBand, std::string_view type,
                                     std::pair<Point, Point> line) {
    const double lowest = openRegulatorResistance(capacity);
    return ends(table.add()
                    .integer("nomer", regulatorNomer_)
                    .text("sost", " ")
                    .text("kod_p", "")
                    .text("uzel_p", "")
                    .text("pr_p", " "),
                from, fromPipe, to, toPipe)
        .text("delta", deadBand)
        .number("kv", capacity)
        .text("otn_kv", "1")
        .text("pr_raboti", " ")
        .number("min_sm", sixDigits(lowest))
        .number("max_sm", sixDigits(lowest * 1e4))
        .text("typ", type)
        .text("kod_owner", "1")
        .text("podp", "+")
        .text("coord", coordText({line.first, line.second}))
        .text("pr_videlen", "0");
}

// Consumer `c` on one side (`direction` +1 or -1) of a chamber: its inlet node,
// service pipe, elevator or orifice, valve, and its consumer (and building) row.
// The design regime asks the consumer's required head, with a reserve, at
// the consumer's node, and its return head the height of its buildings above
// their ground; the elevator's nozzle passes the heating flow at the head the
// regime gives, an orifice takes what the consumer does not need.
void Builder::connectConsumer(int c, const std::string& chamber, Point chamberPoint, double direction,
                              const std::string& street, const std::string& quarterNumber) {
    Consumer& cons = consumers_[static_cast<std::size_t>(c)];
    const Point inlet{chamberPoint.x, chamberPoint.y + direction * rng_.uniform(16, 26)};
    const Point at{chamberPoint.x, inlet.y + direction * 10};
    const std::string inletName = "В" + std::to_string(c + 1);
    const std::string name = (cons.general ? "ПО" : "П") + std::to_string(c + 1);
    node(inletName, inlet, "В");
    designLink(chamber, inletName,
               section(chamber, chamberPoint, inletName, inlet, cons.supplyFlow, kServiceLoss, 32),
               cons.supplyFlow, cons.returnFlow);
    const double z = oneDecimal(ground(at));
    regime_.place(name, z);
    const double valveNominal = pipeFor(cons.supplyFlow, kServiceLoss, 32).nominal;
    const double valve = gateValveResistance(valveNominal);
    const bool dependent = !(cons.loads && cons.loads->otopln);
    regime_.require(name, requiredHead(cons) + kHeadReserve,
                    z + (dependent ? cons.floors * 3.0 + kFillReserve : DesignRegime::kMinReturnPressure));
    // An elevator scheme gets its elevator inside the consumer's substation
    // and a supply valve at the inlet; other consumers a throttling orifice.
    const StandardElevator* standard = cons.elevator ? elevatorFor(cons.heatingFlow) : nullptr;
    if (standard) {
        regime_.link(inletName, name,
                     {.supplyResistance = valve,
                      .returnResistance = valve,
                      .supplyFlow = cons.supplyFlow,
                      .returnFlow = cons.returnFlow});
        elevatorRow(name, *standard, cons.heatingFlow);
        gateValve(inletName, name, valveNominal, "П", " ", "П", "П", inlet, at);
    } else {
        const int link = regime_.link(inletName, name,
                                      {.returnResistance = valve,
                                       .supplyFlow = cons.supplyFlow,
                                       .returnFlow = cons.returnFlow,
                                       .throttled = true});
        regimeRows_.push_back([this, inletName, name, flow = cons.supplyFlow, link, inlet, at] {
            orificeRow(inletName, name, flow, regime_.throttleLoss(link), inlet, at);
        });
    }
    gateValve(name, inletName, valveNominal, "О", " ", "О", "О", at, inlet);
    if (cons.general) {
        generalConsumerRow(cons, name, quarterNumber, z, at);
        return;
    }
    const std::string buildingName = buildingRow(c, cons, street, z, at);
    realConsumerRow(cons, name, buildingName, z, standard != nullptr, at);
    // The building's outline on the map: as wide as its place along the
    // street allows, as deep as its floor area asks (within the quarter),
    // the consumer's node just inside its wall on the street's side.
    const double width = buildingWidth_;
    const double depth = std::clamp(cons.buildingVolume / (cons.floors * 3.0) / width, 8.0, 24.0);
    const double wall = at.y - direction * 2, back = wall + direction * depth;
    town_.buildings.push_back(
        {.name = buildingName,
         .street = street,
         .house = std::to_string(c + 1),
         .district = districtName(plan_.zone[static_cast<std::size_t>(tapOf(cons.quarter))]),
         .consumer = name,
         .inlet = inletName,
         .floors = cons.floors,
         .corner = {at.x - width / 2, std::min(wall, back)},
         .opposite = {at.x + width / 2, std::max(wall, back)}});
}

// The elevator of real consumer `consumer`'s substation, between the scheme's
// supply and return connection nodes (which stand for the consumer's own
// nodes); its nozzle passes the heating flow at the available head the
// design regime gives the consumer (d = 9.6 (G^2 / H)^0.25 mm), 3 mm at least.
void Builder::elevatorRow(const std::string& consumer, const StandardElevator& standard, double heatingFlow) {
    for (const auto& [node, pipe, y] :
         {std::tuple{kSchemeSupplyNode, "П", -40000}, std::tuple{kSchemeReturnNode, "О", -39600}})
        innerNode(consumer, node, pipe, y);
    regimeRows_.push_back([this, consumer, &standard, heatingFlow] {
        const double nozzle = std::min(engine::sizeElevator(heatingFlow, kSmallestThrottle, kMixing,
                                                            kSystemLoss, regime_.available(consumer))
                                           .nozzleDiameter,
                                       standard.chamber * 0.6);
        ends(elevators_.add()
                 .integer("nomer", ++elevatorNomer_)
                 .text("kod_p", o_.kod)
                 .text("uzel_p", consumer)
                 .text("pr_p", " "),
             kSchemeSupplyNode, "П", kSchemeReturnNode, "О")
            .integer("nomer_elv", standard.number)
            .number("du_elevat", sixDigits(std::round(nozzle * 10) / 10))
            .text("pr_elevat", "Р") // "Разрешено": a throttling run may resize the nozzle
            .number("d_chamber", sixDigits(standard.chamber))
            .text("kod_owner", "1")
            .text("podp", "+")
            .text("x", "40200")
            .text("y", "-39800")
            .text("pr_videlen", "0");
    });
}

// Throttling orifice that takes `head` at `flow`, between 3 and 80 mm; its
// bore is rounded up to a tenth of a millimetre, so it takes no more.
void Builder::orificeRow(const std::string& inlet, const std::string& consumer, double flow, double head,
                         Point from, Point to) {
    const double d =
        std::clamp(std::ceil(orificeDiameter(flow, std::max(head, 1e-3)) * 10) / 10, kSmallestThrottle, 80.0);
    ends(orifices_.add()
             .integer("nomer", ++orificeNomer_)
             .text("sost", " ")
             .text("kod_p", "")
             .text("uzel_p", "")
             .text("pr_p", " "),
         inlet, "П", consumer, "П")
        .text("name_mesto", "1")
        .number("dru_home", sixDigits(d))
        .text("kol_home", "1")
        .text("name_home", "З")
        .text("kod_owner", "1")
        .text("podp", "+")
        .text("coord", coordText({from, to}))
        .text("pr_videlen", "0");
}

void Builder::generalConsumerRow(const Consumer& cons, const std::string& name,
                                 const std::string& quarterNumber, double z, Point at) {
    deviceAtNode(generalConsumers_.add().integer("nomer", ++generalNomer_), name)
        .text("name_building", "Квартальная застройка " + quarterNumber)
        .number("h", sixDigits(cons.floors * 3.0))
        .number("geodz", oneDecimal(z))
        .text("pr_avar_TP", " ")
        .text("kodur", "1")
        .text("kodtr", "1")
        .text("kod_gvs", "1")
        .text("kodkv", "1")
        .number("otopl_zco", sixDigits(cons.heating))
        .number("f_otopl_zco", sixDigits(cons.heating))
        .number("Tr_tv_co_zco", sixDigits(kIndoor))
        .text("uf_zco", "2.2")
        .number("ventil_cv", sixDigits(cons.ventilation))
        .number("f_ventil_cv", sixDigits(cons.ventilation))
        .text("Tr_tv_cv", "16")
        .number("gv_pr", sixDigits(cons.hotWater))
        .number("f_gv_pr", sixDigits(cons.hotWater))
        // The ratio of the maximum hourly to the average hot-water load.
        .number("gvs_max_pr", kHotWaterPeakRatio)
        .text("Tr_gvs_pr", "60")
        .text("gszpr", " ")
        .text("gsoppr", " ")
        .text("gsoopr", " ")
        .text("prznz", " ")
        .text("prznp", " ")
        .text("przno", " ")
        .text("kod_owner", "1")
        .text("podp", "+")
        .number("x", centimetres(at.x))
        .number("y", centimetres(at.y))
        .text("pr_videlen", "0");
}

// The building of real consumer `c`; returns its name.
std::string Builder::buildingRow(int c, const Consumer& cons, const std::string& street, double z, Point at) {
    const Loads l = buildingLoads(cons.buildingVolume, cons.publicBuilding, ref_);
    const std::string buildingName =
        (cons.publicBuilding ? "Общественное здание " : "Жилой дом ") + street + ", " + std::to_string(c + 1);
    const double volume = cons.buildingVolume;
    const int fl = cons.floors;
    const double half = std::sqrt(volume / (fl * 3.0)) / 2;
    buildings_.add()
        .integer("nomer_building", ++buildingNomer_)
        .text("name_building", buildingName)
        .text("street", street)
        .text("house_numer", std::to_string(c + 1))
        .integer("populace", l.people)
        .integer("kol_etag", fl)
        .number("h", sixDigits(fl * 3.0))
        .number("v", sixDigits(volume))
        .number("s", sixDigits(std::round(volume / 3.0)))
        .number("k_akkuml", sixDigits(cons.publicBuilding ? 25 : 40))
        .number("geodz", oneDecimal(z))
        .number("q_ot", sixDigits(std::round(l.qHeat * 1000) / 1000))
        .number("q_vt", sixDigits(l.qVent))
        .number("Tr_tv_co", sixDigits(kIndoor))
        .number("x1", centimetres(at.x - half))
        .number("y1", centimetres(at.y - half))
        .number("x2", centimetres(at.x + half))
        .number("y2", centimetres(at.y + half))
        .text("pr_videlen", "0");
    return buildingName;
}

// Each load in the column its scheme serves it by (without a catalogue:
// dependent heating and a closed parallel heater).
void Builder::realConsumerRow(const Consumer& cons, const std::string& name, const std::string& buildingName,
                              double z, bool elevator, Point at) {
    const SchemeLoads* s = cons.loads;
    const bool independent = s && s->otopln;
    const bool pub = cons.publicBuilding;
    const int fl = cons.floors;
    auto hot = [&](bool flagged) { return sixDigits(flagged ? cons.hotWater : 0); };
    // Every tenth consumer has its orifices and nozzle sized by a throttling run.
    const bool sized = (realNomer_ + 1) % 10 == 0;
    deviceAtNode(realConsumers_.add().integer("nomer", ++realNomer_), name)
        .text("cxema", cons.scheme)
        .integer("nomer_building", buildingNomer_)
        .text("name_building", buildingName)
        .number("h", sixDigits(fl * 3.0))
        .number("k_akkuml", sixDigits(pub ? 25 : 40))
        .number("geodz", oneDecimal(z))
        .text("kodur", "1")
        .text("kodtr", "1")
        .text("kod_gvs", "1")
        .text("kodkv", "1")
        .number("otoplz", sixDigits(independent ? 0 : cons.heating))
        .number("f_otoplz", sixDigits(independent ? 0 : cons.heating))
        .number("otopln", sixDigits(independent ? cons.heating : 0))
        .number("f_otopln", sixDigits(independent ? cons.heating : 0))
        .number("ventil", sixDigits(cons.ventilation))
        .number("f_ventil", sixDigits(cons.ventilation))
        // Water volumes of the heating and ventilation systems, m³ per Gcal/h
        // (typical radiator and air-heater systems; made up).
        .number("a24", 30)
        .number("a25", 8)
        .number("gvop", hot(s && s->gvop))
        .number("f_gvop", hot(s && s->gvop))
        .number("gvoo", hot(s && s->gvoo))
        .number("f_gvoo", hot(s && s->gvoo))
        .number("gvpr", hot(!s || s->gvpr))
        .number("f_gvpr", hot(!s || s->gvpr))
        .number("gvsm", hot(s && s->gvsm))
        .number("f_gvsm", hot(s && s->gvsm))
        .number("gvps", hot(s && s->gvps))
        .number("f_gvps", hot(s && s->gvps))
        .number("gvpw", hot(s && s->gvpw))
        .number("f_gvpw", hot(s && s->gvpw))
        .number("rez", s && s->rez ? kRecirculationPercent : 0)
        .text("pr_avar_TP", sized ? "Ш" : " ")
        .number("uf", elevator ? kMixing : 0)
        .number("gvs_max", kHotWaterPeakRatio)
        .text("gszpr", " ")
        .text("gsoppr", " ")
        .text("gsoopr", " ")
        .text("prznz", " ")
        .text("prznp", " ")
        .text("przno", " ")
        .text("pr_sopr", "Р")
        .text("pr_teplo", "Р")
        .text("a12", "20")
        .number("a7", kSystemLoss)
        .number("a8", kSystemLoss)
        .number("a22", kSystemLoss)
        .number("a23", kSystemLoss)
        .text("pr_shaibi", elevator ? " " : "+")
        .number("Tr_tv_co", sixDigits(kIndoor))
        .text("Tr_tv_cv", "16")
        .text("Tr_gvs", "60")
        .text("pr_avtomat", " ")
        .text("kod_owner", "1")
        .text("podp", "+")
        .number("x", centimetres(at.x))
        .number("y", centimetres(at.y))
        .text("pr_videlen", "0");
}

// Districts of the town: one per source's zone.
std::string Builder::districtName(int zone) const {
    static const char* const kNames[] = {"Центральный район", "Заречный район",  "Северный район",
                                         "Южный район",       "Восточный район", "Западный район"};
    if (zone >= 0 && zone < static_cast<int>(std::size(kNames)))
        return kNames[zone];
    return "Район " + std::to_string(zone + 1);
}

void Builder::appendPath(int from, int to, std::vector<std::string>& nodes) const {
    std::vector<int> chain;
    for (int c = to; c != from && c >= 0; c = plan_.parent[static_cast<std::size_t>(c)])
        chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int c = *it, up = plan_.parent[static_cast<std::size_t>(c)];
        const auto station = plan_.boosterEdge.find(c);
        nodes.push_back(station != plan_.boosterEdge.end()
                            ? "НС" + std::to_string(station->second)
                            : "ТК" + std::to_string(up + 1) + "-" + std::to_string(c + 1));
        nodes.push_back(crossingName(c));
    }
}

// The town as its map and registry show it: streets along every quarter's
// edge (the mains and branches lie on them) and through its middle (its
// chambers and buildings face it), districts by the sources' zones, the
// trunk lines (from each source to its farthest crossing, and the longer
// branches off it) with their sections, and the names the registry gives
// the nodes.
void Builder::makeTown() {
    const Plan& p = plan_;
    auto at = [](int c) { return static_cast<std::size_t>(c); };
    const int across = p.quartersAcross;
    const int down = (p.quarters + across - 1) / across;
    const double width = across * kQuarterWidth, height = down * kQuarterHeight;
    constexpr double kOutskirts = 240; // the sources stand 220 m outside the grid
    static const char* const kAlong[] = {"проспект Мира", "ул. Ленина",   "ул. Садовая",
                                         "ул. Заводская", "ул. Школьная", "ул. Набережная",
                                         "ул. Луговая",   "ул. Парковая", "ул. Полевая"};
    static const char* const kAcross[] = {
        "ул. Первомайская", "ул. Советская",   "ул. Гагарина", "ул. Пушкина", "ул. Лесная", "ул. Молодёжная",
        "ул. Строителей",   "ул. Энергетиков", "ул. Мичурина", "ул. Чехова",  "ул. Кирова", "ул. Гоголя"};
    for (int j = 0; j <= down; ++j)
        town_.streets.push_back(
            {j < static_cast<int>(std::size(kAlong)) ? kAlong[j] : "ул. Продольная " + std::to_string(j + 1),
             {-kOutskirts, j * kQuarterHeight},
             {width + kOutskirts, j * kQuarterHeight}});
    for (int i = 0; i <= across; ++i)
        town_.streets.push_back({i < static_cast<int>(std::size(kAcross))
                                     ? kAcross[i]
                                     : "ул. Поперечная " + std::to_string(i + 1),
                                 {i * kQuarterWidth, -kOutskirts},
                                 {i * kQuarterWidth, height + kOutskirts}});
    for (int qy = 0; qy < down; ++qy)
        town_.streets.push_back({"ул. Квартальная " + std::to_string(qy + 1),
                                 {0, qy * kQuarterHeight + kQuarterHeight / 2},
                                 {width, qy * kQuarterHeight + kQuarterHeight / 2}});
    town_.corner = {-kOutskirts, -kOutskirts};
    town_.opposite = {width + kOutskirts, height + kOutskirts};

    int zones = 0;
    for (int z : p.zone)
        zones = std::max(zones, z + 1);
    for (int z = 0; z < zones; ++z)
        town_.districts.push_back(districtName(z));
    auto districtOfCrossing = [&](int c) { return p.zone[at(c)] + 1; };

    // Trunk lines: each source's main to its farthest served crossing, then
    // the branches of at least two spans off it, longest first.
    std::map<std::string, int> lineOfNode;
    auto farthestBelow = [&](int top) {
        int far = top;
        for (int c : p.order) {
            if (!served(c) || p.depth[at(c)] <= p.depth[at(far)])
                continue;
            int up = c;
            while (up >= 0 && up != top)
                up = p.parent[at(up)];
            if (up == top)
                far = c;
        }
        return far;
    };
    auto spans = [&](int top, int c) {
        int n = 0;
        for (; c != top && c >= 0; c = p.parent[at(c)])
            ++n;
        return n;
    };
    struct Branch {
        int from, to, line;
    };
    std::vector<Branch> branches;
    for (std::size_t s = 0; s < p.sourceTap.size(); ++s) {
        const int tap = p.sourceTap[s];
        TrunkLine line;
        line.number = static_cast<int>(town_.trunkLines.size()) + 1;
        line.description = "Магистраль " + std::to_string(line.number) + " от " + sourceTitles_[s];
        line.district = districtOfCrossing(tap);
        const std::string source = "ИСТ" + std::to_string(s + 1);
        std::vector<std::string> nodes{source};
        if (s > 0)
            nodes.push_back(source + "-Н");
        nodes.push_back(source + "-З");
        nodes.push_back(crossingName(tap));
        const int far = farthestBelow(tap);
        appendPath(tap, far, nodes);
        line.nodes = nodes;
        town_.trunkLines.push_back(std::move(line));
        // Crossings on this main, and the branches off them.
        for (int c = far; c >= 0; c = p.parent[at(c)]) {
            for (int m : p.order)
                if (p.parent[at(m)] == c && served(m)) {
                    bool onMain = false;
                    for (int d = far; d >= 0 && !onMain; d = p.parent[at(d)])
                        onMain = d == m;
                    const int end = farthestBelow(m);
                    if (!onMain && spans(c, end) >= 2)
                        branches.push_back({c, end, 0});
                }
            if (c == tap)
                break;
        }
    }
    std::stable_sort(branches.begin(), branches.end(), [&](const Branch& a, const Branch& b) {
        return p.depth[at(a.to)] - p.depth[at(a.from)] > p.depth[at(b.to)] - p.depth[at(b.from)];
    });
    for (const Branch& b : branches) {
        if (town_.trunkLines.size() >= 8)
            break;
        TrunkLine line;
        line.number = static_cast<int>(town_.trunkLines.size()) + 1;
        line.district = districtOfCrossing(b.from);
        line.nodes = {crossingName(b.from)};
        appendPath(b.from, b.to, line.nodes);
        town_.trunkLines.push_back(std::move(line));
    }
    // Each node takes the first line it lies on; a line's sections run
    // between every second crossing along it.
    for (TrunkLine& line : town_.trunkLines)
        for (const std::string& node : line.nodes)
            lineOfNode.emplace(node, line.number);
    for (TrunkLine& line : town_.trunkLines) {
        if (line.description.empty()) {
            const auto from = lineOfNode.find(line.nodes.front());
            line.description = "Магистраль " + std::to_string(line.number) + " от УТ-" +
                               line.nodes.front().substr(std::string("ТК").size()) + "(" +
                               std::to_string(from != lineOfNode.end() ? from->second : line.number) + ")";
        }
        std::vector<std::string> section;
        int crossings = 0;
        for (const std::string& node : line.nodes) {
            section.push_back(node);
            if (node.rfind("ТК", 0) == 0 && node.find('-') == std::string::npos && ++crossings % 2 == 0 &&
                &node != &line.nodes.back()) {
                line.sections.push_back(section);
                section = {node};
            }
        }
        if (section.size() > 1)
            line.sections.push_back(section);
    }

    // The names the registry gives the nodes.
    auto zoneLine = [&](const std::string& crossing) {
        const auto found = lineOfNode.find(crossing);
        if (found != lineOfNode.end())
            return found->second;
        const int c = std::stoi(crossing.substr(std::string("ТК").size())) - 1;
        return p.zone[at(c)] + 1;
    };
    std::map<std::string, const TownBuilding*> buildingOfInlet;
    for (const TownBuilding& b : town_.buildings)
        buildingOfInlet[b.inlet] = &b;
    int sectionNumber = 0;
    std::map<std::string, int> sectionOfNode;
    for (const TrunkLine& line : town_.trunkLines)
        for (const auto& section : line.sections) {
            ++sectionNumber;
            for (const std::string& node : section)
                sectionOfNode.emplace(node, sectionNumber);
        }
    for (const auto& [name, placed] : placed_) {
        TownNode node;
        node.node = name;
        node.at = {placed.at.x, placed.at.y};
        node.ground = oneDecimal(ground(placed.at));
        const auto section = sectionOfNode.find(name);
        node.trunkSection = section != sectionOfNode.end() ? section->second : 0;
        if (placed.type == "ИСТ") {
            node.kind = TownNode::Kind::Source;
            node.name = sourceTitles_[static_cast<std::size_t>(
                std::stoi(name.substr(std::string("ИСТ").size())) - 1)];
        } else if (placed.type == "НС") {
            node.kind = TownNode::Kind::Station;
            node.name = stationTitles_[name];
        } else if (placed.type == "К") {
            node.kind = TownNode::Kind::TrunkChamber;
            // ТК5 is УТ-5(line); ТК5-6 (with a valve: ТК5-6з) is УТ-5.6(line);
            // the valve chamber of source 2, ИСТ2-З, is УТ-0.2(line).
            std::string number;
            int line = 0;
            if (name.rfind("ИСТ", 0) == 0) {
                const std::size_t prefix = std::string("ИСТ").size();
                const std::string source = name.substr(prefix, name.find('-') - prefix);
                number = "0." + source;
                const auto found = lineOfNode.find(name);
                line = found != lineOfNode.end() ? found->second : std::stoi(source);
            } else {
                std::string rest = name.substr(std::string("ТК").size());
                const std::size_t dash = rest.find('-');
                const std::string first = rest.substr(0, dash);
                number = dash == std::string::npos ? rest : first + "." + rest.substr(dash + 1);
                line = zoneLine("ТК" + first);
            }
            node.name = "УТ-" + number + "(" + std::to_string(line) + ")";
        } else if (placed.type == "У") {
            node.kind = TownNode::Kind::Chamber;
            node.name = "ТК " + name;
            node.distribution = std::stoi(name.substr(std::string("Р").size()));
        } else if (placed.type == "В") {
            const auto building = buildingOfInlet.find(name);
            if (building == buildingOfInlet.end())
                continue; // the inlet of a generalised consumer
            node.kind = TownNode::Kind::Inlet;
            node.street = building->second->street;
            node.house = building->second->house;
            node.name = "Ввод " + node.street + ", " + node.house;
            const std::string consumer = building->second->consumer;
            node.distribution =
                consumers_[static_cast<std::size_t>(std::stoi(consumer.substr(std::string("П").size())) - 1)]
                    .quarter +
                1;
        } else {
            continue;
        }
        town_.nodes.push_back(std::move(node));
    }
    for (DistributionNetwork& net : town_.distributionNetworks)
        net.district = p.zone[at(tapOf(net.number - 1))] + 1;
}

Network Builder::result() {
    Network net;
    net.designOutdoor = o_.designOutdoor;
    net.town = std::move(town_);
    net.kod = o_.kod;
    net.realConsumers = static_cast<int>(realConsumers_.size());
    net.generalConsumers = static_cast<int>(generalConsumers_.size());
    net.nodes = nodeCount_ + static_cast<int>(sources_.size()) + net.realConsumers + net.generalConsumers;
    net.sections = sectionCount_;
    for (const Consumer& c : consumers_)
        net.totalLoad += c.heating + c.ventilation + c.hotWater;
    net.mainsLength = mainsLength_;
    for (const std::string& root : regimeRoots_) {
        net.highestSourceHead = std::max(net.highestSourceHead, regime_.available(root));
        net.highestSupplyPressure = std::max(net.highestSupplyPressure, regime_.highestSupplyPressure(root));
    }
    for (TableRows* t :
         {&buildings_,      &sources_,         &realConsumers_, &generalConsumers_,   &stations_,
          &nodes_,          &connectionNodes_, &makeup_,        &fixedHeads_,         &gateValves_,
          &orifices_,       &pumpUnits_,       &elevators_,     &pressureRegulators_, &sections_,
          &flowRegulators_, &mains_,           &schedules_,     &measuredObjects_,    &tags_})
        net.tables.push_back(std::move(*t));
    if (normative_.size() > 0 || ref_.expandedGraphs.size() > 0) {
        net.tables.push_back(std::move(normative_));
        net.tables.push_back(ref_.expandedGraphs);
    }
    return net;
}

} // namespace

std::string schemeForLoads(const std::vector<SchemeLoads>& schemes, const SchemeLoads& r, bool elevator) {
    for (const SchemeLoads& s : schemes)
        if (data::schemeServes(s, r, elevator))
            return s.code;
    return {};
}

Network generateNetwork(const Options& options, const ReferenceData& reference) {
    if (options.designOutdoor && *options.designOutdoor != reference.designOutdoor) {
        ReferenceData adjusted = reference;
        useDesignOutdoor(adjusted, *options.designOutdoor);
        Builder b(options, adjusted);
        return b.build();
    }
    Builder b(options, reference);
    return b.build();
}

} // namespace pelta::netgen

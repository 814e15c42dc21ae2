#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"
#include "tools/netgen/random.h"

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
constexpr double kFlowPerLoad = 12.5;  // t/h of network water per Gcal/h of heating (1000 / (150 - 70))
constexpr double kDhwFlowPerLoad = 25; // t/h per Gcal/h of hot water through a parallel heater (70/30)
// Mixing coefficient of an elevator: (150 - 95) / (95 - 70), 95 the supply of the heating system.
constexpr double kMixing = 2.2;
constexpr double kDensity = 960;   // kg/m3, network water at its mean temperature
constexpr double kRoughness = 0.5; // mm, the design roughness of heat networks

// Design pressure losses per metre (Pa/m): mains a few mm/m, branches more.
constexpr double kMainLoss = 60;
constexpr double kBranchLoss = 150;
constexpr double kServiceLoss = 250;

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

// Darcy friction of rough turbulent flow (Shifrinson) and the loss per metre
// R = lambda / d * rho * v^2 / 2 in Pa/m for a flow in t/h and an inner diameter in mm.
double lossPerMetre(double flow, double innerMm) {
    const double d = innerMm / 1000;
    const double area = kPi * d * d / 4;
    const double v = flow / 3.6 / kDensity / area;
    const double lambda = 0.11 * std::pow(kRoughness / innerMm, 0.25);
    return lambda / d * kDensity * v * v / 2;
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
        double flow = 0;                                   // t/h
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
        std::vector<double> quarterFlow;                           // t/h by quarter
        std::vector<double> crossingDemand;                        // t/h tapped at each crossing
        std::vector<int> sourceTap;                                // crossing of each source
        std::vector<int> parent, zone, order; // spanning tree: parent crossing, source, BFS order
        std::vector<double> depth, subtree;   // path length from the source, subtree demand
        std::map<int, int> boosterEdge;       // child crossing -> station number
    };

    // Steps of build(), in order.
    void layOutCity();
    void makeConsumers();
    void placeSources();
    void growTrunkTree();
    void placeBoosterStations();
    void writeSources();
    void writeTrunkMains();
    void writeRings();
    void writeQuarter(int q);

    Point crossingPoint(int c) const;
    std::string crossingName(int c) const;
    int tapOf(int q) const; // the crossing quarter `q` is fed from

    // Row builders.
    void sourceRow(int number, const std::string& title, const std::string& code, const std::string& node,
                   const char* type, double z, double load, Point at);
    void normativeGraphsOf(const std::string& sourceCode);
    void fixedHeadRow(const std::string& node, const std::string& supplyHead, const std::string& returnHead,
                      Point at);
    std::string boosterStation(int upCrossing, int downCrossing, Point mid, double flow);
    void regulatedEntry(const std::string& entry, Point entryPoint, const std::string& inner,
                        Point innerPoint, double flow);
    void connectConsumer(int c, const std::string& chamber, Point chamberPoint, double direction,
                         const std::string& street, const std::string& quarterNumber);
    void elevatorRow(const std::string& consumer, const StandardElevator& standard, double heatingFlow);
    void orificeRow(const std::string& inlet, const std::string& consumer, double flow, Point from, Point to);
    void generalConsumerRow(const Consumer& cons, const std::string& name, const std::string& quarterNumber,
                            double z, Point at);
    std::string buildingRow(int c, const Consumer& cons, const std::string& street, double z, Point at);
    void realConsumerRow(const Consumer& cons, const std::string& name, const std::string& buildingName,
                         double z, bool elevator, Point at);

    void setFlow(Consumer& k) const {
        k.flow = kFlowPerLoad * (k.heating + k.ventilation) + kDhwFlowPerLoad * 0.35 * k.hotWater;
    }

    // The smallest standard elevator whose mixing chamber passes the mixed
    // heating flow (1.5 m of system resistance: d = 8.5 (Gmix^2 / h)^0.25 mm).
    const StandardElevator* elevatorFor(double heatingFlow) const {
        const double mixed = heatingFlow * (1 + kMixing);
        const double throat = 8.5 * std::pow(mixed * mixed / 1.5, 0.25);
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
            setFlow(k);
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
        setFlow(k);
        const bool elevatorFits = elevatorFor(kFlowPerLoad * k.heating) != nullptr;
        std::vector<const SchemeLoads*> fit;
        for (const SchemeLoads* s : usable_)
            if (s->ventil == ventilation && (!s->uf || elevatorFits))
                fit.push_back(s);
        if (fit.empty())
            return;
        k.loads = fit[index(fit.size())];
        k.scheme = k.loads->code;
        if (!(k.loads->gvop || k.loads->gvoo || k.loads->gvpr || k.loads->gvsm || k.loads->gvps ||
              k.loads->gvpw))
            k.hotWater = 0;
        setFlow(k);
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
        const double z = ground(p);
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

    void section(const std::string& a, Point pa, const std::string& b, Point pb, double flow, double maxLoss,
                 double minNominal, const std::string& pr1 = " ", const std::string& pr2 = " ") {
        const StandardPipe& pipe = pipeFor(flow, maxLoss, minNominal);
        const double length = std::max(1.0, std::round(distance(pa, pb) * 10) / 10);
        const bool underground = pipe.nominal >= 50;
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
            .integer("truba", pipe.code)
            .number("diametr", sixDigits(pipe.inner))
            .number("tol", sixDigits(pipe.wall))
            .number("diametr_usl", sixDigits(pipe.nominal))
            .number("dlina", sixDigits(length))
            .number("scher", sixDigits(kRoughness))
            .number("mestnoe", sixDigits(length > 100 ? 1.5 : 0.5))
            .text("dolja", "0.3")
            .text("kodkvp", "1")
            .text("kodkvo", "1")
            .text("name_calctpr", " ")
            .text("name_typ", underground ? "К" : "Б")
            .number("chanwidth", sixDigits(underground ? 0.3 + pipe.inner / 1000 : 0))
            .number("chanheight", sixDigits(underground ? 1.0 + pipe.inner / 1000 : 0))
            .number("kti", 1.0)
            .text("kolwork", "1")
            .text("kod_izol", "1")
            .number("thickizol", sixDigits(pipe.nominal >= 300 ? 80 : 50))
            .number("depth", sixDigits(pipe.nominal >= 200 ? 1.5 : 1.0))
            .text("podp", "+")
            .text("coord", coordText({pa, pb}))
            .text("kod_owner", "1")
            .text("pr_videlen", "0");
        ++sectionCount_;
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
        const char* type = "Д";
        const char* pumps = "1"; // k_nas
        double head = 0, shutOff = 1, curve = 0, flow = 1;
    };
    void pumpUnitRow(const PumpUnit& p) {
        const long number = static_cast<long>(pumpUnits_.size()) + 1;
        ends(pumpUnits_.add()
                 .integer("nomer", number)
                 .text("sost", p.state)
                 .text("kod_p", p.station.empty() ? "" : o_.kod)
                 .text("uzel_p", p.station)
                 .text("pr_p", " ")
                 .text("name_nas_stanzii", p.title)
                 .integer("nomer_nas_agregata", p.unit),
             p.from, p.pipe, p.to, p.toPipe != nullptr ? p.toPipe : p.pipe)
            .number("h", sixDigits(p.head))
            .text("tip_nas", p.type)
            .text("k_nas", p.pumps)
            .number("r0", sixDigits(p.head * p.shutOff))
            .text("r1", "0")
            .number("r2", sixDigits(p.curve * p.head / (p.flow * p.flow)))
            .number("q_nomin", sixDigits(p.flow))
            .number("h_nomin", sixDigits(p.head))
            .text("rate_nomin", "1450")
            .text("rate_zad", "1450")
            .text("kod_owner", "1")
            .text("podp", "+")
            .text("pr_videlen", "0");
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

    Plan plan_;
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
    placeBoosterStations();
    writeSources();
    writeTrunkMains();
    writeRings();
    for (int q = 0; q < plan_.quarters; ++q)
        writeQuarter(q);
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

int Builder::tapOf(int q) const {
    const int qx = q % plan_.quartersAcross, qy = q / plan_.quartersAcross;
    return (qy / 2) * plan_.crossingsAcross + (qx / 2);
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
            setFlow(k);
        else
            chooseScheme(k, pick);
        k.buildingVolume = volume;
        k.floors = fl;
        k.publicBuilding = pub;
        p.quarterFlow[static_cast<std::size_t>(k.quarter)] += k.flow;
    }
}

// Sources on the edge of the trunk grid, spread along it from the west.
void Builder::placeSources() {
    Plan& p = plan_;
    const int cw = p.crossingsAcross, ch = p.crossingsDown, cn = p.crossings;
    p.crossingDemand.assign(static_cast<std::size_t>(cn), 0.0);
    for (int q = 0; q < p.quarters; ++q)
        p.crossingDemand[static_cast<std::size_t>(tapOf(q))] += p.quarterFlow[static_cast<std::size_t>(q)];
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
    for (std::size_t i = p.order.size(); i-- > 0;) {
        const int c = p.order[i];
        if (p.parent[static_cast<std::size_t>(c)] >= 0)
            p.subtree[static_cast<std::size_t>(p.parent[static_cast<std::size_t>(c)])] +=
                p.subtree[static_cast<std::size_t>(c)];
    }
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
        mains_.add()
            .integer("nomer_magistral", s + 1)
            .text("name_magistral", "Магистраль от " + sourceName)
            .text("nomer_sys", "1")
            .text("kod_ist", code)
            .text("pr_videlen", "0");
        normativeGraphsOf(code);
        const double flow = std::max(1.0, p.subtree[static_cast<std::size_t>(tap)]);
        std::string lead = name;
        Point leadPoint = sp;
        if (s == 0) {
            // Fixed supply and return heads at the source.
            fixedHeadRow(name, num1(z + 125), num1(z + 38), sp);
        } else {
            // Network pumps at the source from its return to its supply, and a
            // make-up node holding the return head at the header.
            const std::string header = name + "-Н";
            const Point hp{(sp.x + tp.x) / 2, (sp.y + tp.y) / 2};
            node(header, hp, "П");
            section(name, sp, header, hp, flow, kMainLoss, 100);
            const double head = 85;
            pumpUnitRow({.title = "Сетевые насосы " + name,
                         .from = name,
                         .to = name,
                         .pipe = "О",
                         .toPipe = "П",
                         .type = "СЭ",
                         .pumps = "2",
                         .head = head,
                         .shutOff = 1.2,
                         .curve = -0.2,
                         .flow = flow});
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
            fixedHeadRow(header, "", num1(ground(hp) + 35), hp);
            lead = header;
            leadPoint = hp;
        }
        const std::string valveNode = name + "-З";
        const Point vp{(leadPoint.x * 3 + tp.x) / 4, (leadPoint.y * 3 + tp.y) / 4};
        node(valveNode, vp, "К");
        gateValve(lead, valveNode, pipeFor(flow, kMainLoss, 100).nominal, "С", " ", " ", " ", leadPoint, vp);
        section(valveNode, vp, crossingName(tap), tp, flow, kMainLoss, 100);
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
}

// The template's temperature graphs, once per source.
void Builder::normativeGraphsOf(const std::string& sourceCode) {
    const TableRows& graphs = ref_.normativeGraphs;
    for (std::size_t r = 0; r < graphs.size(); ++r) {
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
        node(crossingName(c), crossingPoint(c), "К");
    for (int c : p.order) {
        const int up = p.parent[static_cast<std::size_t>(c)];
        if (up < 0)
            continue;
        const Point a = crossingPoint(up), b = crossingPoint(c);
        const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double flow = std::max(1.0, p.subtree[static_cast<std::size_t>(c)]);
        std::string midName = "ТК" + std::to_string(up + 1) + "-" + std::to_string(c + 1);
        if (p.boosterEdge.count(c))
            midName = boosterStation(up, c, mid, flow);
        else
            node(midName, mid, "К");
        section(crossingName(up), a, midName, mid, flow, kMainLoss, 100);
        section(midName, mid, crossingName(c), b, flow, kMainLoss, 100);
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
    const double head = 25;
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
// two sources the ring is closed by a sectioning valve.
void Builder::writeRings() {
    const Plan& p = plan_;
    const int cw = p.crossingsAcross, cn = p.crossings;
    for (int c = 0; c < cn; ++c) {
        for (int m : {c + 1, c + cw}) {
            if ((m == c + 1 && c % cw == cw - 1) || m >= cn)
                continue;
            if (p.parent[static_cast<std::size_t>(m)] == c || p.parent[static_cast<std::size_t>(c)] == m)
                continue;
            if (!rng_.chance(o_.ringShare))
                continue;
            const Point a = crossingPoint(c), b = crossingPoint(m);
            const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            const double flow = 0.3 * std::min(p.subtree[static_cast<std::size_t>(c)],
                                               p.subtree[static_cast<std::size_t>(m)]) +
                                1;
            const std::string midName = "ТК" + std::to_string(c + 1) + "-" + std::to_string(m + 1);
            node(midName, mid, "К");
            section(crossingName(c), a, midName, mid, flow, kMainLoss, 100);
            if (p.zone[static_cast<std::size_t>(c)] != p.zone[static_cast<std::size_t>(m)]) {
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

    const Point e0{tp.x + sx * 8, tp.y + sy * 8};
    const std::string entry = "Р" + qn + "-0";
    node(entry, e0, "У");
    const double entryNominal = pipeFor(flow, kBranchLoss, 50).nominal;
    gateValve(crossingName(tap), entry, entryNominal, "О", " ", " ", " ", tp, e0);
    std::string start = entry;
    Point sp = e0;
    if (rng_.chance(o_.regulatedShare)) {
        const std::string e1 = "Р" + qn + "-1";
        const Point p1{e0.x + sx * 6, e0.y + sy * 6};
        node(e1, p1, "У");
        regulatedEntry(entry, e0, e1, p1, flow);
        start = e1;
        sp = p1;
    }
    // Down into the middle street of the quarter.
    const Point turn{sp.x, yMid};
    const std::string turnName = "Р" + qn + "-2";
    node(turnName, turn, "У");
    section(start, sp, turnName, turn, flow, kBranchLoss, 50);

    // Chambers along the street, two consumers each.
    const int chambers = (static_cast<int>(members.size()) + 1) / 2;
    const double step = (kQuarterWidth - 30) / std::max(1, chambers);
    std::string prev = turnName;
    Point prevPoint = turn;
    for (int k = 0; k < chambers; ++k) {
        const Point cp{sx > 0 ? x0 + 15 + step * (k + 0.5) : x0 + kQuarterWidth - 15 - step * (k + 0.5),
                       yMid};
        const std::string chamber = "Р" + qn + "-" + std::to_string(k + 3);
        node(chamber, cp, "У");
        section(prev, prevPoint, chamber, cp, flow, kBranchLoss, 50);
        for (int side = 0; side < 2; ++side) {
            const std::size_t idx = static_cast<std::size_t>(k * 2 + side);
            if (idx >= members.size())
                break;
            const int c = members[idx];
            flow -= consumers_[static_cast<std::size_t>(c)].flow;
            connectConsumer(c, chamber, cp, side == 0 ? 1 : -1, "ул. Квартальная " + std::to_string(qy + 1),
                            qn);
        }
        prev = chamber;
        prevPoint = cp;
    }
}

// Entry of a branch through a flow regulator on the supply and a
// back-pressure regulator on the return.
void Builder::regulatedEntry(const std::string& entry, Point entryPoint, const std::string& inner,
                             Point innerPoint, double flow) {
    ++regulatorNomer_;
    ends(flowRegulators_.add()
             .integer("nomer", regulatorNomer_)
             .text("sost", " ")
             .text("kod_p", "")
             .text("uzel_p", "")
             .text("pr_p", " "),
         entry, "П", inner, "П")
        .number("q_zad", sixDigits(std::round(flow * 10) / 10))
        .text("delta", "0.05")
        .text("kv", "1")
        .text("otn_kv", "1")
        .text("pr_raboti", " ")
        .number("min_sm", sixDigits(flow * 0.5))
        .number("max_sm", sixDigits(flow * 1.5))
        .text("typ", "РР")
        .text("kod_owner", "1")
        .text("podp", "+")
        .text("coord", coordText({entryPoint, innerPoint}))
        .text("pr_videlen", "0");
    ends(pressureRegulators_.add()
             .integer("nomer", regulatorNomer_)
             .text("sost", " ")
             .text("kod_p", "")
             .text("uzel_p", "")
             .text("pr_p", " "),
         inner, "О", entry, "О")
        .text("uzu_k", o_.kod)
        .text("uzu", inner)
        .text("przu", "О")
        .number("h_uzu", oneDecimal(ground(innerPoint) + 32))
        .text("delta", "1")
        .text("kv", "1")
        .text("otn_kv", "1")
        .text("pr_raboti", " ")
        .text("min_sm", "0")
        .text("max_sm", "100")
        .text("typ", "РД до себя")
        .text("kod_owner", "1")
        .text("podp", "+")
        .text("coord", coordText({innerPoint, entryPoint}))
        .text("pr_videlen", "0");
}

// Consumer `c` on one side (`direction` +1 or -1) of a chamber: its inlet node,
// service pipe, elevator or orifice, valve, and its consumer (and building) row.
void Builder::connectConsumer(int c, const std::string& chamber, Point chamberPoint, double direction,
                              const std::string& street, const std::string& quarterNumber) {
    Consumer& cons = consumers_[static_cast<std::size_t>(c)];
    const Point inlet{chamberPoint.x, chamberPoint.y + direction * rng_.uniform(16, 26)};
    const Point at{chamberPoint.x, inlet.y + direction * 10};
    const std::string inletName = "В" + std::to_string(c + 1);
    const std::string name = (cons.general ? "ПО" : "П") + std::to_string(c + 1);
    node(inletName, inlet, "В");
    section(chamber, chamberPoint, inletName, inlet, cons.flow, kServiceLoss, 32);
    const double z = ground(at);
    // An elevator scheme gets its elevator inside the consumer's substation
    // and a supply valve at the inlet; other consumers a throttling orifice.
    const double heatingFlow = kFlowPerLoad * cons.heating;
    const StandardElevator* standard = nullptr;
    if (!cons.general && cons.loads && cons.loads->uf)
        standard = elevatorFor(heatingFlow);
    const bool elevator = standard != nullptr;
    if (elevator) {
        elevatorRow(name, *standard, heatingFlow);
        gateValve(inletName, name, pipeFor(cons.flow, kServiceLoss, 32).nominal, "П", " ", "П", "П", inlet,
                  at);
    } else {
        orificeRow(inletName, name, cons.flow, inlet, at);
    }
    gateValve(name, inletName, pipeFor(cons.flow, kServiceLoss, 32).nominal, "О", " ", "О", "О", at, inlet);
    if (cons.general)
        generalConsumerRow(cons, name, quarterNumber, z, at);
    else
        realConsumerRow(cons, name, buildingRow(c, cons, street, z, at), z, elevator, at);
}

// The elevator of real consumer `consumer`'s substation, between the scheme's
// supply and return connection nodes (which stand for the consumer's own
// nodes); its nozzle takes about 15 m of the available head
// (d = 9.6 (G^2 / H)^0.25 mm, G the heating flow).
void Builder::elevatorRow(const std::string& consumer, const StandardElevator& standard, double heatingFlow) {
    for (const auto& [node, pipe, y] :
         {std::tuple{kSchemeSupplyNode, "П", -40000}, std::tuple{kSchemeReturnNode, "О", -39600}})
        innerNode(consumer, node, pipe, y);
    const double nozzle =
        std::min(9.6 * std::pow(heatingFlow * heatingFlow / 15.0, 0.25), standard.chamber * 0.6);
    ends(elevators_.add()
             .integer("nomer", ++elevatorNomer_)
             .text("kod_p", o_.kod)
             .text("uzel_p", consumer)
             .text("pr_p", " "),
         kSchemeSupplyNode, "П", kSchemeReturnNode, "О")
        .integer("nomer_elv", standard.number)
        .number("du_elevat", sixDigits(std::round(nozzle * 10) / 10))
        .text("pr_elevat", standard.name)
        .number("d_chamber", sixDigits(standard.chamber))
        .text("kod_owner", "1")
        .text("podp", "+")
        .text("x", "40200")
        .text("y", "-39800")
        .text("pr_videlen", "0");
}

// Throttling orifice sized for about 15 m of surplus head.
void Builder::orificeRow(const std::string& inlet, const std::string& consumer, double flow, Point from,
                         Point to) {
    const double d = std::clamp(10 * std::pow(flow * flow / 15.0, 0.25), 3.0, 80.0);
    ends(orifices_.add()
             .integer("nomer", ++orificeNomer_)
             .text("sost", " ")
             .text("kod_p", "")
             .text("uzel_p", "")
             .text("pr_p", " "),
         inlet, "П", consumer, "П")
        .text("name_mesto", "1")
        .number("dru_home", sixDigits(std::round(d * 10) / 10))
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
        .number("gvs_max_pr", sixDigits(cons.hotWater * 1.5))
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
    // Every tenth consumer has its orifices and nozzle sized by a throttling run;
    // the sizing needs the heating system's head loss.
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
        .text("rez", s && s->rez ? "10" : "0")
        .text("pr_avar_TP", sized ? "Ш" : " ")
        .number("a7", sized ? 1.0 : 0)
        .number("uf", elevator ? kMixing : 0)
        .number("gvs_max", sixDigits(cons.hotWater * 1.5))
        .text("gszpr", " ")
        .text("gsoppr", " ")
        .text("gsoopr", " ")
        .text("prznz", " ")
        .text("prznp", " ")
        .text("przno", " ")
        .text("pr_sopr", "Р")
        .text("pr_teplo", "Р")
        .text("a12", "20")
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

Network Builder::result() {
    Network net;
    net.realConsumers = static_cast<int>(realConsumers_.size());
    net.generalConsumers = static_cast<int>(generalConsumers_.size());
    net.nodes = nodeCount_ + static_cast<int>(sources_.size()) + net.realConsumers + net.generalConsumers;
    net.sections = sectionCount_;
    for (const Consumer& c : consumers_)
        net.totalLoad += c.heating + c.ventilation + c.hotWater;
    net.mainsLength = mainsLength_;
    for (TableRows* t : {&buildings_, &sources_, &realConsumers_, &generalConsumers_, &stations_, &nodes_,
                         &connectionNodes_, &makeup_, &fixedHeads_, &gateValves_, &orifices_, &pumpUnits_,
                         &elevators_, &pressureRegulators_, &sections_, &flowRegulators_, &mains_})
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
    Builder b(options, reference);
    return b.build();
}

} // namespace pelta::netgen

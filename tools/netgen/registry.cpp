// The registry of the town's network in a PS database: what operation staff
// keep of it (trunk lines and their sections, distribution networks, the
// node registry, the pipelines between chambers, exploitation districts and
// sections with their heads, the foremen).

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbaccess/newschemedatabase.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/rowinserter.h"
#include "platform/dao/workspace.h"
#include "platform/fs/fserror.h"
#include "platform/text/numtext.h"
#include "tools/netgen/netgen.h"

namespace pelta::netgen {

namespace {

// pairColumns and setPairs both derive column positions from this number, so they stay in step
// when it changes. The template's tables must have the numbered columns for it, and checkRegistry
// in othercheck.cpp has its own fixed 8.
constexpr int kMaxDefiningNodes = 8;
constexpr const char* kOrganisation = "МУП \"Теплосеть\"";

// Made-up people of the demo's heat-network company.
constexpr const char* kHeads[] = {"Воронов А.П.", "Гусева Н.В.", "Дорохов С.И.", "Елисеев М.К.",
                                  "Жукова Т.А.",  "Зотов В.Г.",  "Ильин Р.Д.",   "Климова О.С."};
constexpr const char* kForemen[] = {"Лаптев И.Н.", "Мохов Ю.Е.",     "Никитина Л.Ф.",
                                    "Орлов К.П.",  "Панкратов Е.В.", "Руденко Г.М."};
// Stops the build if the list of foremen and the count declared elsewhere drift apart.
static_assert(std::size(kForemen) == kForemenCount);

const char* registryTableOf(TownNode::Kind kind) {
    switch (kind) {
    case TownNode::Kind::TrunkChamber:
    case TownNode::Kind::Chamber:
        return "Тепловая камера";
    case TownNode::Kind::Source:
        return "Источник тепла";
    case TownNode::Kind::Station:
        return "Насосная станция";
    case TownNode::Kind::Inlet:
        return "Ввод в здание";
    }
    // Takes in every kind that the switch does not name, so each node has a table to go to.
    return "Неустановленный узел";
}

// At most eight of a line's nodes: its first node, then its crossings spread
// along it, its last among them.
std::vector<std::string> definingNodes(const std::vector<std::string>& nodes) {
    std::vector<std::string> picked;
    // A crossing is a name that begins with "ТК" and has no hyphen: "ТК5" is picked, "ТК5-1" is
    // not. The first node is taken whatever its name, so that the line keeps its start.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (i == 0 || (nodes[i].rfind("ТК", 0) == 0 && nodes[i].find('-') == std::string::npos))
            picked.push_back(nodes[i]);
    if (picked.size() <= kMaxDefiningNodes)
        return picked;
    std::vector<std::string> spread;
    // Whole-number steps from the first to the last index: ten picked nodes give 0, 1, 2, 3, 5, 6,
    // 7 and 9. This point is reached only with more than eight, so each step is at least one and
    // no node comes twice.
    for (int k = 0; k < kMaxDefiningNodes; ++k)
        spread.push_back(picked[static_cast<std::size_t>(k) * (picked.size() - 1) / (kMaxDefiningNodes - 1)]);
    return spread;
}

// Inserts rows by column name; values are texts, numbers or null.
class Rows {
public:
    // Columns are addressed by their position in this list, so inserting a name in the middle
    // shifts the numbers used in all the calls that fill the row.
    Rows(dao::Database& db, const std::string& table, const std::vector<std::string>& columns)
        : inserter_(db, table, columns), columns_(columns) {}
    Rows& text(std::size_t i, const std::string& value) {
        inserter_.setText(i, value);
        return *this;
    }
    Rows& number(std::size_t i, double value) {
        inserter_.setDouble(i, value);
        return *this;
    }
    Rows& whole(std::size_t i, long value) {
        inserter_.setInteger(i, value);
        return *this;
    }
    void insert() { inserter_.insert(); }
    void flush() { inserter_.flush(); }
    std::size_t column(const std::string& name) const {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i] == name)
                return i;
        throw std::logic_error("no column " + name);
    }

private:
    dao::RowInserter inserter_;
    std::vector<std::string> columns_;
};

std::vector<std::string> pairColumns(std::vector<std::string> head) {
    // Pairs alternate kod and uzel, and the eight names follow as a block. After a head of four
    // columns kod1 is at 4, uzel8 at 19 and the first name at 20, which is the layout setPairs
    // counts on.
    for (int i = 1; i <= kMaxDefiningNodes; ++i) {
        head.push_back("kod" + std::to_string(i));
        head.push_back("uzel" + std::to_string(i));
    }
    for (int i = 1; i <= kMaxDefiningNodes; ++i)
        head.push_back("Имя " + std::to_string(i) + " узла ТС");
    return head;
}

// Writes the tables of the registry for one town. It keeps references to the database and the
// town, so both must outlive it, and collects lookup maps that later steps read. It neither opens
// nor commits anything; writeRegistry does that around it.
class RegistryWriter {
public:
    RegistryWriter(dao::Database& db, const Town& town, const std::string& kod)
        : db_(db), town_(town), kod_(kod) {
        for (const TownNode& node : town.nodes)
            names_[node.node] = node.name;
    }

    // The order matters: districts fills sectionOf_ for the trunk sections and distribution
    // networks, and distributionNetworks fills networkNames_ for nodeRegistry. Run earlier, those
    // readers would find no entry and store 0 or an empty name without any error.
    void write() {
        districts();
        trunkLines();
        trunkSections();
        distributionNetworks();
        nodeRegistry();
        pipelines();
    }

private:
    std::string nameOf(const std::string& node) const {
        const auto found = names_.find(node);
        // A node that the town does not list is shown by its own key, so the name is not left
        // blank for it.
        return found != names_.end() ? found->second : node;
    }

    // Districts; per district an exploitation section of the trunk network
    // ("м") and one of the distribution networks ("р"), each with its head.
    void districts() {
        Rows district(db_, "Район эксплуатации", {"Код", "Наименование"});
        Rows heads(db_, "Начальники участков", {"Код", "Начальник участка", "Телефон"});
        Rows sections(db_, "Участки эксплуатации",
                      {"Код", "Район эксплуатации", "Начальник участка", "Номер участка", "Вид сети"});
        // Runs on across the districts and serves as the code of both the head and the section.
        // The second district gets heads 3 and 4, for sections "МС-2" and "РС-2".
        int head = 0;
        for (std::size_t d = 0; d < town_.districts.size(); ++d) {
            const long number = static_cast<long>(d) + 1;
            district.whole(0, number).text(1, town_.districts[d]).insert();
            for (const char* kind : {"м", "р"}) {
                ++head;
                // Names repeat after eight, so from the fifth district on a person appears under a
                // second code; the code, not the name, identifies a head.
                heads.whole(0, head)
                    .text(1, kHeads[static_cast<std::size_t>(head - 1) % std::size(kHeads)])
                    .text(2, text::formatC("+7 (495) 210-%02d-%02d", static_cast<int>(number), head))
                    .insert();
                sections.whole(0, head)
                    .whole(1, number)
                    .whole(2, head)
                    .text(3, (std::string(kind) == "м" ? "МС-" : "РС-") + std::to_string(number))
                    .text(4, kind)
                    .insert();
                // Remembered under the district number, counted from 1, and the kind, for
                // exploitationSection to find.
                sectionOf_[{static_cast<int>(number), kind}] = head;
            }
        }
        district.flush();
        heads.flush();
        sections.flush();
        Rows foremen(db_, "Мастера тепловых сетей", {"Код", "ФИО мастера (начальника)"});
        for (std::size_t i = 0; i < std::size(kForemen); ++i)
            foremen.whole(0, static_cast<long>(i) + 1).text(1, kForemen[i]).insert();
        foremen.flush();
    }

    int exploitationSection(int district, const char* kind) const {
        const auto found = sectionOf_.find({district, kind});
        // A district without a section yields 0, which checkRegistry reads as no section set.
        return found != sectionOf_.end() ? found->second : 0;
    }

    void setPairs(Rows& rows, std::size_t first, const std::vector<std::string>& nodes) {
        // Stops at eight nodes: a ninth pair would land on the first name column, since first + 2
        // * 8 is where the names begin. With fewer nodes the remaining columns are not touched.
        for (std::size_t i = 0; i < nodes.size() && i < kMaxDefiningNodes; ++i) {
            rows.text(first + 2 * i, kod_).text(first + 2 * i + 1, nodes[i]);
            rows.text(first + 2 * kMaxDefiningNodes + i, nameOf(nodes[i]));
        }
    }

    void trunkLines() {
        const std::vector<std::string> columns =
            pairColumns({"ID", "Магистраль ОРТАН", "Описание", "Инвентарный номер"});
        Rows lines(db_, "Магистрали", columns);
        for (const TrunkLine& line : town_.trunkLines) {
            lines.whole(0, line.number)
                .text(1, kod_)
                .text(2, line.description)
                .text(3, text::formatC("ТС-М-%03d", line.number));
            // 4 is the number of columns given to pairColumns above; a further head column would
            // have to move it as well.
            setPairs(lines, 4, definingNodes(line.nodes));
            lines.insert();
        }
        lines.flush();
    }

    void trunkSections() {
        const std::vector<std::string> columns =
            pairColumns({"nomer", "Магистраль ОРТАН", "Описание участка МС", "Описание", "Инвентарный номер",
                         "Магистраль", "Номер участка"});
        Rows sections(db_, "Участки МС", columns);
        // number is the row's key and runs on through all the lines, while k starts again at 1 for
        // each line and appears only in the description.
        long number = 0;
        for (const TrunkLine& line : town_.trunkLines) {
            int k = 0;
            for (const std::vector<std::string>& section : line.sections) {
                ++number;
                ++k;
                std::vector<std::string> nodes = section;
                // A section of up to eight nodes is stored whole. definingNodes is called only for
                // longer ones, because it would drop nodes that are not crossings from a short
                // list too.
                if (nodes.size() > kMaxDefiningNodes)
                    nodes = definingNodes(nodes);
                // front() and back() need a section with at least one node; an empty one must not
                // get here.
                const std::string description = "Участок " + std::to_string(k) + " магистрали " +
                                                std::to_string(line.number) + ": " + nameOf(section.front()) +
                                                " - " + nameOf(section.back());
                sections.whole(0, number)
                    .text(1, kod_)
                    .text(2, description)
                    .text(3, description)
                    .text(4, text::formatC("ТС-МС-%03ld", number))
                    .whole(5, line.number)
                    .whole(6, exploitationSection(line.district, "м"));
                // Here the pairs begin at 7, after the seven head columns.
                setPairs(sections, 7, nodes);
                sections.insert();
            }
        }
        sections.flush();
    }

    void distributionNetworks() {
        Rows networks(db_, "Участки РС",
                      {"Код", "Наименование участка РС", "Узел подключения", "Конечный узел", "kod2", "uzel2",
                       "Инвентарный номер", "Номер участка"});
        for (const DistributionNetwork& net : town_.distributionNetworks) {
            // The connection node is stored by name alone, and checkRegistry looks for that text
            // among the registered names. It matches because nodeRegistry writes the same name
            // that nameOf returns. The last node also gets its key, in kod2 and uzel2.
            networks.whole(0, net.number)
                .text(1, net.name)
                .text(2, nameOf(net.connection))
                .text(3, nameOf(net.last))
                .text(4, kod_)
                .text(5, net.last)
                .text(6, text::formatC("ТС-РС-%03d", net.number))
                .whole(7, exploitationSection(net.district, "р"))
                .insert();
            networkNames_[net.number] = net.name;
        }
        networks.flush();
    }

    void nodeRegistry() {
        const std::vector<std::string> columns = {"kod",
                                                  "uzel",
                                                  "Наименование",
                                                  "Высотная отметка оси трубы",
                                                  "Высотная отметка местности",
                                                  "Инвентарный номер",
                                                  "Принадлежность участку МС",
                                                  "Принадлежность РС",
                                                  "Вид сети",
                                                  "Улица",
                                                  "Номер дома",
                                                  "Организация"};
        // Nodes of different kinds come mixed, so one inserter per table stays open through the
        // whole loop. It is created at the first node of its table, and a table without nodes gets
        // none.
        std::map<std::string, std::unique_ptr<Rows>> tables;
        // Counts through all the tables together, so an inventory number is not repeated between a
        // chamber and a building inlet.
        long inventory = 0;
        for (const TownNode& node : town_.nodes) {
            const std::string table = registryTableOf(node.kind);
            auto& rows = tables[table];
            if (!rows)
                rows = std::make_unique<Rows>(db_, table, columns);
            const bool distribution = node.distribution > 0;
            // The pipe axis is put 1.5 below the ground and rounded to tenths: ground 152.34 gives
            // 150.84, stored as 150.8. The ground level itself is stored unrounded.
            rows->text(0, kod_)
                .text(1, node.node)
                .text(2, node.name)
                .number(3, std::round((node.ground - 1.5) * 10) / 10)
                .number(4, node.ground)
                .text(5, text::formatC("ИН-%05ld", ++inventory))
                .text(8, distribution ? "РС" : "МС")
                .text(11, kOrganisation);
            // Columns 6, 7, 9 and 10 are set only when there is something to store. Trunk sections
            // are numbered from 1, so 0 means that the node belongs to none.
            if (node.trunkSection > 0)
                rows->whole(6, node.trunkSection);
            if (distribution)
                rows->text(7, networkNames_[node.distribution]);
            if (!node.street.empty())
                rows->text(9, node.street).text(10, node.house);
            rows->insert();
        }
        // Flushed only now, since each of the inserters could still receive a row until the last
        // node.
        for (auto& [table, rows] : tables)
            rows->flush();
    }

    // Two pipes between each pair of chambers: supply and return.
    void pipelines() {
        Rows rows(db_, "Трубопровод",
                  {"kod1",
                   "uzel1",
                   "kod2",
                   "uzel2",
                   "Начальная камера",
                   "Конечная камера",
                   "Признак трубопровода",
                   "Длина, м",
                   "Диаметр условный, мм",
                   "Толщина стенки трубы, мм",
                   "Объём, м3",
                   "Количество опор",
                   "Количество дренажной арматуры",
                   "Количество воздушников",
                   "Количество задвижек, стальных, с ручным приводом",
                   "Количество радиальных компенсаторов",
                   "Количество углов поворота",
                   "Диаметр компенсаторов, условный, мм",
                   "Диаметр дренажной арматуры,условный, мм",
                   "Диаметр воздушников,условный, мм"});
        for (const ChamberPipeline& p : town_.pipelines)
            for (const char* pipe : {"подача", "обратка"}) {
                // The diameter is in millimetres and the length in metres: 4e6 joins the 4 of the
                // circle's area with the million square millimetres in a square metre. An inner
                // diameter of 200 over 100 m gives 3.14159, stored as 3.142.
                const double volume = std::numbers::pi * p.inner * p.inner / 4e6 * p.length;
                // Supports every 10 m, a drain and an air vent on a run of
                // more than 100 m, a radial compensator every 100 m.
                const long supports = static_cast<long>(std::ceil(p.length / 10));
                // One figure serves for both the drains and the air vents, and exactly 100 m still
                // gives none. A run of 250 m gets 25 supports, one of each fitting and two
                // compensators, as the part beyond 200 m is cut off.
                const long fittings = p.length > 100 ? 1 : 0;
                // Supply and return differ only in column 6; the other figures are the same for
                // both, so each row describes a single pipe and its volume is not that of the
                // pair.
                rows.text(0, kod_)
                    .text(1, p.from)
                    .text(2, kod_)
                    .text(3, p.to)
                    .text(4, nameOf(p.from))
                    .text(5, nameOf(p.to))
                    .text(6, pipe)
                    .number(7, p.length)
                    .number(8, p.nominal)
                    .number(9, p.wall)
                    .number(10, std::round(volume * 1000) / 1000)
                    .whole(11, supports)
                    .whole(12, fittings)
                    .whole(13, fittings)
                    .whole(14, 0)
                    .whole(15, static_cast<long>(p.length / 100))
                    .whole(16, 0)
                    .whole(17, static_cast<long>(p.nominal))
                    .whole(18, p.nominal >= 200 ? 50 : 25)
                    .whole(19, 25)
                    .insert();
            }
        rows.flush();
    }

    dao::Database& db_;
    const Town& town_;
    std::string kod_;
    std::map<std::string, std::string> names_;
    std::map<std::pair<int, std::string>, int> sectionOf_;
    std::map<int, std::string> networkNames_;
};

} // namespace

void writeRegistry(const std::string& psTemplate, const std::string& path, const Town& town,
                   const std::string& kod) {
    // The three kinds of error caught below become one std::runtime_error that names the path, so
    // the caller need not know the database layer. Other exceptions, such as a logic_error, pass
    // unchanged.
    try {
        dbaccess::NewSchemeDatabase output(path, psTemplate, "netgen");
        {
            // The inner block makes sure that the database is closed and the workspace gone before
            // output.commit() runs. An exception on the way skips both commits. The workspace is
            // declared first because the database and the transaction use it and must be destroyed
            // before it.
            dao::Workspace ws;
            dao::Database db(ws);
            db.open(output.path().string());
            dao::Transaction tx(ws);
            RegistryWriter(db, town, kod).write();
            tx.commit();
            db.close();
        }
        output.commit();
    } catch (const dao::DaoException& e) {
        throw std::runtime_error("writing the registry " + path + ": " + e.what());
    } catch (const dbaccess::NewDatabaseError& e) {
        throw std::runtime_error("writing the registry " + path + ": " + e.what());
    } catch (const pelta::fs::FsError& e) {
        throw std::runtime_error("writing the registry " + path + ": " + e.what());
    }
}

} // namespace pelta::netgen

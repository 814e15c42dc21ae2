/*
 * Builds the small world the registry tests share: a scheme graph in memory and a PS database
 * copied into a temporary folder. The constructor fills both, and the rows refer to graph nodes by
 * their kod and uzel texts, so a change on one side has to be matched on the other. Tests then
 * change the graph directly and reach the database through helpers that open a connection for each
 * call. The selection helper turns the graph's selected flags into one text that a test can
 * compare.
 */
#include "registryfixture.h"

#include <filesystem>
#include <set>
#include <stdexcept>

#include "platform/dao/recordset.h"

namespace pelta::operation::testing {

model::ElementRecord* addNode(model::CNetworkGraph& graph, const std::string& kod, const std::string& uzel,
                              double x, double y, const std::string& name, int kind) {
    model::ElementRecord record(model::makeNodeKey(kod, uzel, " "));
    record.position = {x, y, 0};
    record.name = name;
    record.geoKind = kind;
    return graph.InsertNode(record);
}

RegistryFixture::RegistryFixture() {
    psPath_ = folder_.path().toStdString() + "/PS.mdb";
    // The copy goes into the fixture's own temporary folder, so each test may write to its
    // database without touching the built one.
    std::filesystem::copy_file(PELTA_EMPTY_PS_DATABASE, psPath_);

    const char* chain[] = {"УТ-1", "УТ-2", "УТ-3", "УТ-4", "УТ-5"};
    const char* names[] = {"ТК-1", "", "ТК-3", "", "ТК-5"};
    model::ElementRecord* previous = nullptr;
    int row = 0;
    // One counter numbers the links across the whole graph, and supply and return share the
    // number: the chain takes 1 to 4, УТ-3 to П-6 takes 5, П-6 to П-7 takes 6 and А to Б takes 7.
    auto link = [&](model::ElementRecord* a, model::ElementRecord* b) {
        model::SectionLink* l = graph.GetOrAddLink(a, b, {}, true);
        l->supplyRow = l->returnRow = ++row;
    };
    for (int i = 0; i < 5; ++i) {
        // The nodes stand at x = 10, 20, 30, 40 and 50 with y = 10. Those with a name get kind 4,
        // the unnamed УТ-2 and УТ-4 get -1, so a test can tell a node with a kind from one
        // without.
        model::ElementRecord* n =
            addNode(graph, "1", chain[i], 10.0 * (i + 1), 10, names[i], *names[i] ? 4 : -1);
        n->supplyRow = i + 1;
        if (previous)
            link(previous, n);
        // The pointer is used after the next node has been inserted, so insertion must leave
        // earlier records where they are.
        previous = n;
    }
    model::ElementRecord* p6 = addNode(graph, "1", "П-6", 30, 20);
    model::ElementRecord* p7 = addNode(graph, "1", "П-7", 30, 30);
    link(node("УТ-3"), p6);
    link(p6, p7);
    model::ElementRecord* a = addNode(graph, "M1", "А", 100, 100, "Павильон А", 3);
    model::ElementRecord* b = addNode(graph, "M1", "Б", 110, 100);
    addNode(graph, "M1", "В", 0, 0, "Скрытый", 3);
    link(a, b);

    // The third pair names УТ-99, which is not in the graph, and the fourth names the existing
    // УТ-5: this shows what happens to a good node behind a missing one.
    execute("INSERT INTO [Магистрали] (ID, [Магистраль ОРТАН], [Описание], [Инвентарный номер], kod1, uzel1, "
            "kod2, "
            "uzel2, kod3, uzel3, kod4, uzel4) VALUES (1, '1', '3/1 Южная', 'ИН-1', '1', 'УТ-1', '1', 'УТ-3', "
            "'1', "
            "'УТ-99', '1', 'УТ-5')");
    execute("INSERT INTO [Магистрали] (ID, [Магистраль ОРТАН], [Описание]) VALUES (2, 'M1', '12 Северная')");
    for (int id : {3, 4})
        execute(
            "INSERT INTO [Магистрали] (ID, [Магистраль ОРТАН], [Описание], kod1, uzel1, kod2, uzel2, kod3, "
            "uzel3) VALUES (?, '1', ?, '1', 'НЕТ', '1', 'П-6', '1', 'П-7')",
            {id, id == 3 ? "5 Магистраль АА" : "5 Магистраль БА"});
    execute(
        "INSERT INTO [Участки МС] (nomer, [Описание участка МС], [Описание], Магистраль, [Номер участка], "
        "[Инвентарный номер], kod1, uzel1, kod2, uzel2) VALUES (10, '', 'Описание', 1, 1, 'И-3', '1', "
        "'УТ-3', "
        "'1', 'УТ-5')");
    // Here kod1 comes with uzel2, so neither pair is complete although two columns are filled.
    execute("INSERT INTO [Участки МС] (nomer, [Описание участка МС], Магистраль, [Номер участка], "
            "[Инвентарный номер], kod1, uzel2) VALUES (11, '2 Участок', 1, 1, 'И-1', '1', 'УТ-2')");
    execute("INSERT INTO [Участки МС] (nomer, [Описание участка МС], Магистраль, [Номер участка], "
            "[Инвентарный номер], kod1, uzel1) VALUES (12, '3 Участок', 2, 1, 'И-2', '1', 'П-6')");
    // [Номер участка] is 2 here and 1 in the rows before, which keeps section 13 out of the list
    // of head 1.
    execute(
        "INSERT INTO [Участки МС] (nomer, [Описание участка МС], Магистраль, [Номер участка]) VALUES (13, "
        "'4 Участок', 2, 2)");
    execute("INSERT INTO [Район эксплуатации] (Код, Наименование) VALUES (1, 'Центральный')");
    execute("INSERT INTO [Начальники участков] (Код, [Начальник участка]) VALUES (1, 'Иванов И.И.')");
    execute("INSERT INTO [Начальники участков] (Код, [Начальник участка]) VALUES (2, 'Андреев А.А.')");
    execute("INSERT INTO [Участки эксплуатации] (Код, [Район эксплуатации], [Начальник участка], [Номер "
            "участка], "
            "[Вид сети]) VALUES (1, 1, 1, '1', 'м')");
    execute("INSERT INTO [Участки эксплуатации] (Код, [Район эксплуатации], [Начальник участка], [Номер "
            "участка], "
            "[Вид сети]) VALUES (2, 1, 2, '2', 'р')");
    execute(
        "INSERT INTO [Участки РС] (Код, [Наименование участка РС], [Узел подключения], [Инвентарный номер], "
        "[Номер участка]) VALUES (1, 'РС-1', 'УТ-12(5)', 'РС-ИН', 2)");
    execute(
        "INSERT INTO [Участки РС] (Код, [Наименование участка РС], [Узел подключения]) VALUES (2, 'РС-2', "
        "'УТ 7 (5)')");
}

std::unique_ptr<dao::Database> RegistryFixture::open() const {
    auto db = std::make_unique<dao::Database>();
    db->open(psPath_, dao::OpenOptions{});
    return db;
}

void RegistryFixture::execute(const std::string& sql, const dao::Params& params) const {
    // The connection is a temporary that lives until the end of this statement, so it is gone
    // before the caller goes on, for instance to read the file's bytes.
    open()->execute(sql, params);
}

long RegistryFixture::count(const std::string& sql, const dao::Params& params) const {
    auto db = open();
    // Declared after db and therefore destroyed before it, while the connection still exists.
    dao::Recordset rows(*db);
    rows.open(sql, params, dao::RecordsetType::Snapshot);
    return rows.recordCount();
}

std::string RegistryFixture::selection() const {
    std::string text;
    // A link is met once from each of its ends; the set keeps it from being counted twice.
    std::set<const model::SectionLink*> links;
    for (const auto& [key, node] : graph.nodes()) {
        if (node.selected)
            text += (text.empty() ? "" : " ") + key.uzel;
        for (model::LinkRef ref : model::linksOf(&node))
            if (ref.link->selected)
                links.insert(ref.link);
    }
    // Sorted by text, because the order of the pointers above can differ from run to run.
    std::set<std::string> linkTexts;
    for (const model::SectionLink* l : links)
        linkTexts.insert(l->end[0]->key.uzel + "-" + l->end[1]->key.uzel);
    for (const std::string& l : linkTexts)
        text += " " + l;
    return text;
}

} // namespace pelta::operation::testing

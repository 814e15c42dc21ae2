/*
 * Implements two secondary pages of the pump unit record. On the motor page a grid button runs a
 * catalogue picker, whose reply is stored by one UPDATE and only then shown in the grid. The
 * coefficient page lays out eighteen fields in two columns and registers itself with the main
 * page, which reads and refills those cells; its own buttons go back to the main page to open the
 * dialog. Both pages pass grid actions to OnCellAction under the same source code, and neither
 * opens a dialog while the session's isEdit is 0.
 */
#include "dialogs/pages/pumpextrapages.h"

#include <map>

#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/exportsession.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/strovaapp.h"
#include "dialogs/generic/fielddialogs.h"
#include "dialogs/pages/pumpdialogs.h"
#include "dialogs/pages/pumppage.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs {

namespace {

constexpr const char* kTable = "Насосный агрегат";
constexpr const char* kMotorTable = "EL_Электродвигатель стандартный";
constexpr int kPickerTemplate = 235;
constexpr int kCellSource = 10;

} // namespace

// --- CElDvig_NASOS ------------------------------------------------------------

PageDeclaration CElDvig_NASOS::Declaration() {
    PageDeclaration page;
    page.table = kTable;
    page.mainPage = false;
    // All three rows carry action code 1, but OnCellAction ignores it: a button in any of them
    // opens the same picker, because the three values belong to one motor.
    page.rows = {
        {"tip_el", EditorAction, -1, -1, 1},
        {"n_el_nomin", EditorCallFirst, -1, -1, 1},
        {"k_el_nomin", EditorCallFirst, -1, -1, 1},
    };
    return page;
}

CElDvig_NASOS::CElDvig_NASOS(CDatabaseSet* databases, int key, QWidget* parent)
    : CDeclaredPage(databases, key, Declaration(), parent) {
    setObjectName(QStringLiteral("CElDvig_NASOS"));
}

void CElDvig_NASOS::OnGridAction(CEditGrid&, int, int actionCode) {
    // The grid does not say which source it is, so the code that OnCellAction accepts is supplied
    // here.
    OnCellAction(kCellSource, actionCode);
}

int CElDvig_NASOS::OnCellAction(int code, int) {
    if (code != kCellSource)
        return 0;
    if (exportSession().isEdit != 0)
        RunMotorPicker();
    // 1 means the source was recognised, not that a motor was stored: it is also the answer when
    // editing is off or the picker is cancelled.
    return 1;
}

bool CElDvig_NASOS::RunMotorPicker() {
    // A flat list used in both directions. Entries 0 to 3 are the title, table, key field and
    // current type; from entry 4 on come pairs of field name and caption. The picker gets the
    // address of this vector, and after OK the second half of each pair is read as that field's
    // value, so n_el_nomin at entry 14 is answered in entry 15. Adding a field means adding both
    // halves, or all later pairs shift.
    std::vector<std::string> request = {"Электродвигатели стандартные",
                                        kMotorTable,
                                        "tip_el",
                                        grid()->GetTextByName("tip_el", valueColumn()),
                                        "name",
                                        "  Наименование  ",
                                        "tip_el",
                                        "Тип двигателя",
                                        "ispol",
                                        "",
                                        "produser",
                                        "",
                                        "f",
                                        "",
                                        "n_el_nomin",
                                        "",
                                        "u",
                                        "",
                                        "k_el_nomin",
                                        "",
                                        "norma",
                                        "   ГОСТ   ",
                                        "uslovie",
                                        "",
                                        "massa",
                                        " Масса ",
                                        "cosFi",
                                        ""};
    CFromInfo picker(databaseSet(), StandardEquipmentDatabase, &request, kPickerTemplate,
                     HelpSource{StandardEquipmentHelpDatabase, std::string("Help_") + kMotorTable}, this);
    if (generic::runModal(picker) != QDialog::Accepted)
        return false;
    std::map<std::string, std::string> reply;
    // Starts behind the four header entries and steps by pairs; the i + 1 bound keeps a lone last
    // entry from being read past the end.
    for (std::size_t i = 4; i + 1 < request.size(); i += 2)
        reply[request[i]] = request[i + 1];
    std::string type = picker.resultKey();
    // The picker's own key has priority; the tip_el pair is only the fallback when that key is
    // empty.
    if (type.empty())
        type = reply["tip_el"];
    // The three fields in one statement: all of them or none.
    dao::SqlText q("UPDATE ");
    q.table(kTable).sql(" SET ").field("tip_el").sql(" = ").value(type);
    // Mirrors the SET list, so that the grid later shows just the fields the statement writes.
    // With replies "1480" and "" the statement sets tip_el and n_el_nomin, and the k_el_nomin cell
    // keeps its old text.
    std::vector<std::pair<const char*, std::string>> shown = {{"tip_el", type}};
    for (const char* field : {"n_el_nomin", "k_el_nomin"}) {
        const std::string& text = reply[field];
        if (text.empty())
            continue; // an empty number leaves the stored one
        q.sql(", ").field(field).sql(" = ").value(text::atofC(text));
        shown.emplace_back(field, text);
    }
    q.sql(" WHERE ").field(keyFieldName).sql(" = ").value(recordNumber());
    // The grid is touched only after the UPDATE succeeded; on failure the cells still show the old
    // motor.
    if (!ExecuteSql(q, pageDatabase))
        return false;
    for (const auto& [field, text] : shown)
        grid()->SetTextByName(field, valueColumn(), text);
    return true;
}

// --- CExtrParam_NASOS ---------------------------------------------------------

CExtrParam_NASOS::CExtrParam_NASOS(CMainDlg_NASOS* mainPage, CDatabaseSet* databases, int key,
                                   QWidget* parent)
    : CPageDialog(databases, key, kPageTemplate, parent), main_(mainPage) {
    setObjectName(QStringLiteral("CExtrParam_NASOS"));
    pageDatabase = SchemeDatabase;
    tableName = kTable;
    helpTableName = std::string("Help_") + kTable;
    keyFieldName = "nomer";
}

void CExtrParam_NASOS::OnInitDialog() {
    CPageDialog::OnInitDialog();
    SetGridColumns(2, 1, 4);
    grid()->SetupGrid(5, 10, combo(), &strovaApp().gridColours(), 1, nullptr);
    // Coefficient i takes row i + 1 in both columns, which puts each nominal value beside its real
    // one: i = 4 gives e1 and e1_z in row 5. CMainDlg_NASOS addresses these cells with the literal
    // columns 2 and 3, so moving a column here means changing it there too.
    for (int i = 0; i < 9; ++i) {
        grid()->AddFieldRow(2, i + 1, EditorCallFirst, nominalCoefficientFields()[i], 1);
        grid()->AddFieldRow(3, i + 1, EditorCallFirst, realCoefficientFields()[i], 1);
    }
    grid()->SetColumnHeader(1, "Наименование                       ");
    grid()->SetColumnHeader(2, "     Номинальные     ");
    grid()->SetColumnHeader(3, "      Реальные     ");
    grid()->SetColumnHeader(4, "Ед.изм.");
    SetupHeader();
    // Linked last, when the rows exist, because from then on the main page may read the
    // coefficients out of this grid. The page also works without a main page; its buttons then do
    // nothing.
    if (main_)
        main_->SetExtraPage(this);
}

void CExtrParam_NASOS::OnGridAction(CEditGrid&, int, int actionCode) {
    OnCellAction(kCellSource, actionCode);
}

int CExtrParam_NASOS::OnCellAction(int code, int actionCode) {
    if (code != kCellSource)
        return 0;
    // Goes through the main page because that page holds the type, speed and diameter the dialog
    // needs, and writes the accepted coefficients back into this grid.
    if (actionCode == 1 && main_ && exportSession().isEdit != 0)
        main_->OpenCharacteristicDialog(0);
    return 1;
}

} // namespace pelta::dialogs

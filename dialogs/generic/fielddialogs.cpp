/*
 * Turns a field or function name into a modal dialog and hands the answer back through the
 * caller's string or vector, which gets no new answer on a cancel. Range fields are looked up in a
 * constant table and share one picker; the other names go to the installed calculators object,
 * whose default methods mostly report that they are unavailable. Function-local statics hold the
 * calculators, the mixing-ratio callback and the modal runner, so an installer has to run before
 * the dialog it is meant to affect. They are replaced without a lock, so installing and running
 * belong on one thread.
 */
#include "dialogs/generic/fielddialogs.h"

#include <QLabel>
#include <QPushButton>

#include "dialogs/framework/daodialog.h"
#include "dialogs/framework/databaseset.h"
#include "dialogs/framework/pickers.h"
#include "dialogs/framework/showworker.h"
#include "platform/text/numtext.h"

namespace pelta::dialogs::generic {

namespace {

std::unique_ptr<SectionCalculators>& calculatorsSlot() {
    static std::unique_ptr<SectionCalculators> calculators = std::make_unique<SectionCalculators>();
    return calculators;
}

std::function<double(QWidget*)>& mixingRatioDialog() {
    static std::function<double(QWidget*)> run;
    return run;
}

ModalRunner& modalRunner() {
    static ModalRunner runner;
    return runner;
}

// One range picker of a field: its template, reference table and columns.
struct RangeEntry {
    const char* field;
    int templateId;
    int database;
    const char* table;
    const char* nameCaption;
    const char* minCaption;
    const char* maxCaption;
    const char* keyColumn;
    // The maximum column comes before the minimum one, while the captions above go minimum first.
    // All are plain strings, so the compiler accepts them in any order; "scher" gives S_max, then
    // S_min.
    const char* maxColumn;
    const char* minColumn;
    const char* helpTable;
};

// "name_zd" names the columns and help table of the insulation thickness,
// as "thickizol" does.
constexpr RangeEntry kRangeEntries[] = {
    {"scher", 118, ReferenceDatabase, "14_Шероховатость стальных труб", "Способ изготовления и состояние",
     "Шероховатость(min)", "Шероховатость(max)", "tip", "S_max", "S_min",
     "Help_14_Шероховатость стальных труб"},
    {"k_izol", 225, ReferenceDatabase, "06_Состояние изоляции",
     "Техническое состояние теплоизоляционной конструкции", "Коэфф-ент(min)", "Коэфф-ент(max)", "sosizol",
     "k_izol_max", "k_izol_min", "Help_06_Состояние изоляции"},
    {"thickizol", 278, ReferenceDatabase, "17_Предельная толщина теплоизоляции при подземке",
     "Условный диаметр, мм", "Толщина в тонеле, мм", "Толщина в канале, мм", "d", "s_ton", "s_kan",
     "Help_06_Состояние изоляции"},
    {"izoloutair", 279, ReferenceDatabase, "02_Теплоотдача от изоляции к окружаемому воздуху",
     "Изолируемая поверхность", "С малым излучением, Вт/(м2*°С)", "С высоким излучением, Вт/(м2*°С)", "tip",
     "max_izoloutair", "min_izoloutair", "Help_02_Теплоотдача от изоляции к окружаемому воздуху"},
    {"name_zd", 278, AuxiliaryDatabase, "A7_Назначение задвижки", "Место установки шайбы",
     "Толщина в тонеле, мм", "Толщина в канале, мм", "d", "s_ton", "s_kan", "Help_06_Состояние изоляции"},
};

bool runRangePicker(const RangeEntry& entry, CDatabaseSet* databases, QWidget* page, std::string& value) {
    MinMaxQuery query;
    query.value = value;
    query.nameCaption = entry.nameCaption;
    query.minCaption = entry.minCaption;
    query.maxCaption = entry.maxCaption;
    query.database = entry.database;
    query.table = entry.table;
    query.nameField = entry.keyColumn;
    query.maxField = entry.maxColumn;
    query.minField = entry.minColumn;
    // The picker gets the address of query, and the chosen value is read from there after the
    // dialog closes. query is declared first, so it outlives the picker.
    CFromMinMax picker(databases, entry.templateId, &query,
                       HelpSource{ReferenceHelpDatabase, entry.helpTable}, page);
    if (entry.templateId != CFromMinMax::kRoughnessTemplate) {
        // Only the roughness has a calculator; the other ranges are named by their table.
        picker.calculateButton()->hide();
        picker.setWindowTitle(QString::fromUtf8(entry.table));
        if (auto* label = picker.findChild<QLabel*>(controlName(107)))
            label->setText(QStringLiteral("Выбранное значение"));
    }
    if (runModal(picker) != QDialog::Accepted)
        return false;
    value = query.value;
    return true;
}

} // namespace

std::optional<std::string> SectionCalculators::localResistances(CDaoWork&, QWidget*) {
    showLibraryMessage(kNotImplemented);
    return std::nullopt;
}

std::optional<std::string> SectionCalculators::hydraulicResistance(const std::string&, QWidget*) {
    showLibraryMessage(kNotImplemented);
    return std::nullopt;
}

std::optional<double> SectionCalculators::mixingRatio(QWidget* parent) {
    if (!mixingRatioDialog()) {
        showLibraryMessage(kNotImplemented);
        return std::nullopt;
    }
    // Only a ratio above 0 is used; -1 is a cancelled or failed calculation.
    const double ratio = mixingRatioDialog()(parent);
    // Written as a negated test so that NaN is refused together with 0 and -1.
    if (!(ratio > 0))
        return std::nullopt;
    return ratio;
}

std::optional<StandardPipe> SectionCalculators::standardPipe(CDaoWork&, const std::string&,
                                                             const std::string&, QWidget*) {
    showLibraryMessage(kNotImplemented);
    return std::nullopt;
}

std::optional<TubeChoice> SectionCalculators::standardTube(CDatabaseSet*, const std::string&,
                                                           const std::string&, QWidget*) {
    showLibraryMessage(kNotImplemented);
    return std::nullopt;
}

void setMixingRatioDialog(std::function<double(QWidget*)> run) {
    mixingRatioDialog() = std::move(run);
}

void setSectionCalculators(std::unique_ptr<SectionCalculators> calculators) {
    calculatorsSlot() = calculators ? std::move(calculators) : std::make_unique<SectionCalculators>();
}

// The reference is good until the next setSectionCalculators(), which destroys the object behind
// it; callers here fetch it anew for each call.
SectionCalculators& sectionCalculators() {
    return *calculatorsSlot();
}

void setModalRunner(ModalRunner runner) {
    modalRunner() = std::move(runner);
}

int runModal(QDialog& dialog) {
    // An empty std::function tests false, which selects plain exec(); passing an empty runner to
    // setModalRunner() therefore restores the default.
    if (modalRunner())
        return modalRunner()(dialog);
    return dialog.exec();
}

bool runFieldDialog(const std::string& field, CDaoWork& work, CDatabaseSet* databases, QWidget* page,
                    std::string& value) {
    // Range names are tried first, by exact, case-sensitive comparison, so a branch below for a
    // name already in the table would not be reached.
    for (const RangeEntry& entry : kRangeEntries)
        if (field == entry.field)
            return runRangePicker(entry, databases, page, value);
    std::optional<std::string> result;
    if (field == "mestnoe") {
        result = sectionCalculators().localResistances(work, page);
    } else if (field == "sopr") {
        result = sectionCalculators().hydraulicResistance(value, page);
    } else if (field == "u") {
        // A missing ratio leaves result empty and ends in false below; a ratio of 2.34 is stored
        // as "2.3".
        if (const std::optional<double> ratio = sectionCalculators().mixingRatio(page))
            result = text::formatC("%.1f", *ratio);
    } else {
        showLibraryMessage(kNotImplemented);
        return false;
    }
    if (!result)
        return false;
    value = *result;
    return true;
}

bool runFunctionDialog(const std::string& function, CDaoWork& work, QWidget* page,
                       std::vector<std::string>& values) {
    if (function != "diam") {
        showLibraryMessage("Функция " + function + " пока не реализована");
        return false;
    }
    // The code below reads values[1] and writes up to values[3], so a shorter list is padded with
    // empty strings. The padding stays in the caller's vector even after a cancel.
    if (values.size() < 4)
        values.resize(4);
    const std::string standard = values[0] == "NULL" ? std::string("Россия") : values[0];
    const std::optional<StandardPipe> pipe =
        sectionCalculators().standardPipe(work, standard, values[1], page);
    if (!pipe || !(pipe->result > 0))
        return false;
    // values[0], the standard, is left alone: pipe values 0 to 2 go to places 1 to 3. With "%.15g"
    // 325.0 becomes "325" and 0.1 becomes "0.1".
    for (std::size_t i = 0; i < 3; ++i)
        values[i + 1] = text::formatC("%.15g", pipe->values[i]);
    return true;
}

} // namespace pelta::dialogs::generic

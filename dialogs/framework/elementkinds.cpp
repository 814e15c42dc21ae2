/*
 * Decides which window class shows an element kind and derives the kind's file and workspace
 * names. chooseWindowClass first asks findFormDescription for a file in the base folder, then
 * walks kElementKinds, and otherwise falls back to the generic window. isPlainFileName guards the
 * file lookup, because the kind becomes part of a path.
 */
#include "dialogs/framework/elementkinds.h"

#include "platform/fs/folders.h"
#include "platform/text/utf8.h"

namespace pelta::dialogs {

// The size must equal the number of rows: a missing row would leave a null name, which
// chooseWindowClass must not compare with.
const std::array<ElementKind, 33> kElementKinds = {{
    {"Участок теплопровода", "CUTP_Main"},
    {"Байпас", "CBaypasMain"},
    {"Узел", "CUselMain"},
    {"Диафрагма", "CDiafrMain"},
    {"Задвижка", "CZadvMain"},
    {"Регулирующая арматура", "CZadv2Main"},
    {"Обратный клапан", "CObrkMain"},
    {"Канал", "CKanalMain"},
    {"Регулятор давления", "CPressRegMain"},
    {"Регулятор перепада давления", "CRegPerepMain"},
    {"Регулятор расхода", "CRashRegMain"},
    {"Узел подпитки", "CUselPodpMain"},
    {"Узел с заданным напором", "CUselRashMain"},
    {"Удельные расходы", "CUdRashMain"},
    {"Насосный агрегат", "CNasosMain"},
    {"Потребитель реальный", "CRealPotrebMain"},
    {"Термометр", "CTermoMain"},
    {"Манометр", "CPressMain"},
    {"Расходомер", "CFlowMain"},
    {"Радиаторы системы отопления", "CRadiatorMain"},
    {"Калориферная установка", "CKaloriferMain"},
    {"Потребитель обобщенный", "CObobPotrebMain"},
    {"Насосная станция", "CNasstanMain"},
    {"Элеватор", "CElevatorMain"},
    {"Система теплоснабжения", "CSysemTMain"},
    {"Район эксплуатации", "CExRegionMain"},
    {"Расчетная схема", "CCalcShemeMain"},
    {"Коэффициенты вариации", "CKoefVarMain"},
    {"Теплообменник", "CHeatChangeMain"},
    {"Теплообменник трубчатый", "CHeatChangeTrMain"},
    {"Теплообменник пластинчатый", "CHeatChangePLMain"},
    {"Источник тепла", "CHeatSourceMain"},
    {"Расчетные температуры", "CRasTempMain"},
}};

namespace {

constexpr std::size_t kWorkspaceNameLength = 14;

} // namespace

bool isPlainFileName(std::string_view name) {
    // The explicit length 3 keeps the NUL in the set; without it the literal would end after the
    // backslash. Only the exact names "." and ".." are refused, so "a..b" passes while "a/b" does
    // not.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::filesystem::path> findFormDescription(const std::filesystem::path& baseFolder,
                                                         std::string_view kind) {
    if (!isPlainFileName(kind))
        return std::nullopt;
    return fs::findNoCase(baseFolder, "tabs/" + std::string(kind) + ".txt");
}

std::string chooseWindowClass(const std::string& baseFolder, std::string_view kind) {
    // A form description wins over the table: "Узел" gives "CAny2Main" when tabs/Узел.txt exists
    // and "CUselMain" when it does not. The table match is exact, so "узел" without a file gives
    // "CAnyMain".
    if (findFormDescription(baseFolder, kind))
        return kFormDescribedWindow;
    for (const ElementKind& entry : kElementKinds)
        if (kind == entry.name)
            return entry.windowClass;
    return kGenericWindow;
}

std::string workspaceName(std::string_view kind) {
    // "Участок теплопровода" becomes "Участок теплоп".
    return text::cutChars(kind, kWorkspaceNameLength);
}

} // namespace pelta::dialogs

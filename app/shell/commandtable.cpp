/*
 * Describes the program's commands as data and answers questions about them by id. The table is
 * built once, on the first request, from the rows written here followed by the fragment attribute
 * commands of another table. findCommand searches it, and notBuiltReason uses that search to
 * explain why a command cannot run yet. commandVisibleFor looks at the access field of one row and
 * needs no search. Nothing here executes a command or tests whether a scheme is open; the rows
 * just carry the kind, access and state for the code that does.
 */
#include "app/shell/commandtable.h"

#include <algorithm>

#include "app/shell/fragmentattributes.h"

namespace pelta::app {

using enum CommandKind;
using enum CommandAccess;
using enum CommandState;

namespace {

// The attribute commands of the selected fragment, from their own table.
std::vector<CommandInfo> withFragmentCommands(std::vector<CommandInfo> table) {
    // The fragment commands are appended behind the fixed rows, in the order of their own table.
    // They have one text, which therefore fills both text columns. Kind, access and state are the
    // same for the whole group: plain actions, open to everyone, with the state ViewCommand. A new
    // fragment command is thus added in its own table and appears here by itself, while one that
    // needs another access or state cannot come through this loop unchanged.
    for (const FragmentAttributeCommand& fragment : fragmentAttributeCommands())
        table.push_back({fragment.id, fragment.menuText, fragment.menuText, fragment.icon, Action, Everyone,
                         ViewCommand});
    // The parameter was taken by value, so the rows are extended in place and then moved out,
    // without another copy of the whole table. Growing the vector here is harmless to callers,
    // because no reference to a row has been given out yet.
    return table;
}

} // namespace

// The same table is returned on each call, so references and pointers to its rows stay valid until
// the program shuts down. The language makes the first call build it exactly once, even when
// several threads ask together. While it is being built, fragmentAttributeCommands runs, so that
// function must not call back into commandTable or findCommand: entering the initialisation again
// from inside is undefined behaviour.
const std::vector<CommandInfo>& commandTable() {
    namespace c = command;
    // A row gives the id, the menu text, a longer description, the icon name, and then kind,
    // access and state. The last three may be left out from the right and then take the defaults
    // of CommandInfo. Because they go by position, a row that sets the state must also spell out
    // kind and access, as fileClose does with "Action, Everyone, NeedsScheme". In the menu text, &
    // marks the mnemonic letter and a tab separates the shortcut. Descriptions split over several
    // literals are joined without a gap, so the space at the break must stay inside the quotes.
    static const std::vector<CommandInfo> table = withFragmentCommands({
        {c::fileNew, "&Создать\tCtrl+N", "Создать новую расчетную схему", "file-new"},
        {c::fileOpen, "&Открыть...\tCtrl+O", "Открыть базу данных расчетной схемы", "file-open"},
        {c::fileClose, "&Закрыть", "Закрыть окно схемы", "file-close", Action, Everyone, NeedsScheme},
        {c::fileSave, "&Сохранить\tCtrl+S", "Сохранить расчетную схему", "file-save", Action, Everyone,
         NeedsScheme},
        {c::fileSaveAs, "Сохранить &как...", "Сохранить расчетную схему в другом файле", "file-save-as",
         Action, Everyone, NeedsScheme},
        {c::converter, "Конвертор...", "Преобразовать проект прежней версии", "converter"},
        {c::psDatabase, "База данных ПС", "Выбрать базу данных ПС", "ps-database"},
        {c::fileLoad, "Загружать файл", "Открывать окна прошлого сеанса при запуске", "reopen", Toggle},
        {c::filePrint, "&Печать...\tCtrl+P", "Печать расчетной схемы", "print", Action, Everyone,
         NeedsScheme},
        {c::filePrintPreview, "Пред&варительный просмотр", "Просмотр перед печатью", "print-preview", Action,
         Everyone, NeedsScheme},
        {c::filePrintSetup, "&Настройка печати...", "Выбор принтера и его настройка", "print-setup", Action,
         Everyone, NeedsScheme},
        {c::printParameters, "Параметры печати...", "Масштаб и область печати", "print-parameters", Action,
         Everyone, NeedsScheme},
        {c::printFragment, "Фрагмент для печати", "Выбрать лист и масштаб и поставить фрагмент на схему",
         "print-fragment", Action, Everyone, NeedsScheme},
        {c::selectFragment, "Выделить фрагмент", "Выделить прямоугольный фрагмент для копирования и печати",
         "select-fragment", Action, Everyone, NeedsScheme},
        {c::measureDistance, "Измерить расстояние", "Измерить длину ломаной на схеме (F4)", "measure", Action,
         Everyone, NeedsScheme},
        {c::appExit, "В&ыход", "Завершить работу программы", "exit"},
        {c::editUndo, "&Отменить\tCtrl+Z", "Отменить последнее действие", "edit-undo", Action, Everyone,
         NotBuilt},
        {c::editCut, "&Вырезать\tCtrl+X", "Вырезать выделенное", "edit-cut", Action, Everyone, NotBuilt},
        {c::editCopy, "&Копировать\tCtrl+C", "Копировать выделенное", "edit-copy", Action, Everyone,
         NotBuilt},
        {c::editPaste, "Вст&авить\tCtrl+V", "Вставить из буфера обмена", "edit-paste", Action, Everyone,
         NotBuilt},
        {c::toolbarMain, "Основная панель", "Показать/убрать основную панель инструментов", "toolbar-main",
         Toggle},
        {c::toolbarScheme, "Панель инструментов схемы", "Показать/убрать панель инструментов схемы",
         "toolbar-scheme", Toggle},
        {c::toolbarRegistry, "ПТС", "Показать/убрать панель ПТС", "toolbar-registry", Toggle},
        {c::toolbarQueries, "Панель запросов", "Показать/убрать панель запросов", "toolbar-queries", Toggle},
        {c::toolbarPs, "Схема", "Показать/убрать панель ПС", "toolbar-ps", Toggle},
        {c::viewStatusBar, "Строка состояния", "Показать/убрать строку состояния", "statusbar", Toggle},
        {c::navigatorBar, "Показать/убрать окно навигатора", "Навигатор по расчетной схеме", "navigator",
         Toggle},
        {c::explorerBar, "Показать/убрать окно проводника", "Проводник по слоям и объектам", "explorer",
         Toggle},
        {c::registryBar, "Проводник АРМ ПТС", "Проводник реестра тепловых сетей", "registry", Toggle},
        {c::protocolBar, "Протокол", "Показать/убрать протокол расчета", "protocol", Toggle},
        {c::registryPage0, "Выбрать магистраль", "Выбрать магистраль реестра", "trunk-line", Toggle, Everyone,
         NotBuilt},
        {c::registryPage1, "Определить узлы участка магистрали", "Узлы участка магистрали", "trunk-section",
         Toggle, Everyone, NotBuilt},
        {c::nextWindow, "Следующее окно\tCtrl+F6", "Перейти в следующее окно", "window-next"},
        {c::previousWindow, "Предыдущее окно\tCtrl+Shift+F6", "Перейти в предыдущее окно", "window-previous"},
        {c::windowCascade, "&Каскадом", "Расположить окна каскадом", "window-cascade"},
        {c::windowTile, "&Мозаикой", "Расположить окна мозаикой", "window-tile"},
        {c::referenceTables, "Справочные таблицы объектов системы", "Таблицы Справочная.mdb",
         "reference-tables"},
        {c::geobaseTables, "Справочные таблицы объектов геобазы", "Таблицы MapSprav.mdb", "geobase-tables"},
        {c::equipmentTables, "Характеристики серийного оборудования", "Таблицы СтандОбор.mdb",
         "equipment-tables"},
        {c::plannedRun, "Плановый...", "Расчет планового режима открытой схемы", "run-planned", Action,
         Everyone, NeedsScheme},
        {c::actualRun, "Фактический...", "Расчет фактического режима открытой схемы", "run-actual", Action,
         Everyone, NeedsScheme},
        {c::deviationsRun, "Отклонения...",
         "Расчет фактического режима и вычисление отклонений параметров работы системы от измеренных "
         "значений",
         "run-deviations", Action, Everyone, NeedsScheme},
        {c::normativeLossRun, "Расчет нормируемых тепловых потерь",
         "Расчет нормируемых тепловых потерь открытой схемы с дополнительными схемами",
         "run-normative-losses", Action, Everyone, NeedsScheme},
        {c::actualLossRun, "Расчет фактических тепловых потерь",
         "Расчет фактических тепловых потерь открытой схемы", "run-actual-losses", Action, Everyone,
         NeedsScheme},
        {c::piezometer, "Пьезометр", "Пьезометрический график выбранного направления", "piezometer", Action,
         Everyone, NeedsScheme},
        {c::queryTables, "Таблицы...", "Открыть таблицу с исходной информацией", "query-tables", Action,
         Everyone, NeedsScheme},
        {c::resultTables, "Отчеты...", "Открыть таблицу с результатами расчета режима", "result-tables",
         Action, Everyone, NeedsScheme},
        {c::excelExport, "Экспорт в MS Excel", "Вывести таблицы в электронную таблицу", "excel", Action,
         Everyone, NotBuilt},
        {c::excelTables, "Таблицы Excel...",
         "Экспорт данных и результатов расчета режима  в таблицы MS Excel", "excel-tables", Action, Everyone,
         NeedsScheme},
        {c::excelHeatLosses, "Тепловые потери",
         "Экспорт результатов расчета тепловых потерь  в таблицы MS Excel", "excel-losses", Action, Everyone,
         NeedsScheme},
        {c::excelCoolingTime, "Замерзание",
         "Экспорт результатов расчета времени замерзания теплонасителя при останове теплотрассы  в таблицы "
         "MS "
         "Excel",
         "excel-cooling", Action, Everyone, NeedsScheme},
        {c::measuredDataBase, "База измеренных данных...",
         "Архив измеренных данных, тег температуры воздуха, база отклонений и файл анализа", "measured-data"},
        {c::analysisWorkbook, "Открытие таблицы Excel анализа работы системы",
         "Открытие таблицы Excel анализа работы системы", "excel-analysis"},
        {c::reportEditor, "Редактор отчетов", "Редактор отчетов по сети", "report-editor", Action, Everyone,
         NotBuilt},
        {c::zoomIn, "Увеличить", "Увеличить изображение схемы", "zoom-in", Action, Everyone, NeedsScheme},
        {c::zoomOut, "Уменьшить", "Уменьшить изображение схемы", "zoom-out", Action, Everyone, NeedsScheme},
        {c::panMode, "Передвинуть", "Включить режим перемещения схемы по экрану", "pan", Toggle, Everyone,
         NeedsScheme},
        {c::zoomSelection, "Увеличить выделенное", "Увеличить выделенное изображение", "zoom-selection",
         Toggle, Everyone, NotBuilt},
        {c::addNode, "Установить узел", "Создание узла расчетной схемы", "node-add", Toggle, Everyone,
         ViewCommand},
        {c::addLine, "Линейный объект", "Создание линейного объекта расчетной схемы", "line-add", Toggle,
         Everyone, ViewCommand},
        {c::moveNode, "Перенести", "Перенести узел или изменить форму линейного объекта", "node-move", Toggle,
         Everyone, ViewCommand},
        {c::deleteObject, "Удалить", "Удалить узел или линейный объект расчетной схемы", "object-delete",
         Toggle, Everyone, ViewCommand},
        {c::objectProperties, "Свойства объекта", "Просмотр и редактирование свойств объекта",
         "object-properties", Toggle, Everyone, ViewCommand},
        {c::objectResult, "Результат расчета", "Просмотр результата расчета режима объекта", "object-result",
         Toggle, Everyone, ViewCommand},
        {c::objectTable, "Таблица объекта", "Открыть таблицу объекта с исходной информацией", "object-table",
         Toggle, Everyone, ViewCommand},
        {c::toggleState, "Закрыть/открыть объект", "Закрыть/открыть объект", "object-close", Toggle, Everyone,
         ViewCommand},
        {c::toggleLabel, "Отображать /Не отображать информацию по объекту на расчетной схеме",
         "Отображать /Не отображать информацию по объекту на расчетной схеме", "object-label", Toggle,
         Everyone, ViewCommand},
        {c::showHiddenNames, "  Показать скрытые имена",
         "Показывать имена по всем объектам, у которых они были скрыты", "names-show", Action, Everyone,
         ViewCommand},
        {c::hideHiddenNames, "  Не показывать скрытые имена",
         "Не показывать имена по всем объектам,  у которых они были скрыты", "names-hide", Action, Everyone,
         ViewCommand},
        {c::createMixingSchemes, "Создать внутренние схемы",
         "Создать внутренние схемы у всех узлов смешения с трехходовым регулирующим органом",
         "inner-schemes-create", Action, Everyone, ViewCommand},
        {c::deleteMixingSchemes, "Удалить внутренние схемы",
         "Удалить внутренние схемы у всех узлов смешения с трехходовым регулирующим органом",
         "inner-schemes-delete", Action, Everyone, ViewCommand},
        {c::measuredObject, "Из WinCC", "Измеренные значения объекта из архива на заданный момент",
         "measured-object", Toggle, Everyone, ViewCommand},
        {c::flowDirection, "Изменить направление потока", "Изменить направление потока энергоносителя",
         "flow-direction", Toggle, Everyone, ViewCommand},
        {c::splitLines, "Разъединить линии", "Разъединение двухтрубного линейного объекта в два однотрубных",
         "line-split", Toggle, Everyone, ViewCommand},
        {c::objectType, "Тип", "Выбор типа узла или линейного объекта", "object-type", Toggle, Everyone,
         ViewCommand},
        {c::convertedNode, "Конвертированный узел", "Установить конвертированный узел файла базы данных",
         "converted-node", Toggle, Everyone, ViewCommand},
        {c::givenHeadNode, "Узел с заданным напором", "Определение узлов с заданным напором", "given-head",
         Toggle, Everyone, ViewCommand},
        {c::textTool, "Текст на схеме", "Установить текст на расчетной схема", "tool-text", Toggle, Everyone,
         ViewCommand},
        {c::moveLinkEnd, "Перенести конец линии",
         "Перенести один из концов линии в другой узел расчетной схемы", "line-end", Toggle, Everyone,
         ViewCommand},
        {c::isolatedFragment, "От узла", "Выделить изолированный фрагмент сети от узла", "fragment-isolated",
         Toggle, Everyone, ViewCommand},
        {c::shiftScheme, "Сдвиг схемы", "Изменить координаты расчетной схемы при помощи ее сдвига",
         "scheme-shift", Toggle, Everyone, ViewCommand},
        {c::displayedInfo, "Отображаемая информация...",
         "Настройка селективного вывода информации на расчетную схему", "displayed-info", Action, Everyone,
         ViewCommand},
        {c::additionalSchemes, "Отобразить дополнительную схему",
         "Добавить файл расчетной схемы для её отображения на общем плане  тепловой сети",
         "scheme-additional", Action, Everyone, ViewCommand},
        {c::activeScheme, "Активная схема",
         "Назначение  файла расчетной схемы  фрагмента тепловой сети в качестве активного слоя",
         "scheme-active", Action, Everyone, ViewCommand},
        {c::rotationBack, "Возврат",
         "Вернуть в исходное положение  отображение объектов схемы и геобазы  на заданный угол",
         "rotation-back", Action, Everyone, ViewCommand},
        {c::redrawScheme, "Перерисовать схему\tF5", "Обновить отображение расчетной схемы", "scheme-redraw",
         Action, Everyone, ViewCommand},
        {c::refreshLabels, "Обновить надписи",
         "Обновить значения надписей объектов  геобазы и расчетной схемы", "labels-refresh", Action, Everyone,
         ViewCommand},
        {c::addressSearch, "Поиск по адресу", "Поиск здания по его адресу в геобазе", "address-search",
         Action, Everyone, ViewCommand},
        {c::labelFont, "Выбрать шрифт надписей", "Выбрать шрифт надписей", "font-labels", Action, Everyone,
         ViewCommand},
        {c::textFont, "Выбрать шрифт текста", "Выбрать шрифт текста", "font-text", Action, Everyone,
         ViewCommand},
        {c::trunkNameFont, "Шрифт названия магистрали", "Шрифт названия магистрали", "font-trunk", Action,
         Everyone, ViewCommand},
        {c::lineStyle, "Стиль линии", "Толщина, пунктир и цвета линий схемы, размер и цвет узлов",
         "line-style", Action, Everyone, ViewCommand},
        {c::colourPipesByValue, "Участки теплопроводов",
         "Пределы значений параметра участков для выделения цветом", "colour-pipes", Action, Everyone,
         ViewCommand},
        {c::colourConsumersByValue, "Потребители",
         "Пределы значений параметра потребителей для выделения цветом", "colour-consumers", Action, Everyone,
         ViewCommand},
        {c::geobaseFiles, "Файлы геобазы...", "Загрузить файлы цифровой карты и показать их слои",
         "geobase-files"},
        {c::mapObjectCard, "Свойства объекта...", "Карточка объекта слоя цифровой карты", "map-object-card"},
        {c::mapLayerList, "Классификатор...", "Видимость и стиль слоёв цифровой карты", "map-layers"},
        {c::geobaseSearch, "Поиск в геобазе...", "Поиск объектов геобазы\nПоиск объектов геобазы",
         "geobase-search"},
        {c::geobaseSearchNext, "Продолжение поиска",
         "Продолжить поиск объектов геобазы\nПродолжить поиск объектов геобазы", "geobase-search-next"},
        {c::showGeobase, "Показать геобазу", "Показать слои геобазы под схемой", "geobase", Toggle, Everyone,
         ViewCommand},
        {c::heatChambers, "Тепловые камеры в файл...",
         "Записать тепловые камеры цифровой карты в текстовый файл *.txt2", "heat-chambers"},
        {c::backgroundCatalogue, "Каталог подложек", "Растровые подложки схемы", "backgrounds", Action,
         Everyone, ViewCommand},
        {c::backgroundFile, "Файл графической подложки...", "Выбрать файл графической подложки схемы",
         "background-file", Action, Everyone, ViewCommand},
        {c::backgroundPicture, "Графическая подложка", "Показать графическую подложку под схемой",
         "background-picture", Toggle, Everyone, ViewCommand},
        {c::mapNone, "Нет карты", "Не показывать интернет карту под схемой", "", Toggle, Everyone,
         ViewCommand},
        {c::mapGoogle, "Карта", "Карта Google под схемой", "", Toggle, Everyone, ViewCommand},
        {c::mapGoogleSatellite, "Спутник", "Снимки Google под схемой", "", Toggle, Everyone, ViewCommand},
        {c::mapYandex, "Карта", "Карта Яндекс под схемой", "", Toggle, Everyone, ViewCommand},
        {c::mapYandexSatellite, "Спутник", "Снимки Яндекс под схемой", "", Toggle, Everyone, ViewCommand},
        {c::mapYandexPeople, "Народная карта", "Народная карта Яндекс под схемой", "", Toggle, Everyone,
         ViewCommand},
        {c::mapWms, "Карта WMS", "Карта сервера WMS (Сервис - Настройка) под схемой", "", Toggle, Everyone,
         ViewCommand},
        {c::mapVisicom, "Карта VISICOM", "Карта VISICOM под схемой", "", Toggle, Everyone, ViewCommand},
        {c::mapOpenStreetMap, "OpenStreetMap", "Карта OpenStreetMap под схемой", "", Toggle, Everyone,
         ViewCommand},
        {c::tileRefresh, "Обновить интернет карту\tCtrl+F5", "Загрузить видимые листы интернет карты заново",
         "", Action, Everyone, ViewCommand},
        {c::tileCacheFolder, "Каталог", "Выбрать каталог для сохранения интернет карт ", "", Action, Everyone,
         ViewCommand},
        {c::exportDxf, "DXF", "Экспорт файла расчетной схемы  в файл формата DXF", "export-dxf", Action,
         Everyone, NeedsScheme},
        {c::exportShape, "Shape", "Экспорт файла расчетной схемы  в файл формата Shape", "export-shape",
         Action, Everyone, NeedsScheme},
        {c::schemeText, "Расчетная схема в текстовый файл...", "Записать узлы и связи схемы в текстовый файл",
         "scheme-text", Action, Everyone, NeedsScheme},
        {c::opcServer, "Настройка OPC сервера", "Выбрать сервер телеметрии", "opc", Action, Everyone},
        {c::wmsSetting, "Настройка", "Адрес сервера WMS", "wms"},
        {c::registerUser, "Регистрация пользователей", "Зарегистрировать нового пользователя", "user-add",
         Action, Administrator},
        {c::userRights, "Измененить доступ пользователя", "Изменить права или удалить пользователя",
         "user-rights", Action, Administrator},
        {c::changePassword, "Измененить пароль", "Сменить свой пароль", "user-password"},
        {c::schemeUsers, "Пользователи схемы", "Кто может изменять открытую схему", "scheme-users", Action,
         Everyone, NeedsScheme},
        {c::passwordFile, "Файл паролей", "Выбрать файл паролей", "password-file", Action, Administrator},
        {c::innerSchemeTool, "Внутренняя схема", "Переход в слой составных объектов", "inner-scheme", Toggle,
         Everyone, ViewCommand},
        {c::returnFromInner, "Возврат из внутренней схемы", "Возврат из слоя составных объектов",
         "inner-return", Toggle, Everyone, ViewCommand},
        {c::showInformation, "Отображать информацию",
         "Отображение информации на расчетной схеме (отображать - не отображать)", "scheme-info", Toggle,
         Everyone, ViewCommand},
        {c::velmoSwitch, "IsVelmo", "Переключатель IsVelmo", "velmo", Toggle, Everyone, ViewCommand},
        {c::geodesicMarks, "Геодезические отметки", "Показывать геодезические отметки объектов геобазы",
         "geodesic-marks", Toggle, Everyone, ViewCommand},
        {c::mainObjects, "Главные объекты",
         "Режим отображения главных объектов расчетной схемы тепловой сети", "main-objects", Toggle, Everyone,
         ViewCommand},
        {c::backgroundColour, "Цвет фона", "Выбрать цвет фона", "background-colour", Action, Everyone,
         ViewCommand},
        {c::systemObjects, "Характеристики системы...",
         "Входная информация об объектов, содержащих общие характеристики системы", "system-objects", Action,
         Everyone, ViewCommand},
        {c::saveConsumerScheme, "Сохранить схему", "Сохранить внутреннюю схему реального потребителя",
         "inner-scheme-save", Action, Everyone, ViewCommand},
        {c::fullAccess, "Ввод схемы",
         "Полный доступ к возможностям и функциям системы для создания-редактирования расчетной схемы",
         "mode-full", Toggle, Everyone, NeedsScheme},
        {c::minimumAccess, "Просмотр схемы", "Минимальный доступ к возможностям и функциям системы",
         "mode-view", Toggle, Everyone, NeedsScheme},
        {c::findCity, "Найти город", "Показать город из списка городов", "city-find", Action, Everyone,
         ViewCommand},
        {c::setCity, "Установить город", "Добавить в список городов точку схемы", "city-set", Toggle,
         Everyone, ViewCommand},
        {c::numberSections, "Сортировка участков", "Номера ветвей участков по направлению движения воды",
         "sections-number", Action, Everyone, ViewCommand},
        {c::sortSections, "Сортировка участков",
         "Сортировать участки в порядке их размещения на расчетной схеме, по направлению движения воды",
         "sections-sort", Action, Everyone, ViewCommand},
        {c::invertSelection, "Инвертировать выделение", "Инвертировать выделение", "selection-invert", Action,
         Everyone, ViewCommand},
        {c::pipelineLengths, "Протяженность трубопроводов",
         "Протяженность трубопроводов выделенного фрагмента в MS Excel", "excel-lengths", Action, Everyone,
         ViewCommand},
        {c::deleteTemperatureGraphs, "Удалить температурные графики", "Удалить температурные графики схемы",
         "graphs-delete", Action, Everyone, ViewCommand},
        {c::changedObjects, "Изменённые объекты",
         "Выбрать объекты, со свойствами, изменёнными после  указанной даты", "objects-changed", Action,
         Everyone, ViewCommand},
        {c::helpIndex, "&Вызов справки\tF1", "Справка по программе", "help", Action, Everyone, NotBuilt},
        {c::appAbout, "&О программе...", "Сведения о программе", "about"},
    });
    // Callers get a constant reference, so the rows cannot be changed at run time. Whatever varies
    // while the program runs, such as the check mark of a Toggle command, has to be kept
    // elsewhere.
    return table;
}

// Looks a command up by its id, which is the one usable key: menu texts repeat, as with "Карта"
// for both mapGoogle and mapYandex, or "Сортировка участков" for numberSections and sortSections.
// An id that is in neither the fixed rows nor the fragment commands gives null, so the result must
// be tested before use.
const CommandInfo* findCommand(int id) {
    const auto& table = commandTable();
    // The search goes from the front and stops at the first match. Should an id occur twice, the
    // earlier row wins, so a fixed row would hide a fragment command with the same id. The cost
    // grows with the table, which is in menu order and not sorted by id, so a binary search would
    // not work here.
    const auto found =
        std::find_if(table.begin(), table.end(), [id](const CommandInfo& c) { return c.id == id; });
    // The pointer leads into the shared table and not to a copy: the caller must not delete it,
    // and may keep it because the table neither grows nor moves once it is built.
    return found == table.end() ? nullptr : &*found;
}

// Gives a phrase for a command whose row is marked NotBuilt, and an empty view otherwise. So
// helpIndex gives "справка ещё не входит в программу", while fileOpen and an unknown id both give
// an empty view; a caller that has to tell those two apart must use findCommand. The phrases start
// in lower case and have no full stop, so they can follow other words in a message. The views
// point at string literals and stay valid for the whole run.
std::string_view notBuiltReason(int id) {
    namespace c = command;
    const CommandInfo* info = findCommand(id);
    // The null test has to come first, since the state is read through the same pointer. The state
    // in the table decides and not the switch below: once a row loses its NotBuilt mark, its
    // reason disappears here without any change to the cases.
    if (!info || info->state != CommandState::NotBuilt)
        return {};
    // Commands that wait for the same part of the program share one phrase, so the cases are
    // grouped by that part and not by menu. A command that becomes NotBuilt for a reason of its
    // own needs a case here, besides the mark in its row.
    switch (id) {
    // The four clipboard and undo commands are held back together, as they all act on a selection.
    case c::editUndo:
    case c::editCut:
    case c::editCopy:
    case c::editPaste:
        return "правка выделенного работает в окне схемы, которого ещё нет в программе";
    // Both registry pages are marked NotBuilt in the table, whereas the registry panel and its
    // toolbar are not, so those two get no phrase although they belong to the same area.
    case c::registryPage0:
    case c::registryPage1:
        return "АРМ ПТС ещё не входит в программу";
    case c::queryTables:
    case c::excelExport:
    case c::reportEditor:
        return "запросы и отчеты ещё не входят в программу";
    // helpIndex has a phrase to itself; appAbout, the other command at the end of the table, is
    // not marked and leaves at the test above.
    case c::helpIndex:
        return "справка ещё не входит в программу";
    // Catches a NotBuilt command without a case of its own. Among the fixed rows that is
    // zoomSelection: its row is marked NotBuilt, no case names it, and so it gets the phrase about
    // the tools of the scheme window. A newly marked command gets the same phrase, so it needs its
    // own case when it has nothing to do with that window.
    default:
        return "инструменты окна схемы ещё не входят в программу";
    }
}

// Decides visibility from the access field alone. The state plays no part, so a NotBuilt command
// or one that needs an open scheme still counts as visible, and whether it can be used is a
// separate question. The row is taken by reference, so a caller holding the pointer from
// findCommand must test it for null before passing it on.
bool commandVisibleFor(const CommandInfo& info, bool administrator) {
    // An administrator sees every command, since the second half is then true whatever the row
    // says. For other users the access must be Everyone: registerUser, userRights and passwordFile
    // are marked Administrator and give false for them, while changePassword gives true. An access
    // level added later would be hidden from ordinary users until it is named here.
    return info.access == CommandAccess::Everyone || administrator;
}

} // namespace pelta::app

#pragma once
// The commands of pelta's main window: id, menu text, status-bar help, icon
// and who may use them. The menus, toolbars and the rights check all read
// this one table.

#include <string_view>
#include <vector>

namespace pelta::app {

enum class CommandKind { Action, Toggle };
// Who sees a command.
enum class CommandAccess { Everyone, Administrator };
// Whether the command works in this build.
enum class CommandState {
    Ready,        // does what it says
    NeedsScheme,  // works on the active scheme window
    ViewCommand,  // the active scheme window's own command: it says when it works
    ChildCommand, // the active window's command of that id: passed on, enabled as it is
    NotBuilt      // its window or run is not part of this build yet: shown disabled
};

struct CommandInfo {
    int id;
    std::string_view text; // menu text; "\t" separates the accelerator
    std::string_view help; // status-bar help
    std::string_view icon; // icon name in the resources; empty for none
    CommandKind kind = CommandKind::Action;
    CommandAccess access = CommandAccess::Everyone;
    CommandState state = CommandState::Ready;
};

namespace command {
inline constexpr int fileNew = 57600;
inline constexpr int fileOpen = 57601;
inline constexpr int fileClose = 57602;
inline constexpr int fileSave = 57603;
inline constexpr int fileSaveAs = 57604;
inline constexpr int filePrintSetup = 57606;
inline constexpr int filePrint = 57607;
inline constexpr int filePrintPreview = 57609;
inline constexpr int printParameters = 15329;
inline constexpr int printFragment = 15369;
inline constexpr int selectFragment = 15231;
inline constexpr int measureDistance = 15317;
inline constexpr int appExit = 57665;
inline constexpr int editUndo = 57643;
inline constexpr int editCut = 57635;
inline constexpr int editCopy = 57634;
inline constexpr int editPaste = 57637;
inline constexpr int windowCascade = 57650;
inline constexpr int windowTile = 57651;
inline constexpr int windowArrange = 57649;
inline constexpr int helpIndex = 57667;
inline constexpr int appAbout = 57664;
inline constexpr int viewStatusBar = 59393;
inline constexpr int converter = 12879;
// A chosen scheme database rewritten into a copy of the template as <name>_convert.mdb.
inline constexpr int templateRebuild = 15716;
inline constexpr int opcServer = 14001;
inline constexpr int psDatabase = 15627;
inline constexpr int fileLoad = 15366;
inline constexpr int wmsSetting = 15710;
inline constexpr int registerUser = 14020;
inline constexpr int userRights = 14021;
inline constexpr int changePassword = 14022;
inline constexpr int passwordFile = 15362;
inline constexpr int schemeUsers = 15356;
inline constexpr int toolbarMain = 14116;
inline constexpr int toolbarQueries = 14117;
inline constexpr int toolbarScheme = 14118;
inline constexpr int toolbarRegistry = 14119;
inline constexpr int toolbarPs = 15604;
inline constexpr int navigatorBar = 14058;
inline constexpr int explorerBar = 15227;
inline constexpr int registryBar = 15371;
inline constexpr int protocolBar = 12944;
inline constexpr int registryPage0 = 15408;
inline constexpr int registryPage1 = 15612;
inline constexpr int registryNodeTool = 12807;
inline constexpr int registryRemoveTool = 12808;
inline constexpr int pipelineTool = 12809;
inline constexpr int distributionNodeTool = 15615;
inline constexpr int selectDistributionNetwork = 15629;
inline constexpr int selectDistributionNetwork2 = 15630;
inline constexpr int selectTrunkLine = 15708;
inline constexpr int selectTrunkSection = 15709;
inline constexpr int pipelineOfSection = 15610;
inline constexpr int nodesAcrossSchemes = 15616;
inline constexpr int registryPage2 = 15619;
inline constexpr int nextWindow = 15235;
inline constexpr int previousWindow = 15236;
inline constexpr int referenceTables = 13020;
inline constexpr int geobaseTables = 15343;
inline constexpr int geobaseLayerTables = 15344;
inline constexpr int equipmentTables = 13021;
inline constexpr int plannedRun = 12910;
inline constexpr int actualRun = 12882;
inline constexpr int actualLossRun = 15268;
inline constexpr int normativeLossRun = 14124;
inline constexpr int piezometer = 12898;
inline constexpr int territoryView = 12947;
inline constexpr int queryTables = 12881;
inline constexpr int resultTables = 14023;
inline constexpr int excelExport = 14109;
inline constexpr int reportEditor = 12938;
inline constexpr int zoomIn = 15328;
inline constexpr int zoomOut = 15326;
inline constexpr int panMode = 12786;
inline constexpr int zoomSelection = 12794;
inline constexpr int addNode = 12771;
inline constexpr int addLine = 12772;
inline constexpr int moveNode = 12773;
inline constexpr int deleteObject = 12878;
inline constexpr int objectProperties = 12777;
inline constexpr int objectResult = 12790;
inline constexpr int copyBuilding = 12791;
inline constexpr int geobaseInfo = 12792;
inline constexpr int measuredObject = 12797;
inline constexpr int objectTable = 12779;
inline constexpr int toggleState = 12801;
inline constexpr int toggleLabel = 12802;
inline constexpr int showHiddenNames = 14053;
inline constexpr int hideHiddenNames = 14054;
inline constexpr int createMixingSchemes = 15283;
inline constexpr int deleteMixingSchemes = 15282;
inline constexpr int rebuildInnerScheme = 13981;
inline constexpr int gisSectionMasters = 15373;
inline constexpr int gisConsumerDistricts = 15374;
inline constexpr int gisLinkArmature = 15375;
inline constexpr int gisMainsMasters = 15376;
inline constexpr int gisConsumerList = 15618;
inline constexpr int gisImport = 15389;
// Commands of the scheme view's context menu only.
inline constexpr int propertiesAtPoint = 13009;
inline constexpr int resultAtPoint = 13010;
inline constexpr int givenHeadRow = 13947;
inline constexpr int innerScheme = 13948;
inline constexpr int makeupRow = 13949;
inline constexpr int deleteInnerScheme = 13983;
inline constexpr int labelOfObject = 14052;
inline constexpr int measuredObjectRow = 14090;
inline constexpr int linkState = 14094;
inline constexpr int meterRow = 15274;
inline constexpr int deleteMeterRow = 15275;
inline constexpr int nodeState = 15239;
inline constexpr int opcTags = 14121;
inline constexpr int flowDirection = 12780;
inline constexpr int piezometricDirection = 12787;
inline constexpr int splitLines = 12775;
inline constexpr int objectType = 12781;
inline constexpr int convertedNode = 12784;
inline constexpr int givenHeadNode = 12785;
inline constexpr int textTool = 12795;
inline constexpr int moveLinkEnd = 12796;
inline constexpr int isolatedFragment = 12798;
inline constexpr int selectArea = 12799;
inline constexpr int moveFragment = 12800;
inline constexpr int selectPolygon = 12803;
inline constexpr int rotateScheme = 12804;
// The scheme window's own view commands (their keys work in the window).
inline constexpr int showWholeScheme = 15324;
inline constexpr int typedScale = 15325;
inline constexpr int goToCoordinates = 15321;
inline constexpr int snapGrid = 15312;
inline constexpr int scrollBars = 15332;
inline constexpr int schemeFrame = 15391;
inline constexpr int transparency = 14105;
inline constexpr int shiftScheme = 14108;
inline constexpr int displayedInfo = 12890;
inline constexpr int showGeobase = 12915;
inline constexpr int geobaseFiles = 12913;
inline constexpr int mapObjectCard = 15295;
inline constexpr int mapLayerList = 14030;
inline constexpr int geobaseSearch = 12950;
inline constexpr int geobaseSearchNext = 14025;
inline constexpr int heatChambers = 15382;
inline constexpr int alignValves = 15361;
inline constexpr int boundaryAct = 15364;
inline constexpr int backgroundCatalogue = 12912;
inline constexpr int rasterPlanSearch = 12911;
inline constexpr int backgroundFile = 13984;
// The web map under the scheme: its sources (the source's id is the command's), refresh and cache folder.
inline constexpr int mapNone = 14125;
inline constexpr int mapGoogle = 14126;
inline constexpr int mapGoogleSatellite = 14127;
inline constexpr int mapYandex = 14128;
inline constexpr int mapYandexSatellite = 14129;
inline constexpr int mapYandexPeople = 14130;
inline constexpr int mapWms = 14131;
inline constexpr int mapVisicom = 14157;
inline constexpr int mapOpenStreetMap = 14158;
inline constexpr int tileRefresh = 15224;
inline constexpr int tileCacheFolder = 15226;
inline constexpr int backgroundPicture = 14100;
inline constexpr int additionalSchemes = 15272;
inline constexpr int activeScheme = 15345;
inline constexpr int rotationBack = 15351;
inline constexpr int redrawScheme = 15318;
inline constexpr int refreshLabels = 15354;
inline constexpr int addressSearch = 15284;
inline constexpr int labelFont = 15322;
inline constexpr int textFont = 14017;
inline constexpr int trunkNameFont = 15370;
inline constexpr int lineStyle = 14010;
inline constexpr int colourPipesByValue = 15251;
inline constexpr int colourConsumersByValue = 15264;
inline constexpr int exportDxf = 13996;
inline constexpr int exportShape = 14060;
inline constexpr int geobaseFittings = 15701;
inline constexpr int schemeText = 12909;
inline constexpr int excelTables = 14120;
inline constexpr int excelHeatLosses = 15265;
inline constexpr int excelCoolingTime = 15273;
inline constexpr int analysisWorkbook = 14085;
inline constexpr int analysisTables = 14077;
inline constexpr int airTemperatures = 15307;
inline constexpr int measuredDataBase = 14083;
inline constexpr int deviationsRun = 14084;
inline constexpr int innerSchemeTool = 12778;
inline constexpr int returnFromInner = 12793;
inline constexpr int showInformation = 13018;
inline constexpr int velmoSwitch = 13017; // no menu item
inline constexpr int geodesicMarks = 14102;
inline constexpr int mainObjects = 15228;
inline constexpr int backgroundColour = 12951;
inline constexpr int systemObjects = 13882;
inline constexpr int saveConsumerScheme = 13932;
inline constexpr int mergeSchemes = 14024;
inline constexpr int saveResult = 14113;
inline constexpr int modeAnalysis = 15300;
// Tables of the scheme database, the user's queries, the node search and Esc.
inline constexpr int findNodeByName = 14082;
inline constexpr int allObjectTables = 14007; // "Все объекты" of the input-table chooser
inline constexpr int anyTable = 12889;
inline constexpr int createQuery = 14013;
inline constexpr int saveQuery = 14015;
inline constexpr int runQueryFile = 14014;
inline constexpr int clearMarks = 15315; // Esc
inline constexpr int fullAccess = 13952;
inline constexpr int minimumAccess = 13953;
// Lists, orders and the attributes of the selected fragment (the fifteen
// attribute commands: fragmentattributes.h).
inline constexpr int findCity = 15386;
inline constexpr int setCity = 12806;
inline constexpr int numberSections = 15380;
inline constexpr int invertSelection = 15390;
inline constexpr int pipelineLengths = 15396;
// Network reports.
inline constexpr int networkVolume = 13933;
inline constexpr int networkPipeLength = 13934;
inline constexpr int consumptionTotals = 13935;
inline constexpr int closedConsumptionTotals = 13936;
inline constexpr int openConsumptionTotals = 13937;
inline constexpr int lengthsByDiameter = 13939;
inline constexpr int networkHeatLosses = 14081;
inline constexpr int lengthsByDiameterAndLaying = 14099;
inline constexpr int pipeLengthsBySize = 15712;
inline constexpr int trunkSectionLengths = 15713;
inline constexpr int distributionNetworkLengths = 15714;
inline constexpr int distributionNetworkPassport = 15715;
inline constexpr int deleteTemperatureGraphs = 15703;
inline constexpr int sortSections = 15271;
inline constexpr int changedObjects = 15355;
// Searches, marks and the travel time; highlighting and saved directions.
inline constexpr int switchedOffConsumers = 13938;
inline constexpr int switchedOffConsumers2 = 15266;
inline constexpr int negativeHeads = 14072;
inline constexpr int innerSchemeNodes = 14073;
inline constexpr int flowTime = 14080;
inline constexpr int groundZeroNodes = 14091;
inline constexpr int winccObjects = 14093;
inline constexpr int opcObjects = 15229;
inline constexpr int unfinishedNodes = 14112;
inline constexpr int findBuilding = 14009;
inline constexpr int addressPage = 15363;
inline constexpr int highlightScheme = 14062;
inline constexpr int highlightSystemObject = 14103;
inline constexpr int highlightTrunk = 14065;
inline constexpr int highlightDistribution = 14066;
inline constexpr int highlightDistrict = 14097;
inline constexpr int highlightSource = 14074;
inline constexpr int highlightOwner = 15277;
inline constexpr int saveDirection = 14088;
inline constexpr int chooseDirection = 14089;
// Bulk edits of the scheme, display switches and scales, work modes, the
// repair-object tool and the hydrostatic zones.
inline constexpr int setLengths = 13986;
inline constexpr int prefixNodeNames = 14026;
inline constexpr int setGeodeticMarks = 14027;
inline constexpr int realToGeneral = 14061;
inline constexpr int renameSchemeCode = 14063;
inline constexpr int checkIntegrity = 14067;
inline constexpr int repairFile = 14110;
inline constexpr int correctedLoads = 15267;
inline constexpr int switchSeason = 14016; // no menu item
inline constexpr int nodeNames = 14056;
inline constexpr int nodeNamesScheme = 15625;
inline constexpr int nodeNamesNetwork = 15624;
inline constexpr int auxiliarySections = 15626;
inline constexpr int registryLabels = 15368;
inline constexpr int hashNames = 15270;
inline constexpr int meters = 15276;
inline constexpr int flowDistribution = 14070;
inline constexpr int keepProportions = 14068;
inline constexpr int nominalScale = 14104;
inline constexpr int labelScale = 15702;
inline constexpr int workplacePts = 15367;
inline constexpr int workplacePs = 15406;
inline constexpr int additionalObject = 14059;
inline constexpr int repairObject = 15233;
inline constexpr int hydrostaticZones = 12949;
} // namespace command

// Every command of the main window, in no particular order.
const std::vector<CommandInfo>& commandTable();
// The entry of `id`; null for an id the table does not know.
const CommandInfo* findCommand(int id);
// Why a command that is not built does nothing (the part of the program it
// waits for); empty for the others.
std::string_view notBuiltReason(int id);
// True when the user of the session may see the command.
bool commandVisibleFor(const CommandInfo& info, bool administrator);

} // namespace pelta::app

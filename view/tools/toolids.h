#pragma once
// Command ids of the scheme view's tools: choosing one makes it the view's
// current tool, which decides what the next click on the scheme does.

namespace pelta::view::tool {

inline constexpr int addNode = 12771;
inline constexpr int addLine = 12772;
inline constexpr int moveObject = 12773;
inline constexpr int moveNodeTo = 12774; // second click of moveObject
inline constexpr int splitLines = 12775;
inline constexpr int splitNodeTo = 12776; // second click of splitLines
inline constexpr int objectProperties = 12777;
inline constexpr int innerScheme = 12778;
inline constexpr int objectTable = 12779;
inline constexpr int flowDirection = 12780;
inline constexpr int objectType = 12781;
inline constexpr int convertedNode = 12784;
inline constexpr int givenHeadNode = 12785;
inline constexpr int pan = 12786;
inline constexpr int piezometricDirection = 12787;
inline constexpr int geobaseShape = 12789; // set by moveObject on a geobase object
inline constexpr int objectResult = 12790;
inline constexpr int copyBuilding = 12791;
inline constexpr int geobaseInfo = 12792;
inline constexpr int returnFromInner = 12793;
inline constexpr int zoomBox = 12794;
inline constexpr int schemeText = 12795;
inline constexpr int moveLinkEnd = 12796;
inline constexpr int measuredObject = 12797;
inline constexpr int isolatedFragment = 12798;
inline constexpr int selectRectangle = 12799;
inline constexpr int moveFragment = 12800;
inline constexpr int toggleState = 12801;
inline constexpr int toggleLabel = 12802;
inline constexpr int selectPolygon = 12803;
inline constexpr int rotate = 12804;
inline constexpr int setCity = 12806;
inline constexpr int registryNode = 12807;
inline constexpr int registryRemove = 12808;
inline constexpr int pipeline = 12809;
inline constexpr int trunkLineNodes = 12810;
inline constexpr int deleteObject = 12878;
inline constexpr int additionalObject = 14059;
inline constexpr int moveLinkEndTo = 14071; // second click of moveLinkEnd
inline constexpr int shiftScheme = 14108;
inline constexpr int accidentMark = 15233;
inline constexpr int mapObject = 15292;
inline constexpr int pasteAct = 15379;
inline constexpr int moveMapObject = 15298; // the vertices of a map object being moved
inline constexpr int moveMapLabel = 15353;  // the corners of a map object's label box being moved
inline constexpr int distributionNode = 15615;
inline constexpr int distributionNode2 = 15631;

// The ids the command range of the view covers.
inline constexpr int firstRangeId = 12771;
inline constexpr int lastRangeId = 12878;

} // namespace pelta::view::tool

/*
 * Checks how CMapClassifier reads and writes layer descriptions in its KLS and KI2 texts, and how
 * it orders, finds and copies layers. KI2 text creates layers by itself, while the KLS tests add a
 * layer first and let the text fill it in. Typed lines pass through cp1251() on the way in, and
 * the names are compared in UTF-8 on the way out. Each test builds its own classifiers, so the
 * tests share no state except the values of styledLayer().
 */
#include "gis/map/mapclassifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/text/codepage.h"

namespace pelta::gismap {
namespace {

namespace fs = std::filesystem;

// The literals here are UTF-8, but classifier text is made of 1251 bytes, both as input and as the
// result of klsLine.
std::string cp1251(const std::string& utf8) {
    return text::fromUtf8(text::CodePage::Cp1251, utf8);
}

// Kind 2 matters for the round trip: a width of 3 comes back as 3, whereas an area, kind 3, reads
// its width as 0.
CMapLayer styledLayer() {
    CMapLayer layer;
    layer.kind = 2;
    layer.priority = 5;
    layer.lineColor = 255;
    layer.fillColor = 16777215;
    layer.lineWidth = 3;
    layer.auxColor = 32512;
    layer.dashed = 1;
    layer.name = "Трубы";
    // The alias repeats the name, and the expected line has just an empty pair of quotes between
    // the name and the label field.
    layer.alias = "Трубы";
    layer.labelField = "Имя";
    layer.labelOn = 1;
    // The face name is last here but stands before the thirteen numbers in the KLS line.
    layer.font = {-16, 0, 0, 0, 700, 1, 0, 0, 204, 3, 2, 1, 34, "Times New Roman"};
    layer.textColor = 65280;
    layer.reserved2 = 1;
    layer.visible = 1;
    layer.reserved1 = 1;
    layer.labelKind = 2;
    layer.labelFrame = 1;
    return layer;
}

TEST(MapClassifierFile, KlsLineIsThePrintfLayoutAndReadsBackEqual) {
    const CMapLayer layer = styledLayer();
    // Typed from the file's printf layout: %8ld colours, %3d width, aux and dash.
    const std::string typed =
        "*,2,5,     255,16777215,  3,32512,  1,\"Трубы\",\"\",\"Имя\",1,Times New Roman,-16,0,0,0,700,"
        "1,0,0,204,3,2,1,34,65280,1,1,1,2,1\n";
    EXPECT_EQ(klsLine(layer), cp1251(typed));

    CMapClassifier classifier;
    // The name differs from the line's in case, so the match must ignore case for the values to
    // reach this layer.
    CMapLayer* plain = classifier.AddLayer("ТРУБЫ", 2);
    plain->database = nullptr;
    classifier.ApplyKlsText(klsLine(layer));
    CMapLayer* read = classifier.FindLayer("Трубы");
    ASSERT_NE(read, nullptr);
    // Compares the face name and all the numbers at once, so a shift by one field in the font part
    // shows up here.
    EXPECT_EQ(read->font, layer.font);
    EXPECT_EQ(read->lineColor, 255u);
    EXPECT_EQ(read->fillColor, 16777215u);
    EXPECT_EQ(read->lineWidth, 3);
    EXPECT_EQ(read->auxColor, 32512u);
    EXPECT_EQ(read->dashed, 1);
    EXPECT_EQ(read->labelField, "Имя");
    EXPECT_EQ(read->labelOn, 1);
    EXPECT_EQ(read->textColor, 65280u);
    EXPECT_EQ(read->visible, 1);
    EXPECT_EQ(read->labelKind, 2);
    EXPECT_EQ(read->labelFrame, 1);
    EXPECT_EQ(read->priority, 5);
    // The classifier's maximum follows the priority taken from the line, not just those of layers
    // added in code.
    EXPECT_EQ(classifier.maxPriority, 5);
}

// The same twelve fields go through both readers. They end at the label flag, with no font or
// visibility after it, so each reader has to supply its own defaults: KLS hides the layer, KI2
// shows it.
TEST(MapClassifierFile, TwelveFieldLineHidesInKlsAndShowsInKi2) {
    const std::string line = cp1251("*,2,1,255,16777215,2,0,0,\"Сети\",\"\",\"\",0\n");
    CMapClassifier kls;
    kls.AddLayer("Сети", 2);
    kls.ApplyKlsText(line);
    ASSERT_NE(kls.FindLayer("Сети"), nullptr);
    EXPECT_EQ(kls.FindLayer("Сети")->visible, 0);
    EXPECT_EQ(kls.FindLayer("Сети")->font.faceName, "");

    CMapClassifier ki2;
    // No AddLayer comes before this, as the KI2 reader makes the layer from the line.
    ki2.AddKi2Text("WIN32\n" + line, nullptr);
    ASSERT_NE(ki2.FindLayer("Сети"), nullptr);
    EXPECT_EQ(ki2.FindLayer("Сети")->visible, 1);
    EXPECT_EQ(ki2.FindLayer("Сети")->reserved1, 1);
    EXPECT_EQ(ki2.FindLayer("Сети")->labelKind, 0);
}

// Both fixture files must give the same single layer with the same UTF-8 name, so the encoding of
// the file leaves no trace in the result.
TEST(MapClassifierFile, Ki2CodePageSwitchesAtWin32) {
    for (const char* file : {"oem.ki2", "win.ki2"}) {
        SCOPED_TRACE(file);
        CMapClassifier classifier;
        ASSERT_TRUE(classifier.LoadKi2(std::string(MAP_FIXTURES) + "/" + file, nullptr));
        ASSERT_EQ(classifier.GetLayerCount(), 1u);
        const CMapLayer* layer = classifier.GetLayer(0);
        EXPECT_EQ(layer->name, "Дома");
        EXPECT_EQ(layer->kind, 3);
        EXPECT_EQ(layer->lineWidth, 0); // an area's width 12 reads 0
        EXPECT_EQ(layer->priority, 4);
        EXPECT_EQ(layer->visible, 1);
    }
    CMapClassifier missing;
    // A file that cannot be found gives false.
    EXPECT_FALSE(missing.LoadKi2(std::string(MAP_FIXTURES) + "/none.ki2", nullptr));
}

// An empty face name is replaced when saving, so after a reload the layer has the face Arial with
// height -13 and weight 400. The width 12 set on the area in memory is 0 after the round trip.
TEST(MapClassifierFile, EmptyFaceSavesDefaultArialAndWidth12AreaReloadsZero) {
    const fs::path file = fs::temp_directory_path() / "gis_map_face.kls";
    CMapClassifier classifier;
    CMapLayer* area = classifier.AddLayer("Кварталы", 3);
    area->lineWidth = 12;
    ASSERT_TRUE(area->font.faceName.empty());
    ASSERT_TRUE(classifier.Save(file.string()));
    std::ifstream in(file, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find(",Arial,-13,0,0,0,400,"), std::string::npos) << saved;

    CMapClassifier again;
    // The layer is there before the load, with no face of its own, so the Arial found afterwards
    // came from the file.
    again.AddLayer("Кварталы", 3);
    ASSERT_TRUE(again.LoadKls(file.string()));
    EXPECT_EQ(again.FindLayer("Кварталы")->font.faceName, "Arial");
    EXPECT_EQ(again.FindLayer("Кварталы")->lineWidth, 0);
    fs::remove(file);
    // An empty path is refused, even on a classifier that has loaded a file before.
    EXPECT_FALSE(again.LoadKls(""));
}

// Leading spaces are skipped and reading stops at the first character that does not fit: " 2xy"
// gives 2, "abc" gives 0. The colour is unsigned, so "  -7q" wraps to 4294967289.
TEST(MapClassifierFile, GarbageNumbersReadTheirLeadingDigits) {
    CMapClassifier classifier;
    classifier.AddKi2Text(cp1251("WIN32\n*, 2xy,abc,  -7q,12,5,0,0,\"Слой\",\"\",\"\",0\n"), nullptr);
    const CMapLayer* layer = classifier.FindLayer("Слой");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->kind, 2);
    EXPECT_EQ(layer->priority, 0);
    EXPECT_EQ(layer->lineColor, static_cast<std::uint32_t>(-7));
    EXPECT_EQ(layer->fillColor, 12u);
}

// The lines are fed out of order to show the sorting. The first bytes in 1251 are R 0x52, Ё 0xA8,
// № 0xB9 and А 0xC0, so Ё comes before А, unlike in the alphabet.
TEST(MapClassifierLayers, LookupOrderAndIdentity) {
    CMapClassifier classifier;
    classifier.AddKi2Text(cp1251("WIN32\n"
                                 "*,1,0,0,0,1,0,0,\"Арка\",\"\",\"\",0\n"
                                 "*,1,0,0,0,1,0,0,\"№1\",\"\",\"\",0\n"
                                 "*,1,0,0,0,1,0,0,\"Ёлка\",\"\",\"\",0\n"
                                 "*,2,0,0,0,1,0,0,\"ROADS\",\"\",\"\",0\n"
                                 "*,2,0,0,0,1,0,0,\"ROADS\",\"\",\"\",0\n"
                                 "*,3,0,0,0,1,0,0,\"ROADS\",\"\",\"\",0\n"),
                          nullptr);
    // Same name and kind once, another kind twice; 1251 byte order: Latin, Ё, №, А.
    ASSERT_EQ(classifier.GetLayerCount(), 5u);
    EXPECT_EQ(classifier.GetLayer(0)->name, "ROADS");
    EXPECT_EQ(classifier.GetLayer(1)->name, "ROADS");
    EXPECT_EQ(classifier.GetLayer(2)->name, "Ёлка");
    EXPECT_EQ(classifier.GetLayer(3)->name, "№1");
    EXPECT_EQ(classifier.GetLayer(4)->name, "Арка");
    // An index equal to the count gives null, so a loop may run until then.
    EXPECT_EQ(classifier.GetLayer(5), nullptr);

    // Two layers share this name with different kinds; a search by name alone gives the first of
    // them.
    EXPECT_EQ(classifier.FindLayer("roads"), classifier.GetLayer(0));
    EXPECT_EQ(classifier.FindLayer("арка"), classifier.GetLayer(4));
    EXPECT_EQ(classifier.FindLayer("ёЛКА"), classifier.GetLayer(2));
    // The whole name has to match; a prefix finds nothing.
    EXPECT_EQ(classifier.FindLayer("Арк"), nullptr);

    CMapLayer* arka = classifier.GetLayer(4);
    EXPECT_EQ(arka->GetDisplayName(), "Арка");
    arka->alias = "Арочные проезды";
    // With an alias set, the display name is the name, a space and the alias; with none it is the
    // name alone.
    EXPECT_EQ(arka->GetDisplayName(), "Арка Арочные проезды");
}

// A copy keeps the description, such as the name, but starts without objects and field aliases,
// and its text field index goes back to -1. The source keeps its objects.
TEST(MapClassifierLayers, CopyLeavesIndexAndAliasesBehind) {
    CMapLayer layer = styledLayer();
    layer.fieldAliases["A"] = "Б";
    layer.objects.emplace_back();
    layer.objects.back().objectId = 7;
    layer.textFieldIndex = 4;
    CMapLayer copy(layer);
    EXPECT_TRUE(copy.objects.empty());
    EXPECT_TRUE(copy.fieldAliases.empty());
    EXPECT_EQ(copy.textFieldIndex, -1);
    EXPECT_EQ(copy.name, layer.name);
    // Positions count from 1, so that 0 can mean not found: the object at vector index 0 gives 1.
    EXPECT_EQ(layer.IndexOfObject(7), 1);
    EXPECT_EQ(layer.IndexOfObject(8), 0);
}

} // namespace
} // namespace pelta::gismap

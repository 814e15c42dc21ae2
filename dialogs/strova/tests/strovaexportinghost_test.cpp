// A host that exports getPeltaDlg and OpcVar, as pelta does: the library
// binds them when it loads and calls them for the page "Схема" and the OPC item.

#include <gtest/gtest.h>

#include <QWidget>

#include "dialogs/strova/tests/strovahost.h"
#include "platform/dao/database.h"

namespace {

struct SchemePageCall {
    void* parent = nullptr;
    void* document = nullptr;
    void* data = nullptr;
    int calls = 0;
};
SchemePageCall schemePageCall;

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* getPeltaDlg(void* parent, void* document, void* data) {
    schemePageCall = {parent, document, data, schemePageCall.calls + 1};
    if (!document)
        return nullptr;
    auto* page = new QWidget(static_cast<QWidget*>(parent));
    page->setObjectName(QStringLiteral("CSchemeViewPage"));
    return page;
}

__attribute__((visibility("default"))) const char* OpcVar() {
    return "Канал1.Устройство1.Т1";
}
}

namespace pelta::dialogs::testing {
namespace {

TEST(StrovaExportingHost, TheSchemePageAndTheOpcItemComeFromTheHost) {
    const StrovaFunctions& s = strova();
    ASSERT_NE(s.ShowObjectFromName, nullptr);
    const std::string scheme = fixtureScheme("host.mdb");
    const std::string base = baseFolder();
    int document = 0, data = 0;
    s.ShowCXEMA(&document, &data);
    int key = 1, result = 0;
    // The real consumer's window carries the host's scheme page last.
    const WindowSeen seen = answerWindow(
        [&] {
            return s.ShowObjectFromName("Потребитель реальный", base.c_str(), scheme.c_str(), &key, 1,
                                        nullptr);
        },
        2, result);
    EXPECT_TRUE(seen.hasSchemePage);
    ASSERT_FALSE(seen.tabs.isEmpty());
    EXPECT_EQ(seen.tabs.back(), "Схема");
    EXPECT_EQ(schemePageCall.calls, 1);
    EXPECT_EQ(schemePageCall.document, &document);
    EXPECT_EQ(schemePageCall.data, &data);
    EXPECT_NE(schemePageCall.parent, nullptr);
    EXPECT_EQ(seen.windowClass, "CRealPotrebMain");

    // Without a document the host is not asked.
    s.ShowCXEMA(nullptr, nullptr);
    const WindowSeen without = answerWindow(
        [&] {
            return s.ShowObjectFromName("Потребитель реальный", base.c_str(), scheme.c_str(), &key, 1,
                                        nullptr);
        },
        2, result);
    EXPECT_FALSE(without.hasSchemePage);
    EXPECT_EQ(schemePageCall.calls, 1);

    // The pipe page's OPC cell takes its item from the host's OpcVar.
    {
        dao::Database db;
        db.open(scheme);
        db.execute("CREATE TABLE [Участок теплопровода] (nomer LONG, kod1 TEXT(10), uzel1 TEXT(25), "
                   "pr1 TEXT(1), kod2 TEXT(10), uzel2 TEXT(25), pr2 TEXT(1), opc TEXT(100))");
        db.execute("INSERT INTO [Участок теплопровода] (nomer, opc) VALUES (1, 'old')");
    }
    const WindowSeen pipe = answerWindow(
        [&] {
            return s.ShowObjectFromName("Участок теплопровода", base.c_str(), scheme.c_str(), &key, 1,
                                        nullptr);
        },
        2, result, true);
    EXPECT_EQ(pipe.windowClass, "CUTP_Main");
    EXPECT_EQ(pipe.opcCell, "Канал1.Устройство1.Т1") << pipe.messages.join(" | ").toStdString();
}

// The host opens a heat source in its own window: its nine tabs first, the scheme page last.
TEST(StrovaExportingHost, AHeatSourceOpensInItsOwnWindow) {
    const StrovaFunctions& s = strova();
    const std::string scheme = fixtureScheme("host-source.mdb");
    const std::string base = baseFolder();
    int document = 0, data = 0;
    s.ShowCXEMA(&document, &data);
    int key = 1, result = 0;
    const WindowSeen seen = answerWindow(
        [&] {
            return s.ShowObjectFromName("Источник тепла", base.c_str(), scheme.c_str(), &key, 1, nullptr);
        },
        2, result);
    EXPECT_EQ(seen.windowClass, "CHeatSourceMain");
    ASSERT_GE(seen.tabs.size(), 10);
    EXPECT_EQ(seen.tabs.mid(0, 9),
              QStringList({"Основные", "График работы", "Расчет графика температур", "Ввод графика", "График",
                           "Точка излома ГВС", "Здание", "Характерные точки", "Архив"}));
    EXPECT_EQ(seen.tabs.back(), "Схема");
    EXPECT_TRUE(seen.messages.isEmpty()) << seen.messages.join(" | ").toStdString();
    s.ShowCXEMA(nullptr, nullptr);
}

} // namespace
} // namespace pelta::dialogs::testing

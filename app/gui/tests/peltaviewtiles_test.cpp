// The web map commands of a scheme window: the sources and their check marks,
// the internet question, WMS set-up from a cached capabilities document, the
// cache folder, refresh, and the WMS address of the settings command.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>

#include "app/gui/map/internetmaps.h"
#include "app/gui/schemeview/peltaview.h"
#include "app/shell/commandtable.h"
#include "gis/core/mercator.h"
#include "gis/tiles/tileservice.h"
#include "guifixture.h"

namespace pelta::app {
namespace {

using testing::GuiFixture;

// Brings up a frame with the demo scheme loaded and hands out its view. The profile is filled
// before the frame is made, so anything the frame reads while starting already finds the fixture's
// map folder and the local tile hosts. Declare it after the fixture it borrows, so that the frame
// is destroyed first.
struct OpenScheme {
    explicit OpenScheme(GuiFixture& fixture) {
        fixture.profile().writeString("Settings", "path_map", (fixture.folder() / "maps").string());
        // No test reaches the internet: every tile host is a closed local port.
        for (const char* key : {"GOOGLE_MAP", "GOOGLE_SAT", "YANDEX_MAP", "YANDEX_SAT", "YANDEX_PMAP",
                                "VISICOM_MAP", "OPENSTREETMAP"})
            fixture.profile().writeString(kTileHostsSection, key, "http://127.0.0.1:9");
        frame = fixture.makeFrame();
        frame->resize(900, 700);
        frame->show();
        // A fatal ASSERT can't be used in a constructor because it returns from the function, so a
        // failed load is only recorded here and the test goes on.
        EXPECT_TRUE(frame->openDocument(QString::fromStdString(fixture.copyOfBuilt("demo.mdb").string())));
        // The cast gives null when the active view is missing or of another type, which is why
        // each test asserts on view before using it.
        view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    }
    std::unique_ptr<MainFrame> frame;
    // Borrowed from the frame and not to be deleted here; don't use it once frame is gone.
    CPeltaView* view = nullptr;
};

TEST(WebMapCommands, SourcesAskOnceForTheInternetAndKeepTheirCheckMark) {
    GuiFixture fixture;
    OpenScheme open(fixture);
    ASSERT_NE(open.view, nullptr);
    MainFrame& frame = *open.frame;
    EXPECT_EQ(open.view->mapSource(), command::mapNone);
    EXPECT_TRUE(frame.action(command::mapNone)->isChecked());
    EXPECT_FALSE(frame.action(command::tileRefresh)->isEnabled());
    EXPECT_FALSE(frame.tileService()->networkAllowed());

    // No: the previous source stays, its check mark too, and nothing is downloaded.
    fixture.prompter().expectMessageBox(prompt::Answer::No, "Использовать подключение к сети интернет");
    // The answer has to be queued before the trigger, because the question comes up while the
    // command runs.
    frame.action(command::mapGoogle)->trigger();
    EXPECT_EQ(open.view->mapSource(), command::mapNone);
    // Qt flips a checkable action's mark before its handler runs, so a refusal has to restore the
    // marks of both actions, not just leave the source alone.
    EXPECT_FALSE(frame.action(command::mapGoogle)->isChecked());
    EXPECT_TRUE(frame.action(command::mapNone)->isChecked());
    EXPECT_FALSE(frame.action(command::tileRefresh)->isEnabled());
    EXPECT_FALSE(frame.tileService()->networkAllowed());
    // Asked again at the next change; Yes is kept.
    fixture.prompter().expectMessageBox(prompt::Answer::Yes, "Использовать подключение к сети интернет");
    frame.action(command::mapYandexSatellite)->trigger();
    EXPECT_TRUE(frame.tileService()->networkAllowed());
    // No further answer is queued: the Yes given for the previous source has to cover this switch
    // too.
    frame.action(command::mapOpenStreetMap)->trigger();
    EXPECT_EQ(open.view->mapSource(), command::mapOpenStreetMap);
    frame.action(command::mapNone)->trigger();
    EXPECT_EQ(open.view->mapSource(), command::mapNone);
    EXPECT_TRUE(fixture.prompter().finished());
}

TEST(WebMapCommands, WmsFromTheCachedCapabilitiesCentresOnItsArea) {
    GuiFixture fixture;
    const std::string address = "https://bob:pw@maps.test:6080/arcgis/services/City/Plan/MapServer/WmsServer";
    fixture.settings().wmsAddress = address;
    OpenScheme open(fixture);
    ASSERT_NE(open.view, nullptr);
    const QString folder = QString::fromStdString((fixture.folder() / "maps").string()) +
                           QStringLiteral("/Orvest/ortan/map/WMS_MAP/");
    // Opening a QFile for writing doesn't create missing directories, so the whole chain is made
    // first.
    QDir().mkpath(folder);
    // The name comes from the address: maps.test and port 6080 give maps_test_6080, and the
    // service path adds City_Plan. The user part, the arcgis/services prefix and the
    // MapServer/WmsServer tail are left out.
    QFile capabilities(folder + QStringLiteral("maps_test_6080_City_Plan.xml"));
    ASSERT_TRUE(capabilities.open(QIODevice::WriteOnly));
    capabilities.write(
        "<WMS_Capabilities><Capability><Layer><EX_GeographicBoundingBox>"
        "<westBoundLongitude>36</westBoundLongitude><eastBoundLongitude>38</eastBoundLongitude>"
        "<southBoundLatitude>55</southBoundLatitude><northBoundLatitude>56</northBoundLatitude>"
        "</EX_GeographicBoundingBox></Layer></Capability></WMS_Capabilities>");
    // Closing flushes the buffered text, so the command below finds the complete document on disk.
    capabilities.close();
    fixture.prompter()
        .expectMessageBox(prompt::Answer::Yes, "Использовать подключение к сети интернет")
        .expectMessageBox(prompt::Answer::Yes, "Перейти к карте?");
    open.frame->action(command::mapWms)->trigger();
    EXPECT_EQ(open.view->mapSource(), command::mapWms);
    EXPECT_TRUE(open.frame->tileService()->wmsCapabilitiesLoaded());
    // The window's middle is the area's centre: x = 37° × 1e7, y = −ordinate(55.5°) × 1e7.
    const view::WorldPoint middle = open.view->transform().ClientToWorld(
        open.view->transform().clientWidth() / 2.0, open.view->transform().clientHeight() / 2.0);
    EXPECT_NEAR(middle.x, 37.0e7, open.view->scale());
    // The latitudes are averaged before projecting: (55 + 56) / 2 = 55.5. Averaging the two
    // projected ordinates would land slightly further north. The minus sign is there because world
    // y grows southwards.
    EXPECT_NEAR(middle.y, -gis::mercatorOrdinate(55.5) * 1e7, open.view->scale());
    EXPECT_TRUE(fixture.prompter().finished());

    // A new address from the settings command: the next set-up reads its capabilities again.
    fixture.prompter().expectText(std::string("http://other.test/wms"), "");
    open.frame->action(command::wmsSetting)->trigger();
    // The flag was true after the set-up above, so false here shows that the address change
    // discarded the loaded state.
    EXPECT_FALSE(open.frame->tileService()->wmsCapabilitiesLoaded());
    EXPECT_EQ(open.frame->tileService()->wmsAddress().toStdString(), "http://other.test/wms");
}

TEST(WebMapCommands, TheCacheFolderIsChosenAndKept) {
    GuiFixture fixture;
    OpenScheme open(fixture);
    ASSERT_NE(open.view, nullptr);
    // Differs from the maps folder that OpenScheme wrote, so the checks below can't pass on the
    // old value.
    const std::string chosen = (fixture.folder() / "elsewhere").string();
    fixture.prompter().expectFolder(chosen, "интернет карт");
    open.frame->action(command::tileCacheFolder)->trigger();
    EXPECT_EQ(open.frame->tileService()->cacheRoot().toStdString(), chosen);
    // The choice must reach the profile as well as the running service, under the same key that
    // OpenScheme fills.
    EXPECT_EQ(fixture.profile().getString("Settings", "path_map", {}), chosen);
    EXPECT_TRUE(fixture.prompter().finished());
}

} // namespace
} // namespace pelta::app

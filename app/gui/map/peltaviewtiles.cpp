// The web map under the scheme: the source commands, the tiles of a frame and
// the view's fetcher.

#include <QApplication>
#include <QCursor>
#include <QPainter>

#include "app/gui/schemeview/peltaview.h"
#include "gis/tiles/tilefetcher.h"
#include "gis/tiles/tileservice.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

namespace {

// Milliseconds within which the tiles that arrive are drawn together.
constexpr int kTileRepaintDelay = 40;
// The capabilities of a WMS server: at most this long and this big.
constexpr int kCapabilitiesTimeout = 15000;
// 16 × 1024 × 1024 = 16 777 216 bytes.
constexpr qint64 kCapabilitiesBytes = 16 * 1024 * 1024;

} // namespace

// A tile source's number is also its command number, which lets the menu command be compared with,
// and stored as, the current source.
bool CPeltaView::isTileCommand(int commandId) {
    namespace c = viewcommand;
    return commandId == c::mapNone || tiles::isTileSource(commandId) || commandId == c::tileRefresh ||
           commandId == c::tileCacheFolder;
}

// The result is true in every case; the answer lies in `enabled` and `checked`. `reason` is
// written only when the command is disabled, and may be null. `checked` is set independently of
// `enabled`, so a disabled command can still show as the current source.
bool CPeltaView::tileCommandState(int commandId, bool& enabled, bool& checked, QString* reason) const {
    enabled = environment_.tiles != nullptr && !shownComposite_;
    checked = commandId == mapSource_;
    if (!enabled && reason)
        *reason = environment_.tiles ? QStringLiteral("интернет карта лежит только под схемой сети")
                                     : QStringLiteral("интернет карты не подключены к этому окну");
    // A refresh needs a chosen map, so it is disabled while the source is kNoMap.
    if (enabled && commandId == viewcommand::tileRefresh && mapSource_ == tiles::kNoMap) {
        enabled = false;
        if (reason)
            *reason = QStringLiteral("интернет карта не выбрана");
    }
    return true;
}

void CPeltaView::runTileCommand(int commandId) {
    bool enabled = false, checked = false;
    // An enabled state also proves that environment_.tiles is not null, which the cache folder
    // branch below depends on.
    tileCommandState(commandId, enabled, checked, nullptr);
    if (!enabled)
        return;
    if (commandId == viewcommand::tileRefresh) {
        // Only a request: the next frame that reaches the tile service takes the flag and clears
        // it.
        tileRefresh_ = true;
        Redraw(true);
        return;
    }
    if (commandId == viewcommand::tileCacheFolder) {
        const std::optional<std::string> folder =
            prompter().chooseFolder("Выбрать каталог для сохранения интернет карт", shared().mapCacheFolder);
        if (!folder || folder->empty())
            return;
        // The folder is kept in three places: the shared settings for the next dialog, the tile
        // service for immediate use, and the profile, if there is one, for later runs.
        shared().mapCacheFolder = *folder;
        environment_.tiles->setCacheRoot(QString::fromStdString(*folder));
        if (environment_.profile)
            environment_.profile->writeString("Settings", "path_map", *folder);
        Redraw(true);
        return;
    }
    // What remains is a source number or the command for no map, and both are handled as a change
    // of source.
    OnMapSource(commandId);
}

void CPeltaView::OnMapSource(int source) {
    tiles::TileService* service = environment_.tiles;
    if (!service)
        return;
    // Asked only while the service has no permission. A yes is stored in the service, so later
    // changes of source pass without the question; switching the map off never asks.
    if (source != tiles::kNoMap && !service->networkAllowed()) {
        const prompt::Answer answer =
            prompter().messageBox("Использовать подключение к сети интернет для получения карт?", "",
                                  prompt::Buttons::YesNo, prompt::Icon::Question, prompt::Answer::Yes);
        // Without the connection the source stays as it was; the question comes again next time.
        if (answer != prompt::Answer::Yes) {
            // The source has not changed, but the menu may already show the new choice, so the
            // states are read again.
            emit commandStatesChanged();
            return;
        }
        service->setNetworkAllowed(true);
    }
    if (source == tiles::kWms) {
        // The capabilities are fetched while the user waits, for up to 15 seconds, hence the wait
        // cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QByteArray agent = service->userAgent();
        const tiles::TileService::WmsSetup setup = service->setupWmsSource([&](const QString& address) {
            return service->networkAllowed()
                       ? tiles::downloadNow(address, agent, kCapabilitiesTimeout, kCapabilitiesBytes)
                       : std::nullopt;
        });
        QApplication::restoreOverrideCursor();
        if (!setup.ok)
            prompter().messageBox(setup.message.toStdString(), "Карта WMS", prompt::Buttons::Ok,
                                  prompt::Icon::Warning, prompt::Answer::Ok);
        // The jump is offered only when the service knows the bounds of the WMS map; a no keeps
        // the present position.
        if (const std::optional<tiles::GeoBounds> bounds = service->wmsBounds();
            bounds &&
            prompter().messageBox("Перейти к карте?", "", prompt::Buttons::YesNo, prompt::Icon::Question,
                                  prompt::Answer::Yes) == prompt::Answer::Yes) {
            const tiles::WorldPoint centre = tiles::mapCentreOfBounds(*bounds);
            centreOn(centre.x, centre.y);
        }
    }
    mapSource_ = source;
    // The geographic world is on exactly while a web map is chosen, and it is set before the
    // redraw so that the new frame already uses it.
    setGeographicWorld(source != tiles::kNoMap);
    Redraw(true);
    emit commandStatesChanged();
}

// Draws the tiles for one frame and then wakes the fetcher. The fetcher is made on the first frame
// that was drawn, so a view that never shows a web map has none.
void CPeltaView::drawTiles(QPainter& painter, int width, int height, double originX, double originY,
                           double unitsPerPixel) {
    tiles::TileService* service = environment_.tiles;
    if (!service || mapSource_ == tiles::kNoMap)
        return;
    tiles::TileService::Frame frame;
    frame.originX = originX;
    frame.originY = originY;
    frame.unitsPerPixel = unitsPerPixel;
    frame.width = width;
    frame.height = height;
    frame.resolutionFactor = transform().resolutionFactor();
    frame.pixelsPerCm = tiles::pixelsPerCm(viewport()->logicalDpiX());
    const tiles::TileService::FrameResult result =
        service->drawMapTiles(painter, frame, mapSource_, tileRefresh_);
    // Cleared after one use, even if nothing was drawn; otherwise every later frame would be a
    // refresh too.
    tileRefresh_ = false;
    if (!result.drawn)
        return;
    if (!tileFetcher_) {
        tileFetcher_ = new tiles::TileFetcher(*service, nullptr, this);
        connect(tileFetcher_, &tiles::TileFetcher::statusText, this,
                [this](const QString& text) { emit statusPaneText(1, text); });
        tileRepaint_.setSingleShot(true);
        tileRepaint_.setInterval(kTileRepaintDelay);
        connect(&tileRepaint_, &QTimer::timeout, this, [this] {
            // The underlay's key is dropped first, so that the repaint builds the layer anew with
            // the arrived tiles.
            underlayLayer_.key.reset();
            viewport()->update();
        });
        connect(tileFetcher_, &tiles::TileFetcher::tileReady, this, [this](int source) {
            // A running timer is not restarted. Tiles arriving 10 and 30 ms after the first share
            // its repaint at 40 ms, whereas restarting would put the repaint off as long as tiles
            // kept coming. Tiles of a source no longer shown cause no repaint.
            if (source == mapSource_ && !tileRepaint_.isActive())
                tileRepaint_.start();
        });
        tileFetcher_->start();
    }
    // Done after each drawn frame, not just the first, so the fetcher follows the current zoom.
    tileFetcher_->wake(result.rawZoom);
}

} // namespace pelta::app

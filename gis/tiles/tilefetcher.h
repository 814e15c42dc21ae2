#pragma once
// The fetcher of one view: a worker on its own thread that takes the newest
// queued tile, downloads it, checks that it is a picture of reasonable size,
// writes it into the cache and hands the decoded picture over. It never
// touches a widget: it reports through queued signals.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "gis/tiles/tileservice.h"

class QThread;

namespace pelta::tiles {

// The system's reachability where Qt has a backend for it; without one, or
// while it is unknown, the machine counts as online.
class SystemReachability : public NetworkReachability {
public:
    SystemReachability();
    bool online() const override;
};

class TileFetcher : public QObject {
    Q_OBJECT
public:
    // Without a reachability of its own the fetcher asks the service's.
    explicit TileFetcher(TileService& service, std::shared_ptr<NetworkReachability> reachability = nullptr,
                         QObject* parent = nullptr);
    // Stops the thread.
    ~TileFetcher() override;

    // Milliseconds a download may go without data (10 s by default); before start.
    void setTransferTimeout(int milliseconds);
    void start();
    bool running() const;
    // Wakes the worker; requests above `zoomLimit` (the view's zoom now) are skipped.
    void wake(double zoomLimit);
    // Aborts the download in flight and joins the thread within `boundMs`; false when it did not end in time.
    bool stop(int boundMs = 2000);

signals:
    // A tile is in the cache (and its picture among the decoded tiles).
    void tileReady(int source, int z, qint64 x, qint64 y);
    // Status pane 1: "<queue> <length> <path> ", the same followed by "+", or "OffLine".
    void statusText(const QString& text);

private:
    class Worker;
    TileService& service_;
    std::shared_ptr<NetworkReachability> reachability_;
    Worker* worker_ = nullptr;
    QThread* thread_ = nullptr;
    int transferTimeout_ = 10000;
};

// Fetches an address on the calling thread, waiting at most `timeoutMs`; nothing
// on any error, a status other than 200 or a reply larger than `maxBytes`.
std::optional<QByteArray> downloadNow(const QString& address, const QByteArray& userAgent, int timeoutMs,
                                      qint64 maxBytes);

} // namespace pelta::tiles

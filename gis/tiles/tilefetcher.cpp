#include "gis/tiles/tilefetcher.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>

#include "gis/tiles/tileservice.h"

namespace pelta::tiles {

SystemReachability::SystemReachability() {
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
}

bool SystemReachability::online() const {
    const QNetworkInformation* information = QNetworkInformation::instance();
    return !information || information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

namespace {

QNetworkRequest tileRequest(const QString& address, const QByteArray& userAgent, int timeoutMs) {
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setTransferTimeout(timeoutMs);
    return request;
}

bool replyOk(QNetworkReply& reply) {
    return reply.error() == QNetworkReply::NoError &&
           reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

// Bytes Qt may hold of a reply before they are taken.
constexpr qint64 kReadBufferBytes = 64 * 1024;

// The body of a reply, taken as it arrives and never more than `cap` bytes:
// Qt holds at most a small read buffer (it stops reading the connection while
// that is full), and a body that passes the cap, or announces that it will,
// ends the download at once. Lives as long as the reply.
class CappedBody : public QObject {
public:
    CappedBody(QNetworkReply* reply, qint64 cap) : QObject(reply), reply_(reply), cap_(cap) {
        reply->setReadBufferSize(kReadBufferBytes);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > cap_)
                refuse();
        });
        connect(reply, &QNetworkReply::readyRead, this, &CappedBody::take);
    }

    // The whole body once the reply has finished without error; none when it
    // passed the cap.
    std::optional<QByteArray> body() {
        take();
        if (exceeded_ || !replyOk(*reply_))
            return std::nullopt;
        return bytes_;
    }

private:
    void take() {
        while (!exceeded_ && reply_->bytesAvailable() > 0) {
            bytes_ += reply_->read(cap_ + 1 - bytes_.size());
            if (bytes_.size() > cap_)
                refuse();
        }
    }
    void refuse() {
        exceeded_ = true;
        bytes_.clear();
        reply_->abort();
    }

    QNetworkReply* reply_;
    qint64 cap_;
    QByteArray bytes_;
    bool exceeded_ = false;
};

} // namespace

class TileFetcher::Worker : public QObject {
    Q_OBJECT
public:
    Worker(TileService& service, std::shared_ptr<NetworkReachability> reachability, int timeoutMs)
        : service_(service), reachability_(std::move(reachability)), timeoutMs_(timeoutMs) {}

    std::atomic<bool> stopping{false};
    std::atomic<double> zoomLimit{0};

public slots:
    void wake() {
        if (!reply_)
            next();
    }
    // Ends the download in flight and the thread's loop.
    void finish() {
        stopping = true;
        if (reply_)
            reply_->abort();
        delete network_;
        network_ = nullptr;
        QThread::currentThread()->quit();
    }

signals:
    void tileReady(int source, int z, qint64 x, qint64 y);
    void statusText(const QString& text);

private:
    void next() {
        while (!stopping) {
            std::size_t length = 0;
            std::optional<TileRequest> taken = service_.takeNewest(&length);
            if (!taken)
                return;
            // Without the user's consent nothing is downloaded.
            if (!service_.networkAllowed())
                continue;
            if (reachability_ && !reachability_->online()) {
                if (!offlineShown_)
                    emit statusText(QStringLiteral("OffLine"));
                offlineShown_ = true;
                continue;
            }
            offlineShown_ = false;
            const TileRequest request = *taken;
            // The view has zoomed out since: this tile is finer than any now shown.
            if (request.key.z > zoomLimit.load())
                continue;
            const TileKey& key = request.key;
            const QString file = service_.tileCacheFile(key.source, key.z, key.x, key.y);
            if (!request.refresh && QFileInfo::exists(file)) {
                emit tileReady(key.source, key.z, key.x, key.y);
                continue;
            }
            const QString address = service_.makeTileUrl(key.source, key.z, key.x, key.y);
            if (address.isEmpty())
                continue;
            status_ = QStringLiteral("%1 %2 %3 ")
                          .arg(length)
                          .arg(request.relativePath.size())
                          .arg(request.relativePath);
            emit statusText(status_);
            if (!network_)
                network_ = new QNetworkAccessManager(this);
            current_ = request;
            currentFile_ = file;
            reply_ = network_->get(tileRequest(address, service_.userAgent(), timeoutMs_));
            body_ = new CappedBody(reply_, kMaxTileBytes);
            connect(reply_, &QNetworkReply::finished, this, &Worker::downloaded);
            return;
        }
    }

    void downloaded() {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        if (!reply)
            return;
        reply->deleteLater();
        if (stopping)
            return;
        if (const std::optional<QByteArray> bytes = body_->body()) {
            const QImage image = decodeTilePicture(*bytes);
            if (!image.isNull() && store(*bytes)) {
                service_.keepDecodedTile(current_.key, image);
                emit tileReady(current_.key.source, current_.key.z, current_.key.x, current_.key.y);
            }
        }
        emit statusText(status_ + QStringLiteral("+"));
        QMetaObject::invokeMethod(this, &Worker::wake, Qt::QueuedConnection);
    }

    // The file is written beside its place and renamed onto it: a reader sees the old tile or the new one.
    bool store(const QByteArray& bytes) {
        if (!QDir().mkpath(QFileInfo(currentFile_).absolutePath()))
            return false;
        QSaveFile out(currentFile_);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(bytes);
        return out.commit();
    }

    TileService& service_;
    std::shared_ptr<NetworkReachability> reachability_;
    int timeoutMs_;
    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    CappedBody* body_ = nullptr; // of reply_, deleted with it
    TileRequest current_;
    QString currentFile_;
    QString status_;
    bool offlineShown_ = false;
};

TileFetcher::TileFetcher(TileService& service, std::shared_ptr<NetworkReachability> reachability,
                         QObject* parent)
    : QObject(parent), service_(service),
      reachability_(reachability ? std::move(reachability) : service.reachability()) {}

TileFetcher::~TileFetcher() {
    stop();
}

void TileFetcher::setTransferTimeout(int milliseconds) {
    transferTimeout_ = milliseconds;
}

void TileFetcher::start() {
    if (thread_)
        return;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("TileFetcher"));
    worker_ = new Worker(service_, reachability_, transferTimeout_);
    worker_->moveToThread(thread_);
    connect(worker_, &Worker::tileReady, this, &TileFetcher::tileReady);
    connect(worker_, &Worker::statusText, this, &TileFetcher::statusText);
    thread_->start();
}

bool TileFetcher::running() const {
    return thread_ && thread_->isRunning();
}

void TileFetcher::wake(double zoomLimit) {
    if (!worker_)
        return;
    worker_->zoomLimit = zoomLimit;
    QMetaObject::invokeMethod(worker_, &Worker::wake, Qt::QueuedConnection);
}

bool TileFetcher::stop(int boundMs) {
    if (!thread_)
        return true;
    worker_->stopping = true;
    QMetaObject::invokeMethod(worker_, &Worker::finish, Qt::QueuedConnection);
    bool ended = thread_->wait(boundMs);
    if (!ended) {
        // Only a worker stuck outside its loop gets here; it holds no widget.
        thread_->quit();
        ended = thread_->wait(boundMs);
    }
    if (ended) {
        delete worker_;
        delete thread_;
    } else {
        // Released when it ends at last.
        Worker* worker = worker_;
        QThread* thread = thread_;
        connect(thread, &QThread::finished, thread, [worker, thread] {
            delete worker;
            thread->deleteLater();
        });
    }
    worker_ = nullptr;
    thread_ = nullptr;
    return ended;
}

std::optional<QByteArray> downloadNow(const QString& address, const QByteArray& userAgent, int timeoutMs,
                                      qint64 maxBytes) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(tileRequest(address, userAgent, timeoutMs));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    CappedBody* body = new CappedBody(reply, maxBytes);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::optional<QByteArray> result = body->body();
    delete reply;
    return result;
}

} // namespace pelta::tiles

#include "tilefetcher.moc"

#pragma once
// A small HTTP server on 127.0.0.1 for tests that fetch over the network: it
// listens on a port of the system's choice, answers each GET through a
// handler on its own thread, and ends after a number of requests or a time.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace pelta::testing {

class LoopbackHttpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "image/png";
        QByteArray body;
        int delayMs = 0;   // the answer waits this long
        bool hang = false; // never answers
        // After the body, this many more bytes of filler, written as the
        // client takes them; without a length header unless `announced`.
        qint64 streamBytes = 0;
        bool announced = false;
    };
    // Called on the server's thread with the request's path and query.
    using Handler = std::function<Reply(const QByteArray& target)>;

    explicit LoopbackHttpServer(Handler handler, int maxRequests = 100000, int lifetimeMs = 120000);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>".
    QString base() const;
    int requestCount() const;
    // Bytes of streamed filler the clients have taken so far.
    qint64 streamedBytes() const;
    QStringList targets() const;
    QStringList userAgents() const;

private:
    class Listener;
    friend class Listener;
    void record(const QByteArray& target, const QByteArray& userAgent);

    Handler handler_;
    std::unique_ptr<QThread> thread_;
    Listener* listener_ = nullptr;
    quint16 port_ = 0;
    std::atomic<qint64> streamed_{0};
    mutable std::mutex mutex_;
    QStringList targets_;
    QStringList userAgents_;
};

} // namespace pelta::testing

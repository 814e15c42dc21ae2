/*
 * Serves HTTP to tests from a QTcpServer that lives on a thread of its own. The constructor moves
 * the listener to that thread and waits until begin() has run there, so the port is set before
 * base() can be called. A connection's bytes gather until the header block is complete; the
 * request is then recorded, passed to the handler, and answered at once, after a delay, as a paced
 * stream, or not at all. Recorded requests cross threads under a mutex, the streamed count through
 * an atomic.
 */
#include "testsupport/loopbackhttp.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <memory>

namespace pelta::testing {

class LoopbackHttpServer::Listener : public QTcpServer {
public:
    Listener(LoopbackHttpServer& owner, int maxRequests, int lifetimeMs)
        : owner_(owner), left_(maxRequests), lifetimeMs_(lifetimeMs) {}

    void begin() {
        listen(QHostAddress::LocalHost, 0);
        QTimer::singleShot(lifetimeMs_, this, [this] { close(); });
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void read(QTcpSocket* socket) {
        // Headers may arrive in pieces, so each socket keeps its own partial text until the blank
        // line turns up.
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        // head holds its own bytes, but buffer refers to the hash entry and must not be used after
        // this removal.
        pending_.remove(socket);
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QByteArray target = first.value(1);
        QByteArray userAgent;
        // The 11 characters skipped are the header's name and colon; trimming also drops the
        // carriage return left by splitting at line feeds.
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:"))
                userAgent = line.mid(11).trimmed();
        // With a limit of 2 the test sees 2, then 1, and both requests are answered; the third
        // sees 0 and is cut off unrecorded.
        if (left_-- <= 0) {
            socket->abort();
            return;
        }
        owner_.record(target, userAgent);
        // record() has released the mutex by now, so the handler may itself call requestCount(),
        // which already includes this request. A slow handler holds up the other connections,
        // since they share its thread.
        const Reply reply = owner_.handler_(target);
        if (reply.hang)
            return;
        const qint64 length = reply.body.size() + reply.streamBytes;
        // Without a length the client learns where the body ends from the close of the connection.
        const bool sized = reply.streamBytes == 0 || reply.announced;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.status) +
                            " X\r\nContent-Type: " + reply.contentType +
                            (sized ? "\r\nContent-Length: " + QByteArray::number(length) : QByteArray()) +
                            "\r\nConnection: close\r\n\r\n" + reply.body;
        if (reply.streamBytes > 0) {
            stream(socket, answer, reply.streamBytes);
            return;
        }
        QPointer<QTcpSocket> guarded(socket);
        auto send = [guarded, answer] {
            if (!guarded)
                return;
            guarded->write(answer);
            guarded->disconnectFromHost();
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, send);
        else
            send();
    }

    // Writes `head`, then `filler` bytes a chunk at a time while the client
    // takes them: what it stops taking is never sent.
    void stream(QTcpSocket* socket, const QByteArray& head, qint64 filler) {
        socket->write(head);
        // The lambda is copied into the connection below, so the remainder is shared for both
        // copies to count down together.
        auto left = std::make_shared<qint64>(filler);
        const QByteArray chunk(64 * 1024, 'x');
        auto more = [this, socket, left, chunk] {
            // Filler is added only while less than 128 KiB waits in the socket; each bytesWritten
            // signal then tops it up again.
            while (*left > 0 && socket->bytesToWrite() < 2 * chunk.size()) {
                const qint64 size = std::min<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), size);
                *left -= size;
                owner_.streamed_ += size;
            }
            if (*left == 0 && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    LoopbackHttpServer& owner_;
    int left_;
    int lifetimeMs_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, int maxRequests, int lifetimeMs)
    : handler_(std::move(handler)), thread_(std::make_unique<QThread>()) {
    listener_ = new Listener(*this, maxRequests, lifetimeMs);
    listener_->moveToThread(thread_.get());
    thread_->start();
    // The blocking call lets port_ be written while the creating thread waits, so base() needs no
    // lock.
    QMetaObject::invokeMethod(
        listener_,
        [this] {
            listener_->begin();
            port_ = listener_->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The listener and its sockets must be deleted on their own thread while its event loop still
    // runs, hence before quit(). Destroying the server from its own handler would deadlock here.
    QMetaObject::invokeMethod(
        listener_,
        [this] {
            delete listener_;
            listener_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

QString LoopbackHttpServer::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void LoopbackHttpServer::record(const QByteArray& target, const QByteArray& userAgent) {
    // One lock for both lists keeps entry i of each belonging to the same request.
    std::lock_guard lock(mutex_);
    targets_.push_back(QString::fromUtf8(target));
    userAgents_.push_back(QString::fromUtf8(userAgent));
}

qint64 LoopbackHttpServer::streamedBytes() const {
    return streamed_.load();
}

int LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(targets_.size());
}

QStringList LoopbackHttpServer::targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

QStringList LoopbackHttpServer::userAgents() const {
    std::lock_guard lock(mutex_);
    return userAgents_;
}

} // namespace pelta::testing

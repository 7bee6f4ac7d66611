// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace torven::testing {

// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port that answers each request as the
// test says and keeps every request it was sent.
class HttpTestServer : public QObject
{
public:
    // One parsed request. It is recorded even when it was not answered.
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
        qint64 atMs = 0; // since the server started
        int status = 0;  // what it was answered; 0 when it was not
    };
    // The answer used when no answering function is set: an empty 201.
    struct Answer
    {
        int status = 201;
        QByteArray headers; // extra header lines, each ending in CR LF
        QByteArray body;
        bool silent = false; // no answer at all: the connection stays open
        int delayMs = 0;     // a slow server: the answer goes out this much later
    };
    using Answering = std::function<Answer(const Request &)>;

    // The clock starts before listening, so every `atMs` counts from construction. Port 0 lets the
    // system pick a free port, which `url()` reads back.
    HttpTestServer()
    {
        m_clock.start();
        connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::onConnection);
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    void setAnswering(Answering answering) { m_answering = std::move(answering); }
    void answerAlways(int status, const QByteArray &headers = {}, const QByteArray &body = {})
    {
        // Captures by copy, so the same status, headers and body answer every later request.
        m_answering = [=](const Request &) { return Answer{status, headers, body, false}; };
    }
    QString url() const
    {
        // The path is fixed; the port is whatever `listen` got.
        return QStringLiteral("http://127.0.0.1:%1/telemetry/").arg(m_server.serverPort());
    }
    const QList<Request> &requests() const { return m_requests; }
    // The bodies of the requests answered with a 2xx.
    QList<QByteArray> accepted() const
    {
        QList<QByteArray> out;
        for (const Request &r : m_requests) {
            if (r.status >= 200 && r.status < 300)
                out << r.body;
        }
        return out;
    }

private:
    void onConnection()
    {
        // Drains every pending connection, since one signal can stand for several. Each socket
        // deletes itself on disconnect.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    void onData(QTcpSocket *socket)
    {
        // Partial data stays in a buffer keyed by the socket between `readyRead` signals, so a
        // request split across reads is put back together.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // Loops so that several requests arriving in one read are each answered in turn.
        for (;;) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            // Lines are split on LF; the CR left on each is removed by `trimmed()`.
            const QList<QByteArray> lines = buffer.first(headerEnd).split('\n');
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            qsizetype length = 0;
            for (const QByteArray &line : lines) {
                const qsizetype colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                // Header names are lower-cased, so matching ignores case. A missing or unreadable
                // Content-Length counts as 0, meaning no body.
                const QByteArray name = line.first(colon).trimmed().toLower();
                const QByteArray value = line.sliced(colon + 1).trimmed();
                if (name == "content-length")
                    length = value.toLongLong();
                else if (name == "content-type")
                    request.contentType = value;
            }
            // When the body is not all here yet, the function returns. The headers are parsed
            // again on the next read.
            if (buffer.size() < headerEnd + 4 + length)
                return;
            request.body = buffer.mid(headerEnd + 4, length);
            // Removing the consumed bytes lets the next loop pass start at the following request.
            buffer.remove(0, headerEnd + 4 + length);
            request.atMs = m_clock.elapsed();
            const Answer answer = m_answering ? m_answering(request) : Answer{};
            if (!answer.silent)
                request.status = answer.status;
            m_requests.append(request);
            // A silent request is recorded with status 0. Nothing is written and the connection
            // stays open.
            if (answer.silent)
                continue;
            // The reason phrase is always "Answer"; clients go by the status number.
            QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
            out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
            out += "Content-Type: text/plain\r\n";
            out += answer.headers;
            out += "\r\n";
            out += answer.body;
            // The socket is the timer's context, so a delayed answer is dropped if the socket is
            // deleted first.
            if (answer.delayMs > 0)
                QTimer::singleShot(answer.delayMs, socket, [socket, out] { socket->write(out); });
            else
                socket->write(out);
        }
    }

    QTcpServer m_server;
    QElapsedTimer m_clock;
    Answering m_answering;
    QList<Request> m_requests;
    // Entries are keyed by socket pointer.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A test server on a thread of its own, which answers while the test's thread waits (as the
// window's thread does at exit).
class HttpServerThread
{
public:
    // The server is built on the worker thread, so the server and its sockets live there and their
    // slots run there. `answering` can be captured by reference because `run` blocks until the
    // lambda has finished.
    explicit HttpServerThread(HttpTestServer::Answering answering)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        run([&] {
            m_server = std::make_unique<HttpTestServer>();
            m_server->setAnswering(std::move(answering));
        });
    }
    // The server is destroyed on its own thread before that thread stops, since its sockets belong
    // to it.
    ~HttpServerThread()
    {
        run([&] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    QString url()
    {
        QString u;
        run([&] { u = m_server->url(); });
        return u;
    }
    // The copy is made on the server thread, so it cannot race with `onData` appending.
    QList<HttpTestServer::Request> requests()
    {
        QList<HttpTestServer::Request> r;
        run([&] { r = m_server->requests(); });
        return r;
    }

private:
    // BlockingQueuedConnection makes the caller wait until `work` has run on `m_thread`, which is
    // why capturing locals by reference is sound. Calling this from `m_thread` itself would
    // deadlock.
    template <typename Work> void run(Work work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<HttpTestServer> m_server;
};

} // namespace torven::testing

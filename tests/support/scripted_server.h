#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <deque>
#include <functional>

class QTcpSocket;

namespace lumora::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One scripted answer of ScriptedServer.
struct ScriptedResponse
{
    int status = 200;
    HeaderList headers; // sent after Content-Length / Connection
    QByteArray body;
    int delayMs = 0; // wait before sending anything
    bool silent = false; // never answer; the connection stays open
    bool dropConnection = false; // close at once without an answer
    int cutAfter = -1; // send only this many body bytes (Content-Length says all), then close
    int chunkSize = 0; // > 0: send the body in pieces of this size ...
    int chunkDelayMs = 0; // ... with this pause before each piece

    static ScriptedResponse raw(int status, QByteArray body, QByteArray contentType = "text/html");
    static ScriptedResponse json(int status, QByteArray jsonText);
    // {"success":true,"data":<data>}
    static ScriptedResponse ok(QByteArray dataJson = "{}");
    // {"success":false,"message":<message>}
    static ScriptedResponse fail(int status, const QString &message);
};

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray path;
    QByteArray query; // without "?"
    HeaderList headers; // in arrival order
    QByteArray body;
    qint64 arrivedMs = 0; // since the server started

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
};

// A small HTTP/1.1 server on 127.0.0.1 that answers a queue of scripted responses and records
// every request. When the queue is empty the handler (if set) answers, else 599 with a note.
class ScriptedServer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedServer(QObject *parent = nullptr);
    ~ScriptedServer() override;

    bool listen();
    quint16 port() const;
    QUrl url(const QString &path = QStringLiteral("/")) const; // http://127.0.0.1:port + path

    void enqueue(ScriptedResponse response);
    void enqueue(int count, const ScriptedResponse &response);
    void setHandler(std::function<ScriptedResponse(const RecordedRequest &)> handler);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }
    const RecordedRequest &last() const { return m_requests.back(); }
    void clear() { m_requests.clear(); }
    // Waits (spinning the event loop) until `count` requests arrived or `ms` passed.
    bool waitForRequests(int count, int ms = 20000);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const RecordedRequest &request);
    void sendResponse(QPointer<QTcpSocket> socket, ScriptedResponse response);
    void sendChunks(QPointer<QTcpSocket> socket, QByteArray rest, int chunkSize, int delayMs);

    QTcpServer m_server;
    QElapsedTimer m_clock;
    std::deque<ScriptedResponse> m_queue;
    std::function<ScriptedResponse(const RecordedRequest &)> m_handler;
    QList<RecordedRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_open;
};

} // namespace lumora::test

/*
 * Accepts connections on the loopback address, collects bytes per socket until a whole HTTP
 * request is in, records it and then picks and sends a scripted answer. Control runs from
 * onNewConnection through onReadyRead and respond to sendResponse, with timers for delays, cut
 * bodies and pieces. It all depends on the event loop, so a test must keep that turning. Sockets
 * delete themselves after disconnecting, so the delayed steps hold them by QPointer and check it
 * first.
 */
#include "support/scripted_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QTcpSocket>
#include <QTimer>

namespace lumora::test {

namespace {

QByteArray reasonFor(int status)
{
    static const QHash<int, QByteArray> reasons{{200, "OK"},
                                                {201, "Created"},
                                                {204, "No Content"},
                                                {400, "Bad Request"},
                                                {401, "Unauthorized"},
                                                {403, "Forbidden"},
                                                {404, "Not Found"},
                                                {409, "Conflict"},
                                                {422, "Unprocessable Entity"},
                                                {429, "Too Many Requests"},
                                                {500, "Internal Server Error"},
                                                {502, "Bad Gateway"},
                                                {503, "Service Unavailable"},
                                                {504, "Gateway Timeout"}};
    return reasons.value(status, "Status");
}

// Bytes of an unfinished request wait in this property on the socket, so each connection has its
// own buffer and it goes away with the socket.
const char *kBufferProperty = "scriptedBuffer";

} // namespace

ScriptedResponse ScriptedResponse::raw(int status, QByteArray body, QByteArray contentType)
{
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append({"Content-Type", contentType});
    return r;
}

ScriptedResponse ScriptedResponse::json(int status, QByteArray jsonText)
{
    return raw(status, std::move(jsonText), "application/json; charset=utf-8");
}

// The text is pasted in as it is, so a caller can pass a list or a number as well as an object,
// and broken JSON goes out broken.
ScriptedResponse ScriptedResponse::ok(QByteArray dataJson)
{
    return json(200, "{\"success\":true,\"data\":" + dataJson + "}");
}

ScriptedResponse ScriptedResponse::fail(int status, const QString &message)
{
    QByteArray escaped = message.toUtf8();
    // Backslashes go first: done second, they would double the one just put before a quote, and
    // that quote would end the string early.
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return json(status, "{\"success\":false,\"message\":\"" + escaped + "\"}");
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ScriptedServer::ScriptedServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onNewConnection);
    m_clock.start();
}

ScriptedServer::~ScriptedServer()
{
    for (const auto &s : m_open) {
        if (s)
            s->abort();
    }
}

// Port 0 lets the system pick a free one, so port() and url() are useful only once this has
// succeeded.
bool ScriptedServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedServer::port() const
{
    return m_server.serverPort();
}

QUrl ScriptedServer::url(const QString &path) const
{
    // The path is filled in last, so a percent sequence in it such as %20 is not taken for a
    // placeholder.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void ScriptedServer::enqueue(ScriptedResponse response)
{
    m_queue.push_back(std::move(response));
}

void ScriptedServer::enqueue(int count, const ScriptedResponse &response)
{
    for (int i = 0; i < count; ++i)
        m_queue.push_back(response);
}

void ScriptedServer::setHandler(std::function<ScriptedResponse(const RecordedRequest &)> handler)
{
    m_handler = std::move(handler);
}

// Counts what was recorded since the last clear(), so earlier requests count too. Sleeping here
// would stall the server, which answers from this same loop.
bool ScriptedServer::waitForRequests(int count, int ms)
{
    QDeadlineTimer deadline(ms);
    while (m_requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_requests.size() >= count;
}

void ScriptedServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_open.append(socket);
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    // One read may bring part of a request or several; whole ones are answered in turn and the
    // rest is stored for the next read.
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        const int q = request.target.indexOf('?');
        request.path = q < 0 ? request.target : request.target.left(q);
        request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
        qsizetype length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With headerEnd 100 and a 20-byte body the request is whole at 124 bytes, the 4 being the
        // blank-line marker; until then nothing is recorded.
        if (buffer.size() < headerEnd + 4 + length)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        request.arrivedMs = m_clock.elapsed();
        m_requests.append(request);
        respond(socket, request);
    }
    socket->setProperty(kBufferProperty, buffer);
}

void ScriptedServer::respond(QTcpSocket *socket, const RecordedRequest &request)
{
    ScriptedResponse response;
    // A queued answer is used up even when it is silent or drops the connection, and the handler
    // gets its turn when the queue is empty.
    if (!m_queue.empty()) {
        response = std::move(m_queue.front());
        m_queue.pop_front();
    } else if (m_handler) {
        response = m_handler(request);
    } else {
        response = ScriptedResponse::raw(599, "no scripted response", "text/plain");
    }
    QPointer<QTcpSocket> guarded(socket);
    if (response.silent)
        return;
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, [this, guarded, response] { sendResponse(guarded, response); });
    } else {
        sendResponse(guarded, std::move(response));
    }
}

void ScriptedServer::sendResponse(QPointer<QTcpSocket> socket, ScriptedResponse response)
{
    if (!socket)
        return;
    // A drop wins over a cut, and a cut over sending in pieces; delayMs has already passed by now.
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonFor(response.status) + "\r\n";
    // Counts the full body even when cutAfter is set: 100 bytes cut at 40 still announce 100, so
    // the client can tell that the answer broke off.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    socket->write(head);

    QByteArray body = response.body;
    if (response.cutAfter >= 0) {
        socket->write(body.left(response.cutAfter));
        socket->flush();
        QTimer::singleShot(50, this, [socket] {
            if (socket)
                socket->disconnectFromHost();
        });
        return;
    }
    if (response.chunkSize > 0) {
        sendChunks(socket, body, response.chunkSize, response.chunkDelayMs);
        return;
    }
    socket->write(body);
    // Unlike abort(), this closes after the written bytes have gone out.
    socket->disconnectFromHost();
}

// Sends one piece per timer shot: 10 bytes in pieces of 4 go as 4, 4 and 2, and the close follows
// the last. chunkSize must be above zero, as sendResponse ensures, or the rest would not shrink.
void ScriptedServer::sendChunks(QPointer<QTcpSocket> socket, QByteArray rest, int chunkSize, int delayMs)
{
    QTimer::singleShot(delayMs, this, [this, socket, rest, chunkSize, delayMs] {
        if (!socket)
            return;
        socket->write(rest.left(chunkSize));
        socket->flush();
        const QByteArray remaining = rest.mid(chunkSize);
        if (remaining.isEmpty())
            socket->disconnectFromHost();
        else
            sendChunks(socket, remaining, chunkSize, delayMs);
    });
}

} // namespace lumora::test

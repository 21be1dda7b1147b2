#include "services/lan_http_listener.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {
// How long a refused connection may keep sending before it is closed.
constexpr int kDrainMs = 2000;

// What the guard has seen of the connection's current request.
struct Framing {
    enum class Phase { headers, body, refused };
    Phase phase = Phase::headers;
    QByteArray head; // header bytes of the current request, at most kMaxHeaderBytes
    qint64 bodyLeft = 0;
    qint64 drainLeft = -1; // refused: declared bytes still to drop; -1 when unknown
};

struct Refusal {
    int status = 0; // 0: the request may pass
    qint64 declaredBody = -1;
};

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

QByteArray refusalBody(int status)
{
    switch (status) {
    case 411:
        return QByteArrayLiteral("{\"error\":\"Se requiere Content-Length.\"}");
    case 413:
    case 431:
        return QByteArrayLiteral("{\"error\":\"Solicitud demasiado grande.\"}");
    default:
        return QByteArrayLiteral("{\"error\":\"Solicitud inválida.\"}");
    }
}

// Reads the framing headers of one request head (request line and header lines, CRLF CRLF).
Refusal checkHead(const QByteArray &head, qint64 &contentLength)
{
    contentLength = 0;
    bool haveLength = false;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            if (value.toLower() != "identity")
                return {411, -1};
        } else if (name == "content-length") {
            bool ok = !value.isEmpty() && value.size() <= 18;
            for (char c : value)
                ok = ok && c >= '0' && c <= '9';
            if (!ok)
                return {400, -1};
            const qint64 length = value.toLongLong();
            if (haveLength && length != contentLength)
                return {400, -1};
            haveLength = true;
            contentLength = length;
        }
    }
    if (contentLength > LanHttpListener::kMaxBodyBytes)
        return {413, contentLength};
    return {};
}

// Follows `data` (bytes not read before) through the framing; returns the refusal of the first
// request that breaks a limit. `unseenBody` gets how many bytes of its declared body are still to come.
Refusal follow(Framing &f, const QByteArray &data, qint64 &unseenBody)
{
    qsizetype pos = 0;
    while (pos < data.size()) {
        if (f.phase == Framing::Phase::body) {
            const qint64 take = qMin<qint64>(f.bodyLeft, data.size() - pos);
            f.bodyLeft -= take;
            pos += take;
            if (f.bodyLeft == 0)
                f.phase = Framing::Phase::headers;
            continue;
        }
        const qsizetype old = f.head.size();
        f.head.append(data.constData() + pos, data.size() - pos);
        const qsizetype idx = f.head.indexOf("\r\n\r\n", qMax<qsizetype>(0, old - 3));
        if (idx < 0) {
            if (f.head.size() > LanHttpListener::kMaxHeaderBytes)
                return {431, -1};
            return {};
        }
        const qsizetype end = idx + 4;
        if (end > LanHttpListener::kMaxHeaderBytes)
            return {431, -1};
        pos += end - old;
        qint64 length = 0;
        const Refusal refusal = checkHead(f.head.left(end), length);
        f.head.clear();
        if (refusal.status) {
            unseenBody = refusal.declaredBody < 0 ? -1 : qMax<qint64>(0, refusal.declaredBody - (data.size() - pos));
            return refusal;
        }
        if (length > 0) {
            f.phase = Framing::Phase::body;
            f.bodyLeft = length;
        }
    }
    return {};
}
} // namespace

LanHttpListener::LanHttpListener(QObject *httpServer, QList<QPair<QByteArray, QByteArray>> extraHeaders,
                                 QObject *parent)
    : QTcpServer(parent), _httpServer(httpServer), _extraHeaders(std::move(extraHeaders))
{
}

void LanHttpListener::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // Room for one request of the largest allowed size plus what a client pipelines behind it.
    socket->setReadBufferSize(2 * (kMaxBodyBytes + kMaxHeaderBytes));
    auto framing = std::make_shared<Framing>();
    QPointer<QObject> httpServer = _httpServer;
    const auto extraHeaders = _extraHeaders;
    connect(socket, &QTcpSocket::readyRead, socket, [socket, framing, httpServer, extraHeaders] {
        if (framing->phase == Framing::Phase::refused) {
            const qint64 dropped = socket->readAll().size();
            if (framing->drainLeft >= 0) {
                framing->drainLeft -= dropped;
                if (framing->drainLeft <= 0)
                    socket->disconnectFromHost();
            }
            return;
        }
        // The bytes QHttpServer has not read yet: exactly what arrived since the last signal.
        const QByteArray fresh = socket->peek(socket->bytesAvailable());
        qint64 unseenBody = -1;
        const Refusal refusal = follow(*framing, fresh, unseenBody);
        if (!refusal.status)
            return;

        // Take the connection away from QHttpServer before its slot sees these bytes.
        if (httpServer)
            QObject::disconnect(socket, &QTcpSocket::readyRead, httpServer, nullptr);
        if (socket->isTransactionStarted())
            socket->commitTransaction();
        socket->readAll();
        framing->phase = Framing::Phase::refused;
        framing->drainLeft = unseenBody;

        const QByteArray body = refusalBody(refusal.status);
        QByteArray reply =
            "HTTP/1.1 " + QByteArray::number(refusal.status) + ' ' + reasonPhrase(refusal.status) + "\r\n";
        reply += "Content-Type: application/json\r\n";
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        reply += "Connection: close\r\n";
        for (const auto &[name, value] : extraHeaders)
            reply += name + ": " + value + "\r\n";
        reply += "\r\n" + body;
        socket->write(reply);
        if (framing->drainLeft == 0)
            socket->disconnectFromHost();
        else
            QTimer::singleShot(kDrainMs, socket, [socket] { socket->disconnectFromHost(); });
    });
    addPendingConnection(socket);
}

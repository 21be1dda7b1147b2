#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

// Follows the framing of the HTTP/1.1 requests that arrive on one connection, byte by byte as
// they come, without keeping more than one request head: where each request's headers end, how
// long its body is (Content-Length, or chunked transfer coding followed chunk by chunk), and
// whether a request breaks a limit. The LAN server's listener runs every connection through one
// of these before QHttpServer reads it; it holds no socket, so it can be tested and fuzzed alone.
class LanHttpFraming {
public:
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    // A chunk-size line (size and extensions) longer than this is refused.
    static constexpr qint64 kMaxChunkLineBytes = 1024;

    enum class Phase {
        idle,    // between requests: no byte of the next one yet
        headers, // in a request's head
        body,    // in a body of a declared length
        chunks,  // in a chunked body (sizes, data, trailer)
        done,    // after a refused request: nothing more is followed
    };

    // What feeding bytes found. `status` 0: every request so far keeps to the limits; otherwise
    // the HTTP status that refuses the request which broke one (400, 411, 413 or 431).
    struct Result {
        int status = 0;
        // For a refusal of a declared length: how many bytes of that body have not arrived yet
        // (the connection drains them); -1 when unknown.
        qint64 unseenBody = -1;
        // Requests whose last byte arrived in this feed.
        int completed = 0;
        // Where in the fed bytes the head of the last request completed in this feed ended, when
        // that request had no body; -1 otherwise.
        qsizetype lastHeadEnd = -1;
    };

    // One HTTP/1.1 reply, head and body in one buffer so that it goes out in one write: the status
    // line, Content-Type, Content-Length (the body's), `headers` in order, "Connection: close"
    // when `close`, the empty line, then the body unless `withBody` is false (the reply to a
    // HEAD, which declares the length it leaves out).
    static QByteArray reply(int status, const QByteArray &contentType, const QByteArray &body,
                            const QList<QPair<QByteArray, QByteArray>> &headers, bool close, bool withBody = true);

    // Feeds the bytes that arrived since the last call.
    Result feed(const QByteArray &data);

    Phase phase() const { return _phase; }

private:
    enum class ChunkStep { size, data, dataEnd, trailer };

    Result endHead(qsizetype headEnd);
    int followChunks(const char *data, qsizetype size, qsizetype &pos);

    Phase _phase = Phase::idle;
    QByteArray _line; // the head of the current request, or the current chunk-size / trailer line
    qint64 _bodyLeft = 0;
    qint64 _chunkedTotal = 0;
    qint64 _trailerBytes = 0;
    ChunkStep _chunk = ChunkStep::size;
};

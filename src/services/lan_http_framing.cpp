/*
 * Frames HTTP/1.1 requests incrementally and builds single-buffer replies. feed moves through the
 * phases idle, headers, then body or chunks, then back to idle; done is a sink after a refusal.
 * The head collects in _line until headEnd finds its blank line. endHead then checks
 * Transfer-Encoding and Content-Length and picks the next phase. followChunks reuses _line for
 * size, data-end and trailer lines. All state lives in members, so a request may be split across
 * feed calls at any byte.
 */
#include "services/lan_http_framing.h"

#include <QList>

namespace {
// The comma-separated tokens of a header value, trimmed and in lower case.
QList<QByteArray> tokens(const QByteArray &value)
{
    QList<QByteArray> out;
    for (const QByteArray &t : value.split(',')) {
        // " Chunked " becomes "chunked"; empty pieces, as from "a,,b", are dropped.
        const QByteArray token = t.trimmed().toLower();
        if (!token.isEmpty())
            out.append(token);
    }
    return out;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Any status not listed above still gets a reason phrase: "Unknown".
    default: return "Unknown";
    }
}

// Where the head in `head` ends (just past its empty line), searching from `from`; -1 while it
// has not ended. Lines end in CRLF or, as lenient parsers accept, in a bare LF.
qsizetype headEnd(const QByteArray &head, qsizetype from)
{
    // Checks the byte or two after each LF. For "GET / HTTP/1.1\r\n\r\n", the LF at 15 is followed
    // by CR at 16 and LF at 17, so the result is 18.
    for (qsizetype i = head.indexOf('\n', from); i >= 0; i = head.indexOf('\n', i + 1)) {
        if (i + 1 < head.size() && head[i + 1] == '\n')
            return i + 2;
        if (i + 2 < head.size() && head[i + 1] == '\r' && head[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

// The value of a chunk-size line ("1a;ext=x"), or -1 when it is none.
qint64 chunkSize(QByteArray line)
{
    // Chunk extensions after ';' are ignored.
    const qsizetype semicolon = line.indexOf(';');
    if (semicolon >= 0)
        line.truncate(semicolon);
    line = line.trimmed();
    // Eight hex digits reach 4 GiB, far past any allowed body; more are refused, not wrapped.
    if (line.isEmpty() || line.size() > 8)
        return -1;
    qint64 value = 0;
    for (const char c : line) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        // For example, "1a" gives 1*16+10 = 26; the largest accepted value, "ffffffff", fits
        // easily in qint64.
        value = value * 16 + digit;
    }
    return value;
}

QByteArray withoutLineEnd(QByteArray line)
{
    // Removes only trailing CR and LF; a CR inside the line stays and later fails parsing.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}
} // namespace

QByteArray LanHttpFraming::reply(int status, const QByteArray &contentType, const QByteArray &body,
                                 const QList<QPair<QByteArray, QByteArray>> &headers, bool close, bool withBody)
{
    // Content-Length is the body's size even when withBody leaves the body out.
    const QByteArray length = QByteArray::number(body.size());
    // The fixed 64 bytes roughly cover the status line and header names; reserve is only a hint,
    // so a larger reply still grows the buffer.
    qsizetype size = 64 + contentType.size() + length.size() + (withBody ? body.size() : 0);
    for (const auto &[name, value] : headers)
        size += name.size() + value.size() + 4;
    QByteArray out;
    out.reserve(size);
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reasonPhrase(status);
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: ";
    out += length;
    out += "\r\n";
    for (const auto &[name, value] : headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (withBody)
        out += body;
    return out;
}

LanHttpFraming::Result LanHttpFraming::feed(const QByteArray &data)
{
    Result result;
    qsizetype pos = 0;
    auto refuse = [&](int status, qint64 unseen = -1) {
        // Setting done makes every later feed return an empty result at once, because the loop
        // condition fails.
        _phase = Phase::done;
        result.status = status;
        result.unseenBody = unseen;
        return result;
    };
    auto complete = [&] {
        _phase = Phase::idle;
        ++result.completed;
        // Reset for completions that end in a body or chunks; a head-only completion sets it again
        // just after.
        result.lastHeadEnd = -1;
    };
    while (pos < data.size() && _phase != Phase::done) {
        switch (_phase) {
        case Phase::idle:
            // Consumes no byte: it only starts a fresh head.
            _phase = Phase::headers;
            _line.clear();
            break;
        case Phase::headers: {
            // Blank lines before a request line are ignored, as HTTP allows; they count as the
            // start of the request, so a peer cannot hold the connection with them.
            if (_line.isEmpty() && (data[pos] == '\r' || data[pos] == '\n')) {
                ++pos;
                break;
            }
            const qsizetype old = _line.size();
            // Allows at most one byte past the limit so overflow can be detected. For example,
            // with 65530 bytes held, room is 7.
            const qsizetype room = kMaxHeaderBytes + 1 - old;
            _line.append(data.constData() + pos, qMin<qsizetype>(room, data.size() - pos));
            // The search restarts two bytes back because a blank line's "\n\r\n" may straddle two
            // feeds, with its LF already held.
            const qsizetype end = headEnd(_line, qMax<qsizetype>(0, old - 2));
            if (end < 0) {
                if (_line.size() > kMaxHeaderBytes)
                    return refuse(431);
                // Every byte went into _line; wait for more.
                pos = data.size();
                break;
            }
            // Bytes appended past the head's end are discarded by endHead, and pos only advances
            // to the head's end, so those bytes are read again as body or next request.
            pos += end - old;
            const Result head = endHead(end);
            if (head.status) {
                // Declared length minus the bytes already here after the head, floored at 0. For
                // example, length 2,000,000 with 500 bytes following gives 1,999,500.
                const qint64 unseen = head.unseenBody < 0 ? -1 : qMax<qint64>(0, head.unseenBody - (data.size() - pos));
                return refuse(head.status, unseen);
            }
            // Idle right after endHead means the request has no body, so it ends with its head.
            if (_phase == Phase::idle) {
                complete();
                result.lastHeadEnd = pos;
            }
            break;
        }
        case Phase::body: {
            // Body bytes are counted, not kept.
            const qint64 take = qMin<qint64>(_bodyLeft, data.size() - pos);
            _bodyLeft -= take;
            pos += take;
            if (_bodyLeft == 0)
                complete();
            break;
        }
        case Phase::chunks:
            // followChunks advances pos itself and returns a refusal status, or 0.
            if (const int status = followChunks(data.constData(), data.size(), pos))
                return refuse(status);
            if (_phase == Phase::idle)
                complete();
            break;
        case Phase::done: break;
        }
    }
    return result;
}

LanHttpFraming::Result LanHttpFraming::endHead(qsizetype end)
{
    // Read in place: the lines after the request line, each without its line end.
    const QByteArrayView head(_line.constData(), end);
    bool chunked = false;
    bool haveLength = false;
    qint64 contentLength = 0;
    // Starts after the first LF, which skips the request line; if there is no LF, from is 0 and
    // the loop does not run.
    for (qsizetype from = head.indexOf('\n') + 1; from > 0 && from < head.size();) {
        const qsizetype newline = head.indexOf('\n', from);
        const qsizetype next = newline < 0 ? head.size() : newline;
        QByteArrayView line = head.sliced(from, next - from);
        from = next + 1;
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // A folded line, or blanks before the colon: parsers disagree on these, so they could
        // hide a body from this count; refused.
        if (line[0] == ' ' || line[0] == '\t')
            return {400, -1, 0};
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with an empty name, are skipped.
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon);
        if (name.endsWith(' ') || name.endsWith('\t'))
            return {400, -1, 0};
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            // A single "chunked" is accepted, and "identity" is ignored. A repeated "chunked" or
            // any other coding, e.g. "gzip, chunked", gives 411.
            for (const QByteArray &coding : tokens(value.toByteArray())) {
                if (coding == "chunked" && !chunked)
                    chunked = true;
                else if (coding != "identity")
                    return {411, -1, 0};
            }
        } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            // Digits only, so signs and blanks are refused; 18 digits keep toLongLong well inside
            // qint64.
            bool ok = !value.isEmpty() && value.size() <= 18;
            for (char c : value)
                ok = ok && c >= '0' && c <= '9';
            if (!ok)
                return {400, -1, 0};
            const qint64 length = value.toLongLong();
            // Repeated Content-Length headers must agree.
            if (haveLength && length != contentLength)
                return {400, -1, 0};
            haveLength = true;
            contentLength = length;
        }
    }
    // Drops the head and any bytes appended past it.
    _line.clear();
    // Both a length and chunked coding: a body whose end two parsers could see in two places.
    if (chunked && haveLength)
        return {400, -1, 0};
    // The declared length goes back so the caller can drain it. A chunked total is checked later,
    // in followChunks.
    if (contentLength > kMaxBodyBytes)
        return {413, contentLength, 0};
    if (chunked) {
        _phase = Phase::chunks;
        // Chunk counters restart for each request.
        _chunk = ChunkStep::size;
        _chunkedTotal = 0;
        _trailerBytes = 0;
    } else if (contentLength > 0) {
        _phase = Phase::body;
        _bodyLeft = contentLength;
    } else {
        // Neither a length nor chunked coding: the request has no body.
        _phase = Phase::idle;
    }
    return {};
}

int LanHttpFraming::followChunks(const char *data, qsizetype size, qsizetype &pos)
{
    while (pos < size && _phase == Phase::chunks) {
        if (_chunk == ChunkStep::data) {
            const qint64 take = qMin<qint64>(_bodyLeft, size - pos);
            _bodyLeft -= take;
            pos += take;
            if (_bodyLeft == 0) {
                // A chunk's data must be followed by a bare line end.
                _chunk = ChunkStep::dataEnd;
                _line.clear();
            }
            continue;
        }
        // A line: a chunk size, the line end after a chunk's data, or a trailer line.
        const char *newline = static_cast<const char *>(memchr(data + pos, '\n', size - pos));
        // Takes up to and including the LF, or all that is left when no LF has arrived yet.
        const qsizetype take = newline ? newline - (data + pos) + 1 : size - pos;
        _line.append(data + pos, take);
        pos += take;
        // Trailer lines share the head's budget. After 1000 trailer bytes a line may hold
        // 65536-1000 = 64536 bytes, line end included. Size and data-end lines are capped at 1024.
        const qint64 lineLimit = _chunk == ChunkStep::trailer ? kMaxHeaderBytes - _trailerBytes : kMaxChunkLineBytes;
        if (_line.size() > lineLimit)
            return _chunk == ChunkStep::trailer ? 431 : 400;
        // A partial line stays in _line for the next feed.
        if (!newline)
            continue;
        const QByteArray line = withoutLineEnd(_line);
        _line.clear();
        switch (_chunk) {
        case ChunkStep::size: {
            const qint64 value = chunkSize(line);
            if (value < 0)
                return 400;
            if (value == 0) {
                // A zero-size chunk ends the data; trailer lines follow until an empty one.
                _chunk = ChunkStep::trailer;
                break;
            }
            _chunkedTotal += value;
            // Summed over all chunks: two chunks of 0x80000 reach exactly 1,048,576 and pass, but
            // one more byte gives 413.
            if (_chunkedTotal > kMaxBodyBytes)
                return 413;
            _bodyLeft = value;
            _chunk = ChunkStep::data;
            break;
        }
        case ChunkStep::dataEnd:
            // Anything but an empty line after a chunk's data is refused.
            if (!line.isEmpty())
                return 400;
            _chunk = ChunkStep::size;
            break;
        case ChunkStep::trailer:
            // The 2 counts the removed line end, even when it was a bare LF.
            _trailerBytes += line.size() + 2;
            if (line.isEmpty())
                _phase = Phase::idle;
            break;
        case ChunkStep::data: break;
        }
    }
    return 0;
}

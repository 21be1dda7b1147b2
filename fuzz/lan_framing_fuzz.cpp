// The LAN listener's request framing, two ways:
// - any bytes, fed in pieces cut where the input chooses: every piece must report what feeding
//   the same bytes one at a time reports for the bytes in it (the requests completed, the status
//   that refuses one and what of a refused body is still unseen), and the same phase after it;
// - requests written here (any method, path, headers and body; Content-Length or chunked in
//   chunks of any size, with extensions and trailers; CRLF or bare LF), one after another on one
//   connection and fed in pieces: none is refused, and each is reported complete in the piece
//   that holds its last byte.
#include "fuzz_text.h"
#include "services/lan_http_framing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Phase = LanHttpFraming::Phase;

// Piece lengths from the choices: single bytes, short runs and long ones, mixed.
std::vector<qsizetype> cuts(qsizetype total, FuzzText::Choices &choose)
{
    std::vector<qsizetype> pieces;
    for (qsizetype at = 0; at < total;) {
        qsizetype piece = 0;
        switch (choose.below(4)) {
        case 0: piece = 1; break;
        case 1: piece = 1 + qsizetype(choose.below(8)); break;
        case 2: piece = 1 + qsizetype(choose.below(300)); break;
        default: piece = 1 + qsizetype(choose.below(uint64_t(total))); break;
        }
        piece = qMin(piece, total - at);
        pieces.push_back(piece);
        at += piece;
    }
    return pieces;
}

[[noreturn]] void finding(const char *what, qsizetype at, qsizetype piece)
{
    std::fprintf(stderr, "framing: %s in the piece of %lld bytes at %lld\n", what, (long long)piece, (long long)at);
    abort();
}

// Feeds `bytes` one at a time, then in the chosen pieces, and compares piece by piece.
void anySplit(const QByteArray &bytes, FuzzText::Choices &choose)
{
    struct Byte {
        int completed = 0;
        int status = 0;
        qint64 unseen = -1;
        Phase phase = Phase::idle;
    };
    std::vector<Byte> one(size_t(bytes.size()));
    LanHttpFraming byByte;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const LanHttpFraming::Result r = byByte.feed(bytes.mid(i, 1));
        one[size_t(i)] = Byte{r.completed, r.status, r.unseenBody, byByte.phase()};
    }
    LanHttpFraming framing;
    qsizetype at = 0;
    for (const qsizetype piece : cuts(bytes.size(), choose)) {
        const LanHttpFraming::Result r = framing.feed(bytes.mid(at, piece));
        int completed = 0;
        int status = 0;
        qint64 unseen = -1;
        for (qsizetype i = at; i < at + piece; ++i) {
            const Byte &b = one[size_t(i)];
            completed += b.completed;
            if (b.status && !status) {
                status = b.status;
                // The bytes of the piece after the one that ended the head have arrived too.
                unseen = b.unseen < 0 ? -1 : qMax<qint64>(0, b.unseen - (at + piece - 1 - i));
            }
        }
        if (r.completed != completed)
            finding("another count of completed requests", at, piece);
        if (r.status != status)
            finding("another status", at, piece);
        if (status && r.unseenBody != unseen)
            finding("another count of unseen body bytes", at, piece);
        if (framing.phase() != one[size_t(at + piece - 1)].phase)
            finding("another phase", at, piece);
        at += piece;
    }
}

// A header value: visible ASCII with inner blanks, never starting or ending with one.
QByteArray headerValue(FuzzedDataProvider &in)
{
    QByteArray v = QByteArray::fromStdString(in.ConsumeRandomLengthString(40));
    for (char &c : v)
        c = char(0x21 + (static_cast<unsigned char>(c) % 94));
    if (v.size() > 2 && in.ConsumeBool())
        v[v.size() / 2] = ' ';
    return v.isEmpty() ? QByteArrayLiteral("x") : v;
}

QByteArray token(FuzzedDataProvider &in, const char *alphabet, int maxLength)
{
    const QByteArray letters(alphabet);
    QByteArray t;
    const int length = in.ConsumeIntegralInRange(1, maxLength);
    for (int i = 0; i < length; ++i)
        t += letters[in.ConsumeIntegralInRange<qsizetype>(0, letters.size() - 1)];
    return t;
}

QByteArray anyCase(FuzzedDataProvider &in, QByteArray name)
{
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return name.toLower();
    case 1: return name.toUpper();
    default: return name;
    }
}

// One request as a client of ours could send it; `body` its body bytes.
QByteArray request(FuzzedDataProvider &in)
{
    static const char *methods[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};
    const QByteArray eol = in.ConsumeIntegralInRange(0, 4) == 0 ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
    QByteArray out;
    for (int blank = in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegralInRange(1, 2) : 0; blank > 0; --blank)
        out += eol;
    out += methods[in.ConsumeIntegralInRange(0, 4)];
    out += " /" + token(in, "abcdefghijklmnopqrstuvwxyz0123456789/_-.?=&", 30) + " HTTP/1.1" + eol;
    out += "Host: 127.0.0.1" + eol;
    const int headers = in.ConsumeIntegralInRange(0, 6);
    for (int h = 0; h < headers; ++h)
        out += "X-" + token(in, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-", 12) + ":" +
               (in.ConsumeBool() ? " " : "") + headerValue(in) + eol;
    const QByteArray body = QByteArray::fromStdString(in.ConsumeRandomLengthString(3000));
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: // no length at all: no body
        return out + eol;
    case 1:
        out += anyCase(in, "Content-Length") + ": " + QByteArray::number(body.size()) + eol + eol;
        return out + body;
    default: break;
    }
    out += anyCase(in, "Transfer-Encoding") + ": " + (in.ConsumeBool() ? "chunked" : "identity, chunked") + eol + eol;
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype size = qMin<qsizetype>(body.size() - at, in.ConsumeIntegralInRange<qsizetype>(1, 700));
        QByteArray hex = QByteArray::number(size, 16);
        out += (in.ConsumeBool() ? hex.toUpper() : hex);
        if (in.ConsumeIntegralInRange(0, 3) == 0)
            out += ";ext=" + token(in, "abcdefghijklmnopqrstuvwxyz0123456789", 8);
        out += eol + body.mid(at, size) + eol;
        at += size;
    }
    out += "0" + eol;
    const int trailers = in.ConsumeIntegralInRange(0, 4) == 0 ? in.ConsumeIntegralInRange(1, 2) : 0;
    for (int t = 0; t < trailers; ++t)
        out += "X-Trailer-" + token(in, "abcdefghijklmnopqrstuvwxyz", 6) + ": " + headerValue(in) + eol;
    return out + eol;
}

void writtenRequests(FuzzedDataProvider &in, FuzzText::Choices &choose)
{
    QByteArray bytes;
    std::vector<qsizetype> ends; // one past the last byte of each request
    const int count = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < count; ++i) {
        bytes += request(in);
        ends.push_back(bytes.size());
    }
    LanHttpFraming framing;
    qsizetype at = 0;
    size_t next = 0;
    for (const qsizetype piece : cuts(bytes.size(), choose)) {
        const LanHttpFraming::Result r = framing.feed(bytes.mid(at, piece));
        int completed = 0;
        while (next < ends.size() && ends[next] <= at + piece) {
            ++completed;
            ++next;
        }
        if (r.status)
            finding("a written request refused", at, piece);
        if (r.completed != completed)
            finding("written requests not completed where they end", at, piece);
        at += piece;
    }
    if (framing.phase() != Phase::idle)
        finding("not idle after the last written request", at, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool written = in.ConsumeBool();
    FuzzText::Choices choose{in.ConsumeIntegral<uint64_t>()};
    if (written) {
        writtenRequests(in, choose);
    } else {
        const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
        anySplit(QByteArray(reinterpret_cast<const char *>(rest.data()), qsizetype(rest.size())), choose);
    }
    return 0;
}

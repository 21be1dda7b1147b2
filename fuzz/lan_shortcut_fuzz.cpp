// The LAN server's shortcut for the barcode lookup, over any bytes, two ways:
// - a request it reads, the listener's framing (LanHttpFraming) reads the same way: one whole
//   request, no body, ending where the bytes end, nothing refused;
// - it reads exactly the requests whose head keeps the grammar it promises, and reads them as that
//   grammar does. The grammar is written again here from the shortcut's contract, with tables of
//   its own, so that a fault in one of the shortcut's helpers is not repeated by the check.
#include "services/lan_http_framing.h"
#include "services/lan_http_shortcut.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using Lookup = LanHttpShortcut::Lookup;
using Table = std::array<bool, 256>;

Table table(std::string_view members)
{
    Table t{};
    for (const char c : members)
        t[static_cast<unsigned char>(c)] = true;
    return t;
}

bool in(const Table &t, char c) { return t[static_cast<unsigned char>(c)]; }

// RFC 9110's token characters, written out.
const Table kToken = table("!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
// RFC 3986's unreserved characters, "=" and "&".
const Table kQuery = table("-._~=&0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
// Visible ASCII (0x21 to 0x7e) and the two blanks.
const Table kValue = [] {
    Table t = table(" \t");
    for (int c = 0x21; c <= 0x7e; ++c)
        t[size_t(c)] = true;
    return t;
}();
const Table kBlank = table(" \t");

QByteArray lower(QByteArray text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

QByteArray withoutBlanks(QByteArray text)
{
    while (!text.isEmpty() && in(kBlank, text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && in(kBlank, text.back()))
        text.chop(1);
    return text;
}

// The lookup the grammar reads in `b`, or none where `b` leaves it.
std::optional<Lookup> grammar(const QByteArray &b)
{
    if (b.size() > LanHttpFraming::kMaxHeaderBytes)
        return std::nullopt;
    Lookup read;
    qsizetype at = 0;
    if (b.startsWith("GET /api/productos?")) {
        at = 19;
    } else if (b.startsWith("HEAD /api/productos?")) {
        read.head = true;
        at = 20;
    } else {
        return std::nullopt;
    }
    qsizetype queryEnd = at;
    while (queryEnd < b.size() && in(kQuery, b[queryEnd]))
        ++queryEnd;
    read.query = b.mid(at, queryEnd - at);
    if (b.mid(queryEnd, 11) != " HTTP/1.1\r\n")
        return std::nullopt;
    at = queryEnd + 11;
    int keys = 0;
    int connections = 0;
    for (;;) {
        // A line: bytes without CR or LF, then CRLF.
        qsizetype end = at;
        while (end < b.size() && b[end] != '\r' && b[end] != '\n')
            ++end;
        if (b.mid(end, 2) != "\r\n")
            return std::nullopt;
        const QByteArray line = b.mid(at, end - at);
        at = end + 2;
        if (line.isEmpty()) {
            if (at != b.size())
                return std::nullopt;
            return read;
        }
        qsizetype colon = 0;
        while (colon < line.size() && in(kToken, line[colon]))
            ++colon;
        if (colon == 0 || colon == line.size() || line[colon] != ':')
            return std::nullopt;
        const QByteArray name = line.left(colon);
        QByteArray value = line.mid(colon + 1);
        for (const char c : value)
            if (!in(kValue, c))
                return std::nullopt;
        // Blanks after the colon are no part of the value; blanks after the value are refused.
        if (!value.isEmpty() && in(kBlank, value.back()) && !withoutBlanks(value).isEmpty())
            return std::nullopt;
        value = withoutBlanks(value);
        const QByteArray key = lower(name);
        if (key == "upgrade" || key == "content-length" || key == "transfer-encoding")
            return std::nullopt;
        if ((key == "x-lan-key" && ++keys > 1) || (key == "connection" && ++connections > 1))
            return std::nullopt;
        if (key == "connection")
            for (const QByteArray &option : value.split(','))
                read.closeConnection = read.closeConnection || lower(withoutBlanks(option)) == "close";
        read.headers.append({name, value});
    }
}

[[noreturn]] void finding(const char *what)
{
    std::fprintf(stderr, "shortcut: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Lookup> read = LanHttpShortcut::barcodeLookup(bytes);
    if (read) {
        LanHttpFraming framing;
        const LanHttpFraming::Result framed = framing.feed(bytes);
        if (framed.status != 0)
            finding("a lookup read that the framing refuses");
        if (framed.completed != 1 || framed.lastHeadEnd != bytes.size() ||
            framing.phase() != LanHttpFraming::Phase::idle)
            finding("a lookup read that the framing does not read as one whole request without a body");
    }
    const std::optional<Lookup> expected = grammar(bytes);
    if (read.has_value() != expected.has_value())
        finding(read ? "a lookup read outside the grammar" : "a lookup of the grammar left unread");
    if (read && *read != *expected)
        finding("a lookup read otherwise than the grammar reads it");
    return 0;
}

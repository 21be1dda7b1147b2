/*
 * Reads a by-barcode lookup straight from a request's raw bytes, accepting only one strict form
 * and returning nullopt for every other. barcodeLookup walks the request line, then each header
 * line in order, and stops at the empty line, which must be the last bytes given. The character
 * tests decide which bytes each part may hold, and asksToClose then looks through the collected
 * headers for a Connection option "close".
 */
#include "services/lan_http_shortcut.h"

#include "services/lan_http_framing.h"

#include <string_view>
#include <utility>

namespace {
// Where a header name is made of token characters (RFC 9110), the only ones HTTP allows there.
// Not strchr: it finds NUL too, as the end of its string.
bool isTokenChar(char c)
{
    // The view's size stops before the literal's terminator, so find never matches '\0'.
    static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kMarks.find(c) != std::string_view::npos;
}

// A query character that needs no decoding: unreserved (RFC 3986), "=" or "&".
bool isPlainQueryChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '=' || c == '&';
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
} // namespace

std::optional<LanHttpShortcut::Lookup> LanHttpShortcut::barcodeLookup(QByteArrayView all)
{
    // The target includes the "?", so "/api/productos" with no query, or "/api/productos/all",
    // fails this match.
    static constexpr QByteArrayView kTarget = "/api/productos?";
    static constexpr QByteArrayView kVersion = " HTTP/1.1\r\n";
    // A head longer than the framing's bound is never read here, so a true return only ever covers
    // bytes the framing also accepted.
    if (all.size() > LanHttpFraming::kMaxHeaderBytes)
        return std::nullopt;
    Lookup lookup;
    qsizetype pos;
    if (all.startsWith("GET ")) {
        pos = 4;
    } else if (all.startsWith("HEAD ")) {
        lookup.head = true;
        pos = 5;
    } else {
        return std::nullopt;
    }
    if (!all.sliced(pos).startsWith(kTarget))
        return std::nullopt;
    const qsizetype queryStart = pos + kTarget.size();
    // Example: "GET /api/productos?codigo=123 HTTP/1.1\r\n" gives pos 4, queryStart 19 and lineEnd
    // 29, so the query is "codigo=123". Any space or CR inside the query sits between queryStart
    // and lineEnd and fails the test below.
    const qsizetype lineEnd = all.indexOf(kVersion, queryStart);
    if (lineEnd < 0)
        return std::nullopt;
    for (qsizetype i = queryStart; i < lineEnd; ++i)
        if (!isPlainQueryChar(all[i]))
            return std::nullopt;
    lookup.query = all.sliced(queryStart, lineEnd - queryStart).toByteArray();
    bool key = false;
    bool connection = false;
    // Each pass reads one header line, with pos at its first byte.
    for (pos = lineEnd + kVersion.size();;) {
        const qsizetype end = all.indexOf("\r\n", pos);
        if (end < 0)
            return std::nullopt;
        // An empty line ends the head, and it must end the bytes too: anything after it, such as a
        // body or a pipelined request, rejects.
        if (end == pos) {
            if (end + 2 != all.size())
                return std::nullopt;
            break;
        }
        // A colon at pos (an empty name), a missing colon (-1) or a colon found on a later line
        // all reject.
        const qsizetype colon = all.indexOf(':', pos);
        if (colon <= pos || colon > end)
            return std::nullopt;
        for (qsizetype i = pos; i < colon; ++i)
            if (!isTokenChar(all[i]))
                return std::nullopt;
        qsizetype from = colon + 1;
        while (from < end && isBlank(all[from]))
            ++from;
        // Leading blanks were skipped; a trailing blank before CRLF rejects, so the stored value
        // has blanks only inside it.
        if (from < end && isBlank(all[end - 1]))
            return std::nullopt;
        for (qsizetype i = from; i < end; ++i)
            if ((all[i] < 0x20 || all[i] > 0x7e) && all[i] != '\t')
                return std::nullopt;
        const QByteArrayView name = all.sliced(pos, colon - pos);
        for (const char *refused : {"Upgrade", "Content-Length", "Transfer-Encoding"})
            if (name.compare(refused, Qt::CaseInsensitive) == 0)
                return std::nullopt;
        // once points at the flag of a header allowed only once; std::exchange returns the old
        // flag, so the second X-LAN-Key or Connection, in any case, rejects.
        bool *once = name.compare("X-LAN-Key", Qt::CaseInsensitive) == 0    ? &key
                     : name.compare("Connection", Qt::CaseInsensitive) == 0 ? &connection
                                                                            : nullptr;
        if (once && std::exchange(*once, true))
            return std::nullopt;
        // The name keeps its case as sent; lookups compare it without case.
        lookup.headers.append({name.toByteArray(), all.sliced(from, end - from).toByteArray()});
        pos = end + 2;
    }
    lookup.closeConnection = asksToClose(lookup.headers);
    return lookup;
}

// Every Connection header counts, and each is split on commas and trimmed, so "keep-alive, Close"
// yields true.
bool LanHttpShortcut::asksToClose(const Headers &headers)
{
    for (const auto &[name, value] : headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &option : value.split(','))
            if (option.trimmed().compare("close", Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

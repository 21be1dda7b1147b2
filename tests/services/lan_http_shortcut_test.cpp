/*
 * Checks LanHttpShortcut::barcodeLookup, which reads a whole raw request and returns a Lookup only
 * for a strict plain form of GET or HEAD on /api/productos with a query. Anything else gives
 * nullopt. A Lookup compares four values in order: whether the method is HEAD, the raw query text,
 * the headers as name and value pairs in arrival order, and whether a Connection header asks to
 * close. The first test lists the forms that must be read, up to a head of exactly
 * LanHttpFraming::kMaxHeaderBytes. The second lists forms left to QHttpServer, among them every
 * byte or layout two parsers could read differently.
 */
#include "services/lan_http_shortcut.h"

#include "services/lan_http_framing.h"

#include <gtest/gtest.h>

namespace {

using Lookup = LanHttpShortcut::Lookup;

// A request's bytes, NULs and all.
template <size_t N> QByteArray bytes(const char (&text)[N]) { return QByteArray(text, qsizetype(N - 1)); }

TEST(LanHttpShortcut, ReadsThePlainFormsOfTheLookup)
{
    // Each case gives the bytes and the Lookup expected from them; the headers keep the case and
    // order they were sent in.
    const struct {
        const char *name;
        QByteArray request;
        Lookup read;
    } cases[] = {
        {"get",
         "GET /api/productos?codigo=7591 HTTP/1.1\r\nHost: x\r\nX-LAN-Key: k\r\n\r\n",
         {false, "codigo=7591", {{"Host", "x"}, {"X-LAN-Key", "k"}}, false}},
        {"head, no header", "HEAD /api/productos?codigo=7591 HTTP/1.1\r\n\r\n", {true, "codigo=7591", {}, false}},
        {"empty query", "GET /api/productos? HTTP/1.1\r\n\r\n", {false, "", {}, false}},
        {"every plain query character",
         "GET /api/productos?a-b.c_d~e=F9&g= HTTP/1.1\r\n\r\n",
         {false, "a-b.c_d~e=F9&g=", {}, false}},
        {"blanks around a value are not part of it, inner ones are",
         "GET /api/productos?codigo=1 HTTP/1.1\r\nX-A: \t a b\tc\r\nX-B:v\r\nX-C:\r\n\r\n",
         {false, "codigo=1", {{"X-A", "a b\tc"}, {"X-B", "v"}, {"X-C", ""}}, false}},
        {"every token character in a name",
         "GET /api/productos?codigo=1 HTTP/1.1\r\n!#$%&'*+-.^_`|~aZ09: v\r\n\r\n",
         {false, "codigo=1", {{"!#$%&'*+-.^_`|~aZ09", "v"}}, false}},
        {"asks to close, the key in lower case",
         "GET /api/productos?codigo=1 HTTP/1.1\r\nconnection: keep-alive, CLOSE\r\nx-lan-key: k\r\n\r\n",
         {false, "codigo=1", {{"connection", "keep-alive, CLOSE"}, {"x-lan-key", "k"}}, true}},
        {"keeps the connection",
         "GET /api/productos?codigo=1 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n",
         {false, "codigo=1", {{"Connection", "keep-alive"}}, false}},
        {"a value with a colon",
         "GET /api/productos?codigo=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n",
         {false, "codigo=1", {{"Host", "127.0.0.1:8080"}}, false}},
    };
    // Traced from the cases: the query is the text between '?' and the blank before HTTP/1.1,
    // taken undecoded. Blanks and tabs after a header's colon are dropped, while inner ones stay,
    // as in a b then tab then c. Close is detected in any letter case, even as the second token of
    // a list such as keep-alive, CLOSE, and under a lower-case connection name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanHttpShortcut::barcodeLookup(c.request), c.read);
    }

    // The longest head the framing takes.
    const QByteArray start = "GET /api/productos?codigo=1 HTTP/1.1\r\nX-Pad: ";
    // The pad is sized so the whole head reaches exactly kMaxHeaderBytes: start plus pad comes to
    // kMaxHeaderBytes minus 4, and the closing CR LF CR LF adds the last four bytes.
    const QByteArray pad(LanHttpFraming::kMaxHeaderBytes - start.size() - 4, 'x');
    EXPECT_EQ(LanHttpShortcut::barcodeLookup(start + pad + "\r\n\r\n"),
              (Lookup{false, "codigo=1", {{"X-Pad", pad}}, false}));
}

// Every other request, and every form of the lookup that two parsers might read apart, is left to
// QHttpServer.
TEST(LanHttpShortcut, LeavesEveryOtherFormToQHttpServer)
{
    // The cases cover the request line (method, path, target form, query bytes, version), stray CR
    // or LF, header syntax and bytes, repeated or connection-changing headers, body framing and
    // head size.
    const struct {
        const char *name;
        QByteArray request;
    } cases[] = {
        {"nothing", ""},
        {"another method", "POST /api/productos?codigo=1 HTTP/1.1\r\n\r\n"},
        {"a method in lower case", "get /api/productos?codigo=1 HTTP/1.1\r\n\r\n"},
        {"another path", "GET /api/productos/all HTTP/1.1\r\n\r\n"},
        {"no query", "GET /api/productos HTTP/1.1\r\n\r\n"},
        {"a longer path", "GET /api/productosx?codigo=1 HTTP/1.1\r\n\r\n"},
        {"an absolute target", "GET http://x/api/productos?codigo=1 HTTP/1.1\r\n\r\n"},
        {"two spaces after the method", "GET  /api/productos?codigo=1 HTTP/1.1\r\n\r\n"},
        {"a percent-encoded query", "GET /api/productos?codigo=%37 HTTP/1.1\r\n\r\n"},
        {"a plus in the query", "GET /api/productos?codigo=7+1 HTTP/1.1\r\n\r\n"},
        {"a fragment", "GET /api/productos?codigo=1#x HTTP/1.1\r\n\r\n"},
        {"a space in the query", "GET /api/productos?codigo=1 2 HTTP/1.1\r\n\r\n"},
        {"HTTP/1.0", "GET /api/productos?codigo=1 HTTP/1.0\r\n\r\n"},
        {"no version", "GET /api/productos?codigo=1\r\n\r\n"},
        {"a bare LF after the request line", "GET /api/productos?codigo=1 HTTP/1.1\n\r\n"},
        {"a bare LF after a header", "GET /api/productos?codigo=1 HTTP/1.1\r\nHost: x\n\r\n"},
        {"a bare LF in a value", "GET /api/productos?codigo=1 HTTP/1.1\r\nHost: x\ny\r\n\r\n"},
        {"a bare CR in a value", "GET /api/productos?codigo=1 HTTP/1.1\r\nHost: x\ry\r\n\r\n"},
        {"a bare LF ends the head", "GET /api/productos?codigo=1 HTTP/1.1\r\nHost: x\r\n\n"},
        {"the head unfinished", "GET /api/productos?codigo=1 HTTP/1.1\r\nHost: x\r\n"},
        {"bytes after the head", "GET /api/productos?codigo=1 HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n"},
        {"a blank line before the request", "\r\nGET /api/productos?codigo=1 HTTP/1.1\r\n\r\n"},
        {"no colon", "GET /api/productos?codigo=1 HTTP/1.1\r\nHost x\r\n\r\n"},
        {"an empty name", "GET /api/productos?codigo=1 HTTP/1.1\r\n: x\r\n\r\n"},
        {"a blank before the colon", "GET /api/productos?codigo=1 HTTP/1.1\r\nHost : x\r\n\r\n"},
        {"a folded line", "GET /api/productos?codigo=1 HTTP/1.1\r\nHost: x\r\n y\r\n\r\n"},
        {"a NUL in a name", bytes("GET /api/productos?codigo=1 HTTP/1.1\r\nHos\0: x\r\nX-LAN-Key: k\r\n\r\n")},
        {"a NUL in a value", bytes("GET /api/productos?codigo=1 HTTP/1.1\r\nX-LAN-Key: k\0\r\n\r\n")},
        {"a NUL in the query", bytes("GET /api/productos?codigo=1\0 HTTP/1.1\r\n\r\n")},
        {"a separator in a name", "GET /api/productos?codigo=1 HTTP/1.1\r\nX(a): x\r\n\r\n"},
        {"a byte above ASCII in a name", "GET /api/productos?codigo=1 HTTP/1.1\r\nX\xc3\xb1: x\r\n\r\n"},
        {"a byte above ASCII in a value", "GET /api/productos?codigo=1 HTTP/1.1\r\nX: \xc3\xb1\r\n\r\n"},
        {"DEL in a value", "GET /api/productos?codigo=1 HTTP/1.1\r\nX: a\x7f\r\n\r\n"},
        {"a control character in a value", "GET /api/productos?codigo=1 HTTP/1.1\r\nX: a\x01\r\n\r\n"},
        {"a blank after the value", "GET /api/productos?codigo=1 HTTP/1.1\r\nX-LAN-Key: k \r\n\r\n"},
        {"a tab after the value", "GET /api/productos?codigo=1 HTTP/1.1\r\nX-LAN-Key: k\t\r\n\r\n"},
        {"two keys", "GET /api/productos?codigo=1 HTTP/1.1\r\nX-LAN-Key: k\r\nx-lan-key: k\r\n\r\n"},
        {"two Connection headers",
         "GET /api/productos?codigo=1 HTTP/1.1\r\nConnection: keep-alive\r\nCONNECTION: close\r\n\r\n"},
        {"an upgrade", "GET /api/productos?codigo=1 HTTP/1.1\r\nupgrade: websocket\r\n\r\n"},
        // A body the framing would wait for, or one of no length: QHttpServer's to read.
        {"a length", "GET /api/productos?codigo=1 HTTP/1.1\r\nContent-Length: 1\r\nX-LAN-Key: k\r\n\r\n"},
        {"a length of 0", "GET /api/productos?codigo=1 HTTP/1.1\r\ncontent-length: 0\r\n\r\n"},
        {"chunked", "GET /api/productos?codigo=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {"a transfer coding", "GET /api/productos?codigo=1 HTTP/1.1\r\nTRANSFER-ENCODING: identity\r\n\r\n"},
        {"a head past the framing's bound", "GET /api/productos?codigo=1 HTTP/1.1\r\nX-Pad: " +
                                                QByteArray(LanHttpFraming::kMaxHeaderBytes, 'x') + "\r\n\r\n"},
    };
    // Every case must give nullopt, so the server hands the bytes to QHttpServer. Even a
    // Content-Length of 0 or an identity transfer coding counts, and so does a head of
    // kMaxHeaderBytes of pad alone, which passes the bound the first test reaches exactly.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanHttpShortcut::barcodeLookup(c.request), std::nullopt);
    }
}

} // namespace

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>

// The LAN server's shortcut for its most frequent request, the by-barcode lookup: read straight
// from the request's bytes, ahead of QHttpServer's parsing and routing. It holds no socket, so it
// can be tested and fuzzed alone; LanHttpListener offers it each request that arrives alone on its
// connection with no body.
//
// It reads only the forms in which no two HTTP parsers can read the request apart, and leaves
// every other one to QHttpServer, which then reads it as always:
// - the request line is exactly "GET" or "HEAD", one space, "/api/productos?" and a query of
//   unreserved characters, "=" and "&" (nothing to decode), one space and "HTTP/1.1";
// - every line ends in CRLF, and the head ends with the bytes: an empty line, nothing after it,
//   within the framing's bound (LanHttpFraming::kMaxHeaderBytes);
// - each header is a name of token characters, a colon, and a value of visible ASCII with blanks
//   (space, tab) only inside it (the blanks after the colon are not part of it);
// - no Upgrade, no Content-Length and no Transfer-Encoding (a body, even an empty one, is
//   QHttpServer's to read), and at most one X-LAN-Key and one Connection (names compared
//   without case).
// So whatever it reads, the listener's framing reads as one whole request without a body.
class LanHttpShortcut final {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // A lookup as read from its bytes.
    struct Lookup {
        bool head = false;            // HEAD: answered as the GET, without the body
        QByteArray query;             // what follows "?" in the request line, as it stands there
        Headers headers;              // in order, as named, each value without the blanks around it
        bool closeConnection = false; // see asksToClose
        bool operator==(const Lookup &) const = default;
    };

    // The lookup `request` holds, or none when it is anything else or any other form of one.
    static std::optional<Lookup> barcodeLookup(QByteArrayView request);

    // Whether a Connection header among `headers` holds the option "close" (without case): the
    // connection closes after the reply.
    static bool asksToClose(const Headers &headers);
};

// The LAN listener's request framing on any bytes, fed in pieces: the first byte picks where the
// input is cut, so a request split across reads is followed as the same request whole.
#include "services/lan_http_framing.h"

#include <cstdint>
#include <cstdlib>

namespace {
struct Outcome {
    int status = 0;
    int completed = 0;
    LanHttpFraming::Phase phase = LanHttpFraming::Phase::idle;
    bool operator==(const Outcome &) const = default;
};

Outcome feedInPieces(const QByteArray &bytes, qsizetype piece)
{
    LanHttpFraming framing;
    Outcome out;
    for (qsizetype pos = 0; pos < bytes.size() && !out.status; pos += piece) {
        const LanHttpFraming::Result r = framing.feed(bytes.mid(pos, piece));
        out.completed += r.completed;
        out.status = r.status;
    }
    out.phase = framing.phase();
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Outcome whole = feedInPieces(bytes, bytes.size() + 1);
    const Outcome split = feedInPieces(bytes, piece);
    // How the bytes arrive must not change what the framing decides.
    if (!(whole == split))
        abort();
    return 0;
}

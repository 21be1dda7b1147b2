/*
 * Writes each log line to stderr unless a Capture is alive, in which case the innermost one
 * records it; captures form a stack through each one's saved previous pointer.
 */
#include "core/log.h"

#include <cstdio>

namespace Log {
namespace {
Capture *g_capture = nullptr;
}

void line(const QString &text)
{
    if (g_capture) {
        g_capture->record(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

// Captures must end in reverse order of creation, since each destructor restores the pointer saved
// at its construction.
Capture::Capture() : _previous(g_capture) { g_capture = this; }
Capture::~Capture() { g_capture = _previous; }

bool Capture::contains(const QString &text) const
{
    for (const QString &l : _lines)
        if (l.contains(text))
            return true;
    return false;
}

QString sanitized(const QString &text, int maxChars)
{
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), maxChars));
    for (QChar c : text) {
        // The ellipsis is added only when characters remain past maxChars, so the result can be
        // maxChars plus one long.
        if (out.size() >= maxChars) {
            out += QStringLiteral("…");
            break;
        }
        out += (c.category() == QChar::Other_Control) ? QChar(u' ') : c;
    }
    return out;
}
} // namespace Log

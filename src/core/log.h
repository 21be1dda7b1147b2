#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The debug log: one line per event, to stderr. Never pass a token or secret.
namespace Log {
void line(const QString &text);

// Test helper: collects every line written while it lives (nests; the innermost collects).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    const QStringList &lines() const { return _lines; }
    bool contains(const QString &text) const;
    void record(const QString &text) { _lines.append(text); }

private:
    QStringList _lines;
    Capture *_previous;
};

// Drops control characters and cuts a text to at most `maxChars`, for peer-supplied text.
QString sanitized(const QString &text, int maxChars = 300);
} // namespace Log

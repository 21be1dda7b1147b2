#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string>

// The UTF-16 of `utf8`, valid UTF-8; a leading byte-order mark is content and stays (fromUtf8
// would drop it).
QString textOfUtf8(QByteArrayView utf8);

// A sale's lines as JSON text (`Venta::itemsJson`), kept as the UTF-8 bytes the store holds, so a
// read of many sales copies each one's bytes and converts nothing. It always holds valid UTF-8:
// the readers of the lines (models/sale_line.h) and the record's JSON form take the bytes as they
// are, and only a caller that shows or edits the text converts it (toString).
class ItemsJson {
public:
    ItemsJson() = default;
    // The text as the store writes it: its UTF-8, a lone surrogate written as "?".
    ItemsJson(const QString &text) : _utf8(text.toUtf8()) {} // NOLINT: a text stands for its lines
    // A copy of `utf8`; the caller has checked that it is valid UTF-8.
    static ItemsJson fromValidUtf8(QByteArrayView utf8)
    {
        ItemsJson json;
        json._utf8 = utf8.toByteArray();
        return json;
    }

    QByteArrayView utf8() const { return _utf8; }
    bool isEmpty() const { return _utf8.isEmpty(); }
    // The text in UTF-16; a leading byte-order mark is content and stays.
    QString toString() const { return textOfUtf8(_utf8); }

    bool operator==(const ItemsJson &other) const { return _utf8 == other._utf8; }

private:
    QByteArray _utf8;
};

// Into JSON as the string it holds, byte for byte.
template <typename BasicJson> void to_json(BasicJson &j, const ItemsJson &json)
{
    j = std::string(json.utf8().data(), size_t(json.utf8().size()));
}

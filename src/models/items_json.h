#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <string>

// The UTF-16 of `utf8`, valid UTF-8; a leading byte-order mark is content and stays (fromUtf8
// would drop it).
QString textOfUtf8(QByteArrayView utf8);

// A sale's lines as JSON text (`Venta::itemsJson`), kept as the UTF-8 bytes the store holds, so a
// read of many sales copies each one's bytes and converts nothing. It always holds valid UTF-8:
// the readers of the lines (models/sale_line.h) and the record's JSON form take the bytes as they
// are, and only a caller that shows or edits the text converts it (toString). A value is
// immutable; copies share its bytes.
class ItemsJson {
public:
    ItemsJson() = default;
    // The text as the store writes it: its UTF-8, a lone surrogate written as "?".
    ItemsJson(const QString &text) : ItemsJson(fromValidUtf8(text.toUtf8())) {} // NOLINT: a text stands for its lines
    // A copy of `utf8`; the caller has checked that it is valid UTF-8.
    static ItemsJson fromValidUtf8(QByteArrayView utf8);

    QByteArrayView utf8() const { return QByteArrayView(_data.get(), _size); }
    bool isEmpty() const { return _size == 0; }
    // The text in UTF-16; a leading byte-order mark is content and stays.
    QString toString() const { return textOfUtf8(utf8()); }

    bool operator==(const ItemsJson &other) const { return utf8() == other.utf8(); }

private:
    ItemsJson(std::shared_ptr<const char> data, qsizetype size) : _data(std::move(data)), _size(size) {}
    std::shared_ptr<const char> _data; // the bytes and their owners' count, in one allocation
    qsizetype _size = 0;
};

// Into JSON as the string it holds, byte for byte.
template <typename BasicJson> void to_json(BasicJson &j, const ItemsJson &json)
{
    j = std::string(json.utf8().data(), size_t(json.utf8().size()));
}

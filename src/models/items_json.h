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
// immutable; copies share its bytes. The lines of many sales read together may share one block
// (ItemsJsonBlocks), which lives as long as any of them.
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
    friend class ItemsJsonBlocks;
    ItemsJson(std::shared_ptr<const char> data, qsizetype size) : _data(std::move(data)), _size(size) {}
    std::shared_ptr<const char> _data; // into a block of its own or shared with other sales' lines
    qsizetype _size = 0;
};

// Makes the lines of the sales of one read, one after another: the first thousand each in an
// allocation of its own (a short read, such as a day's sales, allocates and frees as it always
// has), the rest of a long read in shared blocks, one allocation for the lines of many sales. A
// block holds at most 64 KiB of other sales' lines (more only for one longer text), so a sale
// kept alone keeps little beside its own.
class ItemsJsonBlocks {
public:
    // A copy of `utf8`, which the caller has checked is valid UTF-8.
    ItemsJson add(QByteArrayView utf8);

private:
    std::shared_ptr<char[]> _block;
    qsizetype _used = 0;
    qsizetype _capacity = 0;
    int _alone = 0; // the texts given an allocation of their own so far
};

// Into JSON as the string it holds, byte for byte.
template <typename BasicJson> void to_json(BasicJson &j, const ItemsJson &json)
{
    j = std::string(json.utf8().data(), size_t(json.utf8().size()));
}

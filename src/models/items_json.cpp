#include "models/items_json.h"

#include <algorithm>
#include <cstring>

QString textOfUtf8(QByteArrayView utf8)
{
    if (utf8.startsWith("\xEF\xBB\xBF"))
        return QChar(0xFEFF) + QString::fromUtf8(utf8.sliced(3));
    return QString::fromUtf8(utf8);
}

ItemsJson ItemsJson::fromValidUtf8(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return {};
    std::shared_ptr<char[]> block = std::make_shared_for_overwrite<char[]>(size_t(utf8.size()));
    std::memcpy(block.get(), utf8.data(), size_t(utf8.size()));
    return ItemsJson(std::shared_ptr<const char>(block, block.get()), utf8.size());
}

ItemsJson ItemsJsonBlocks::add(QByteArrayView utf8)
{
    // Measured on a store of 200,000 sales: blocks made the reads of a day's 500 sales slower
    // (glibc handed their freed memory back to the system after each read) and the read of every
    // sale faster.
    constexpr int kAlone = 1000;
    if (_alone < kAlone) {
        ++_alone;
        return ItemsJson::fromValidUtf8(utf8);
    }
    if (utf8.isEmpty())
        return {};
    if (_capacity - _used < utf8.size()) {
        // The first block just fits, each next one is twice the last up to the most: a read of
        // one sale takes what it needs, one of many takes few allocations.
        constexpr qsizetype kMost = 64 * 1024;
        _capacity = _block ? std::max(utf8.size(), std::min(2 * _capacity, kMost)) : utf8.size();
        _block = std::make_shared_for_overwrite<char[]>(size_t(_capacity));
        _used = 0;
    }
    char *at = _block.get() + _used;
    std::memcpy(at, utf8.data(), size_t(utf8.size()));
    _used += utf8.size();
    return ItemsJson(std::shared_ptr<const char>(_block, at), utf8.size());
}

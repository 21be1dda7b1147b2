#include "models/items_json.h"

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

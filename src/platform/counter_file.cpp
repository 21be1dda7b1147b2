/*
 * Keeps the invoice counter's entry in two checksummed 4 KiB slots of one file and picks the newer
 * valid one. read fills `_slots` from disk through decode, and current, currentSlot and whole
 * answer from those cached slots. write and writeBoth take the target slot and the next sequence
 * number from the same cache, encode the block, and writeSlot overwrites it in place and syncs.
 * create replaces the whole file with both slots when it is missing or has another size.
 */
#include "platform/counter_file.h"

#include "core/errors.h"
#include "core/whole_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <algorithm>

// A slot's block: the tag "VPCOUNT1", then little-endian the sequence number (u64), the value
// (i64), flags (u32; bit 0: a reissue mark is present), 4 zero bytes, the mark (i64), and the first
// 8 bytes of the SHA-256 of the 40 bytes before them; zeros to the end of the block. A zeroed block
// fails the tag, a torn one the checksum.

namespace {
constexpr char kMagic[] = "VPCOUNT1";
constexpr qsizetype kMagicSize = 8;
constexpr qsizetype kChecked = 40;
constexpr qsizetype kChecksumSize = 8;

// put and take store and load T little-endian at byte offset `at`; callers pass the fixed offsets
// of the layout above.
template <typename T> void put(QByteArray &block, qsizetype at, T value) { qToLittleEndian(value, block.data() + at); }
template <typename T> T take(const QByteArray &block, qsizetype at)
{
    return qFromLittleEndian<T>(block.constData() + at);
}

QByteArray checksum(const QByteArray &block)
{
    // Covers the tag, sequence, value, flags, padding and mark (bytes 0 to 39); only the first 8
    // bytes of the digest are kept.
    return QCryptographicHash::hash(QByteArrayView(block).first(kChecked), QCryptographicHash::Sha256)
        .first(kChecksumSize);
}
} // namespace

CounterFile::CounterFile(QString path) : _path(std::move(path)) {}

QByteArray CounterFile::encode(const Slot &slot)
{
    QByteArray block(kBlock, '\0');
    std::copy_n(kMagic, kMagicSize, block.data());
    put<quint64>(block, 8, slot.sequence);
    put<qint64>(block, 16, slot.entry.value);
    put<quint32>(block, 24, slot.entry.reissueUpTo ? 1u : 0u);
    put<qint64>(block, 32, slot.entry.reissueUpTo.value_or(0));
    // The checksum is taken once every field is in place, then written at bytes 40 to 47.
    block.replace(kChecked, kChecksumSize, checksum(block));
    return block;
}

std::optional<CounterFile::Slot> CounterFile::decode(const QByteArray &block)
{
    // A block of the wrong size, a wrong tag or a checksum mismatch reads as no slot.
    if (block.size() != kBlock || QByteArrayView(block).first(kMagicSize) != QByteArrayView(kMagic, kMagicSize) ||
        block.mid(kChecked, kChecksumSize) != checksum(block))
        return std::nullopt;
    const quint32 flags = take<quint32>(block, 24);
    // Flag bits other than bit 0 are unknown, so such a block is rejected even when its checksum
    // matches.
    if ((flags & ~1u) != 0)
        return std::nullopt;
    Slot slot;
    slot.sequence = take<quint64>(block, 8);
    slot.entry.value = take<qint64>(block, 16);
    if (flags & 1u)
        slot.entry.reissueUpTo = take<qint64>(block, 32);
    return slot;
}

void CounterFile::read()
{
    _slots = {};
    QFile file(_path);
    _exists = file.exists();
    if (!_exists || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    // Each block on its own: a block that cannot be read costs its slot only.
    for (int i = 0; i < 2; ++i) {
        // A 4096-byte file gives slot 0 only; slot 1 stays lost.
        if (file.size() >= (i + 1) * kBlock && file.seek(i * kBlock))
            _slots[size_t(i)] = decode(file.read(kBlock));
    }
}

int CounterFile::newest() const
{
    if (_slots[0] && _slots[1])
        return _slots[1]->sequence > _slots[0]->sequence ? 1 : 0;
    return _slots[0] ? 0 : (_slots[1] ? 1 : -1);
}

std::optional<CounterFile::Entry> CounterFile::current() const
{
    const int i = newest();
    if (i < 0)
        return std::nullopt;
    return _slots[size_t(i)]->entry;
}

std::optional<int> CounterFile::currentSlot() const
{
    const int i = newest();
    return i < 0 ? std::nullopt : std::optional<int>(i);
}

quint64 CounterFile::nextSequence() const
{
    quint64 highest = 0;
    for (const auto &slot : _slots)
        if (slot)
            highest = std::max(highest, slot->sequence);
    // One above the highest valid sequence, so the next write outranks both slots; with no valid
    // slot it is 1.
    return highest + 1;
}

void CounterFile::create(const Entry &entry)
{
    const quint64 sequence = nextSequence();
    const Slot first{sequence, entry};
    // Both slots hold the entry and slot 1 has the higher number, so it reads as current: from
    // slots numbered 3 and 4 they become 5 and 6.
    const Slot second{sequence + 1, entry};
    if (const auto failure =
            replaceWholeFile(_path, encode(first) + encode(second), QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw PlatformError(QStringLiteral("Cannot write the invoice counter: ") + *failure);
    _exists = true;
    // The cache now matches the new file, so a following write goes to slot 0.
    _slots = {first, second};
}

void CounterFile::writeSlot(int index, const Slot &slot)
{
    QFile file(_path);
    QString failure;
    // ExistingOnly keeps a vanished file from being recreated here with a single block, and a file
    // of another size is refused rather than patched.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        failure = file.errorString();
    else if (file.size() != kSize)
        failure = QStringLiteral("the file is no longer of its size");
    else if (!file.seek(index * kBlock) || file.write(encode(slot)) != kBlock)
        failure = file.errorString();
    else if (const auto syncFailure = syncFileData(file))
        failure = *syncFailure;
    if (!failure.isEmpty()) {
        // What the block holds now is unknown: it is the one to write again.
        _slots[size_t(index)].reset();
        throw PlatformError(QStringLiteral("Cannot write the invoice counter: ") + failure);
    }
    // The cache is updated only after the sync, which keeps newest() and nextSequence() in step
    // with the disk.
    _slots[size_t(index)] = slot;
}

void CounterFile::write(const Entry &entry)
{
    QFile file(_path);
    if (!file.exists() || file.size() != kSize) {
        create(entry);
        return;
    }
    // The target comes from the cached slots; with no valid slot (-1) the write goes to slot 0.
    const int target = newest() == 0 ? 1 : 0;
    writeSlot(target, Slot{nextSequence(), entry});
}

void CounterFile::writeBoth(const Entry &entry)
{
    QFile file(_path);
    if (!file.exists() || file.size() != kSize) {
        create(entry);
        return;
    }
    const int target = newest() == 0 ? 1 : 0;
    writeSlot(target, Slot{nextSequence(), entry});
    // nextSequence() now counts the slot just written, so the second write gets one more: from 9
    // and 10 the slots end at 11 and 12. A throw from the first write leaves the second unwritten.
    writeSlot(1 - target, Slot{nextSequence(), entry});
}

void CounterFile::remove()
{
    // A missing file is not an error; the cache is cleared only when no removal failed.
    if (QFile::exists(_path) && !QFile::remove(_path))
        throw PlatformError(QStringLiteral("Cannot remove the invoice counter: ") + _path);
    _exists = false;
    _slots = {};
}

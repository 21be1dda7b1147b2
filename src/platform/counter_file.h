#pragma once

#include <QString>

#include <array>
#include <optional>

// A number taken at every sale, kept where a power cut during its write costs at most that write:
// two slots in one file, each in a 4 KiB block of its own (offsets 0 and 4096), so that a torn or
// zeroed block (a disk writes and loses its 4,096-byte sectors whole) reaches one slot only. Each
// slot holds a sequence number, the value and a checksum; the valid slot with the higher sequence
// number holds the current value.
//
// A write goes to the other slot than the one read as current and is followed by a data sync of
// the file: one block and one sync, never a new file. Only the first write, or a file that is not
// of its own size, makes the file whole, both slots at once, through a temporary file renamed
// into place.
//
// Not for secrets; one process uses the file at a time.
class CounterFile final {
public:
    struct Entry {
        qint64 value = 0;
        // Kept beside the value for its owner: the highest number that may have been given out
        // before a value at or below it was set on purpose (none when no such value was set).
        std::optional<qint64> reissueUpTo;

        bool operator==(const Entry &) const = default;
    };

    // The file's size: two blocks.
    static constexpr qint64 kBlock = 4096;
    static constexpr qint64 kSize = 2 * kBlock;

    explicit CounterFile(QString path);

    // Reads the file afresh. A block that is missing (no file, a shorter one), cannot be read or
    // fails its check counts as a slot lost.
    void read();
    // The current entry: from the newest valid slot, none when there is none.
    std::optional<Entry> current() const;
    // The slot (0 or 1) the current entry was read from, none when there is none.
    std::optional<int> currentSlot() const;
    // Whether the file exists (of any size).
    bool exists() const { return _exists; }
    // Whether both slots are valid. When one is not, the current entry may be the one before the
    // last written.
    bool whole() const { return _slots[0] && _slots[1]; }

    // Stores `entry` in the slot that does not hold the current one and syncs the file's data; it
    // is on disk when this returns. A failed write or sync throws PlatformError: the current entry
    // stays the one before, and the slot written counts as lost until it is written again.
    void write(const Entry &entry);
    // Stores `entry` in both slots, one after the other, each synced: a slot lost later still
    // leaves it. Throws as write() does.
    void writeBoth(const Entry &entry);
    // Removes the file; its entry is gone.
    void remove();

    const QString &path() const { return _path; }

private:
    struct Slot {
        quint64 sequence = 0;
        Entry entry;
    };
    static QByteArray encode(const Slot &slot);
    static std::optional<Slot> decode(const QByteArray &block);
    // Index of the newest valid slot, or -1.
    int newest() const;
    quint64 nextSequence() const;
    void writeSlot(int index, const Slot &slot);
    void create(const Entry &entry);

    QString _path;
    bool _exists = false;
    std::array<std::optional<Slot>, 2> _slots;
};

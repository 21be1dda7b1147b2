#pragma once

#include "platform/counter_file.h"

#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The typed key-value store for settings: one JSON file, preferences.json, in the
// application-support folder, loaded once per process and written through on every set (mode
// 0600). Values keep their type; reading a key with a getter of another type throws TypeError.
// An absent key reads as std::nullopt. Never holds secrets.
// Every set replaces the whole file atomically (a new file, synced, renamed over the old one), so
// a power cut leaves the old file or the new one.
// A file that cannot be opened or parsed reads as empty; before the first write it is renamed
// to "preferences.json.unreadable-" and the UTC time (logged), so nothing of it is overwritten.
//
// The invoice counter (kCounterKey) is the one exception: taken at every sale, it lives in a
// CounterFile of its own beside preferences.json ("invoice_counter"), where a write torn by a power
// cut costs that write only and never another setting. getInt, setInt, containsKey, keys and
// remove of that key reach it there; preferences.json keeps, for an older build, the value it held
// when this version first started, and no later one. That first start moves the value across.
class PreferenceStore final {
public:
    static PreferenceStore &instance();

    // The invoice counter's key, and the key under which preferences.json notes the value it held
    // when the counter moved out of it.
    static constexpr QLatin1StringView kCounterKey{"fiscal_control_inicial"};
    static constexpr QLatin1StringView kCounterMovedKey{"invoice_counter_moved_at"};

    struct Counter {
        // None when absent, lost (both slots), or left in preferences.json with another type.
        std::optional<qint64> value;
        // Kept with the value by setCounter (see CounterFile::Entry).
        std::optional<qint64> reissueUpTo;
        // The value may be behind numbers already given out: it is absent or lost, one slot was
        // lost (the value read may be the one before the last), or an older build has taken numbers
        // from preferences.json since the counter moved. Cleared by the next counter write.
        bool inDoubt = false;
    };
    Counter counter() const;

    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const;
    QStringList keys() const;

    // Each write is on disk when it returns; a failed write (a full disk among them) throws
    // PlatformError, and the file on disk and the values in memory stay as they were.
    void setBool(const QString &key, bool value);
    // For kCounterKey: one slot of the counter file and one data sync, keeping the reissue mark
    // while the value lies at or below it. A failed write throws PlatformError and the counter
    // keeps the value before.
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    // The counter written on purpose: both slots, each synced, so that a slot lost later does not
    // take it back. Throws as setInt does; when the second slot fails, the value is stored in one.
    void setCounter(qint64 value, std::optional<qint64> reissueUpTo);
    // Removing kCounterKey removes the counter file and the value kept for an older build.
    void remove(const QString &key);
    void clear();

    // Test seam: forget the loaded values and read the file of the current folder again.
    static void reloadForTests();

private:
    PreferenceStore();
    void load();
    // Reads the counter file; on this version's first start moves the counter out of
    // preferences.json.
    void loadCounter();
    // After a counter write: notes in preferences.json the value it holds, once per value.
    void noteCounterMoved();
    void put(const QString &key, QVariant value);
    void save(const QHash<QString, QVariant> &values);
    static QByteArray serialize(const QHash<QString, QVariant> &values);
    // Renames a preferences.json that could not be read, so that no write replaces it.
    void keepUnreadableAside();
    QString filePath() const;
    template <typename T> std::optional<T> get(const QString &key, QMetaType::Type type, const char *typeName) const;

    QHash<QString, QVariant> _values;
    bool _unreadable = false; // the file exists but could not be read at load
    CounterFile _counterFile;
    // The value preferences.json held when moving it into the counter file failed (a full disk):
    // the counter until the next write makes the file.
    std::optional<qint64> _unmovedCounter;
    bool _counterInDoubt = false;
};

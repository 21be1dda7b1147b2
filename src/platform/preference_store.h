#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The typed key-value store for settings: one JSON file, preferences.json, in the
// application-support folder, loaded once per process and written through on every set (mode
// 0600). Values keep their type; reading a key with a getter of another type throws TypeError.
// An absent key reads as std::nullopt. Never holds secrets.
// A set replaces the whole file atomically (a new file renamed over the old one), except a new
// integer for a key that already holds one in the file as this process read or wrote it: that
// value is overwritten in its place and the file's data synced, which is what an invoice counter
// taken at every sale costs. Every integer's value is written padded to a fixed width of 20
// characters (trailing spaces, valid JSON whitespace) that never crosses a 512-byte boundary, so
// such a write changes one sector, which a disk writes whole: the file holds the old number or
// the new one, never a mix.
// A file that cannot be opened or parsed reads as empty; before the first write it is renamed
// to "preferences.json.unreadable-" and the UTC time (logged), so nothing of it is overwritten.
class PreferenceStore final {
public:
    static PreferenceStore &instance();

    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const { return _values.contains(key); }
    QStringList keys() const { return _values.keys(); }

    // Each write is on disk when it returns; a failed write (a full disk among them) throws
    // PlatformError, and the file on disk and the values in memory stay as they were.
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);
    void clear();

    // Test seam: forget the loaded values and read the file of the current folder again.
    static void reloadForTests();

private:
    PreferenceStore();
    void load();
    void put(const QString &key, QVariant value);
    void save(const QHash<QString, QVariant> &values);
    // The file's text for `values`; `intSlots` gets where each integer's value begins in it.
    static QByteArray serialize(const QHash<QString, QVariant> &values, QHash<QString, qint64> &intSlots);
    // Overwrites the integer `from` at `offset` with `to` and syncs the file's data. False (nothing
    // written) when the file is not as this process left it; a failed write throws PlatformError.
    bool overwriteInt(qint64 offset, qint64 from, qint64 to);
    // Renames a preferences.json that could not be read, so that no write replaces it.
    void keepUnreadableAside();
    QString filePath() const;
    template <typename T>
    std::optional<T> get(const QString &key, QMetaType::Type type, const char *typeName) const;

    QHash<QString, QVariant> _values;
    bool _unreadable = false; // the file exists but could not be read at load
    // The file as this process last read or wrote it in full: its size and where each integer's
    // value lies (none known: -1, and every set replaces the file).
    qint64 _fileSize = -1;
    QHash<QString, qint64> _intSlots;
};

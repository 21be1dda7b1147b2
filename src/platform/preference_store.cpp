/*
 * Keeps the program's preferences as typed values in preferences.json under the app data
 * directory, and the invoice counter in its own counter file. One lazily created instance loads
 * both when it is built. Setting or removing an ordinary key builds a new map, writes it whole to
 * disk and only then replaces the in-memory map, so a failed write leaves both as they were. The
 * counter is read through counter(), which prefers the counter file, then a value not yet moved
 * out of preferences.json, and marks the value in doubt when its origin cannot be relied on. An
 * unreadable preferences file is renamed aside before the first write.
 */
#include "platform/preference_store.h"

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QtNumeric>

#include <cmath>
#include <memory>
#include <optional>

// File format: {"key": {"type": "bool|int|double|string|stringList", "value": ...}, ...}, one key
// a line. The type travels with the value so that a whole double (40.0) stays a double.

namespace {
// Holds the single instance; reloadForTests empties it so that the next instance() call reads both
// files from disk again.
std::unique_ptr<PreferenceStore> &storage()
{
    static std::unique_ptr<PreferenceStore> store;
    return store;
}

// A key as JSON text (quoted and escaped).
QByteArray jsonText(const QString &key)
{
    // Wrapping the key in a one-element array makes Qt quote and escape it; the compact text is
    // ["..."], and mid drops the brackets, so a"b becomes "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Names shown in TypeError messages only; they differ from the type names written to the file
// ("String" here, "string" there).
QString typeNameOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return QStringLiteral("bool");
    case QMetaType::LongLong: return QStringLiteral("int");
    case QMetaType::Double: return QStringLiteral("double");
    case QMetaType::QString: return QStringLiteral("String");
    case QMetaType::QStringList: return QStringLiteral("List<String>");
    default: return QStringLiteral("unknown");
    }
}
} // namespace

PreferenceStore &PreferenceStore::instance()
{
    auto &s = storage();
    if (!s) {
        s.reset(new PreferenceStore());
    }
    return *s;
}

void PreferenceStore::reloadForTests() { storage().reset(); }

// load must run before loadCounter, which reads the old counter keys from _values.
PreferenceStore::PreferenceStore() : _counterFile(AppPaths::appDataDir() + QStringLiteral("/invoice_counter"))
{
    load();
    loadCounter();
}

QString PreferenceStore::filePath() const { return AppPaths::appDataDir() + QStringLiteral("/preferences.json"); }

// A missing file leaves the store empty and not marked unreadable. A file that cannot be opened or
// is not a JSON object sets _unreadable, so the first save moves it aside instead of overwriting
// it.
void PreferenceStore::load()
{
    QFile file(filePath());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Log::line(QStringLiteral("PreferenceStore: cannot read %1: %2").arg(file.fileName(), file.errorString()));
        _unreadable = true;
        return;
    }
    QJsonParseError err{};
    const QByteArray text = file.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (!doc.isObject()) {
        Log::line(QStringLiteral("PreferenceStore: %1 is not valid (%2); starting empty")
                      .arg(file.fileName(), err.errorString()));
        _unreadable = true;
        return;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString type = entry.value(QStringLiteral("type")).toString();
        const QJsonValue v = entry.value(QStringLiteral("value"));
        // Each entry's value must have the JSON kind its type names, or the entry is skipped. A
        // null double is read back as NaN, because serialize writes every non-finite double as
        // null.
        if (type == u"bool" && v.isBool())
            _values.insert(it.key(), v.toBool());
        else if (type == u"int" && v.isDouble())
            _values.insert(it.key(), QVariant::fromValue<qlonglong>(v.toInteger()));
        else if (type == u"double" && (v.isDouble() || v.isNull()))
            _values.insert(it.key(), v.isNull() ? qQNaN() : v.toDouble());
        else if (type == u"string" && v.isString())
            _values.insert(it.key(), v.toString());
        else if (type == u"stringList" && v.isArray()) {
            // An element that is not a string becomes an empty string through toString.
            QStringList list;
            for (const auto &e : v.toArray())
                list.append(e.toString());
            _values.insert(it.key(), list);
        }
    }
}

namespace {
// A missing key gives an invalid QVariant, and any type other than LongLong counts as no number as
// well.
std::optional<qint64> intValue(const QVariant &v)
{
    if (v.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return v.toLongLong();
}
} // namespace

void PreferenceStore::loadCounter()
{
    _counterFile.read();
    const std::optional<qint64> legacy = intValue(_values.value(kCounterKey));
    const std::optional<qint64> moved = intValue(_values.value(kCounterMovedKey));
    // preferences.json holds a number that was not moved: an older build has taken numbers from
    // it since (or the move was cut short before it was noted).
    const bool takenSinceMove = legacy && legacy != moved;
    // With a counter file, the value is in doubt when a slot was lost or when preferences.json has
    // changed since the move. With legacy 5 and moved 5 it is trusted; with legacy 7 and moved 5
    // it is in doubt.
    if (_counterFile.current()) {
        _counterInDoubt = !_counterFile.whole() || takenSinceMove;
        if (!_counterFile.whole())
            Log::line(QStringLiteral("PreferenceStore: a slot of the invoice counter was lost; its value is "
                                     "checked against the stored sales"));
        return;
    }
    // Moving happens only when there is no counter file at all, preferences.json holds a counter,
    // and no move has been noted.
    if (!_counterFile.exists() && legacy && !moved) {
        // This version's first start: the counter moves out of preferences.json, which keeps the
        // value for an older build.
        try {
            _counterFile.writeBoth({*legacy, std::nullopt});
            noteCounterMoved();
        } catch (const PlatformError &e) {
            Log::line(QStringLiteral("PreferenceStore: the invoice counter stays in memory until its next write: ") +
                      e.message());
            // counter() then reports this value as not in doubt; the next setInt or setCounter
            // writes the file and drops it.
            _unmovedCounter = legacy;
        }
        return;
    }
    // Absent, lost, or left with another type: no number it gives can be trusted as it stands.
    _counterInDoubt = true;
}

// Records the old counter's value under the moved key, so that at the next start legacy equals
// moved and takenSinceMove stays false. It writes nothing when there is no old counter or the note
// already matches.
void PreferenceStore::noteCounterMoved()
{
    const std::optional<qint64> legacy = intValue(_values.value(kCounterKey));
    if (!legacy || intValue(_values.value(kCounterMovedKey)) == legacy)
        return;
    // Only the note is missing: the counter itself is written, so a failure here is logged, and the
    // next start checks the counter against the stored sales.
    try {
        put(kCounterMovedKey, QVariant::fromValue<qlonglong>(*legacy));
    } catch (const PlatformError &e) {
        Log::line(QStringLiteral("PreferenceStore: ") + e.message());
    }
}

// Precedence: the counter file, then an unmoved value from preferences.json, then nothing with the
// current doubt flag.
PreferenceStore::Counter PreferenceStore::counter() const
{
    if (const auto entry = _counterFile.current())
        return {entry->value, entry->reissueUpTo, _counterInDoubt};
    if (_unmovedCounter)
        return {_unmovedCounter, std::nullopt, false};
    return {std::nullopt, std::nullopt, _counterInDoubt};
}

// The counter key is answered from counter(): the copy in _values is the old value, not the
// current one.
bool PreferenceStore::containsKey(const QString &key) const
{
    if (key == kCounterKey)
        return counter().value.has_value();
    return _values.contains(key);
}

QStringList PreferenceStore::keys() const
{
    QStringList keys = _values.keys();
    keys.removeAll(kCounterKey);
    if (counter().value)
        keys.append(kCounterKey);
    return keys;
}

void PreferenceStore::keepUnreadableAside()
{
    if (!_unreadable)
        return;
    // The shop's settings may still be in there (a disk error, a hand edit gone wrong): the first
    // write must not replace them. The copy is named with the time it was set aside.
    const QString path = filePath();
    // Takes the first 19 ISO 8601 characters (up to the seconds) and drops dashes and colons; when
    // that name is already taken, -2, -3 and so on are added.
    const QString stamp =
        DateTime::fromMicrosecondsSinceEpoch(Clock::nowMicros(), true).toIso8601().left(19).remove(u'-').remove(u':');
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    // Throwing here stops save before the unreadable file could be replaced.
    if (QFileInfo::exists(path) && !QFile::rename(path, aside))
        throw PlatformError(QStringLiteral("Cannot keep the unreadable preferences aside: ") + path);
    Log::line(QStringLiteral("PreferenceStore: the unreadable %1 was kept as %2").arg(path, aside));
    _unreadable = false;
}

// Entries with an unsupported type are skipped by continue before any separator is written, so no
// stray comma is left.
QByteArray PreferenceStore::serialize(const QHash<QString, QVariant> &values)
{
    // One entry a line, in key order, so that the same values always give the same text.
    QStringList keys = values.keys();
    keys.sort();
    QByteArray text = "{";
    bool first = true;
    for (const QString &key : keys) {
        const QVariant &v = values.value(key);
        QJsonObject entry;
        switch (v.typeId()) {
        case QMetaType::Bool:
            entry.insert(QStringLiteral("type"), QStringLiteral("bool"));
            entry.insert(QStringLiteral("value"), v.toBool());
            break;
        case QMetaType::LongLong: // written below, digit for digit
            break;
        case QMetaType::Double:
            entry.insert(QStringLiteral("type"), QStringLiteral("double"));
            entry.insert(QStringLiteral("value"),
                         std::isfinite(v.toDouble()) ? QJsonValue(v.toDouble()) : QJsonValue(QJsonValue::Null));
            break;
        case QMetaType::QString:
            entry.insert(QStringLiteral("type"), QStringLiteral("string"));
            entry.insert(QStringLiteral("value"), v.toString());
            break;
        case QMetaType::QStringList:
            entry.insert(QStringLiteral("type"), QStringLiteral("stringList"));
            entry.insert(QStringLiteral("value"), QJsonArray::fromStringList(v.toStringList()));
            break;
        default: continue;
        }
        text += first ? "\n    " : ",\n    ";
        first = false;
        text += jsonText(key) + ": ";
        if (v.typeId() != QMetaType::LongLong) {
            text += QJsonDocument(entry).toJson(QJsonDocument::Compact);
            continue;
        }
        text += R"({"type":"int","value":)" + QByteArray::number(v.toLongLong()) + '}';
    }
    text += "\n}\n";
    return text;
}

// Moving the unreadable file aside comes first, so a failure to do so throws before anything is
// written.
void PreferenceStore::save(const QHash<QString, QVariant> &values)
{
    keepUnreadableAside();
    const QByteArray text = serialize(values);
    // On any failure (a full disk among them) the file on disk stays the one before, and the
    // caller keeps the values in memory as they were.
    if (const auto failure = replaceWholeFile(filePath(), text, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw PlatformError(QStringLiteral("Cannot write preferences: ") + *failure);
}

// Changes a copy and commits it to _values only after save returns; when save throws, the map is
// left unchanged.
void PreferenceStore::put(const QString &key, QVariant value)
{
    QHash<QString, QVariant> next = _values;
    next.insert(key, std::move(value));
    save(next);
    _values = std::move(next);
}

// The counter key is served from counter(). A stored value of another type is not converted:
// getDouble on an int 40 throws "type 'int' is not a subtype of type 'double'".
template <typename T>
std::optional<T> PreferenceStore::get(const QString &key, QMetaType::Type type, const char *typeName) const
{
    QVariant value;
    if (key == kCounterKey) {
        const std::optional<qint64> counted = counter().value;
        if (!counted)
            return std::nullopt;
        value = QVariant::fromValue<qlonglong>(*counted);
    } else {
        const auto it = _values.constFind(key);
        if (it == _values.constEnd())
            return std::nullopt;
        value = *it;
    }
    if (value.typeId() != type)
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type '%2' (preference \"%3\")")
                            .arg(typeNameOf(value), QString::fromLatin1(typeName), key));
    return value.value<T>();
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    return get<bool>(key, QMetaType::Bool, "bool");
}
std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    return get<qlonglong>(key, QMetaType::LongLong, "int");
}
std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    return get<double>(key, QMetaType::Double, "double");
}
std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    return get<QString>(key, QMetaType::QString, "String");
}
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    return get<QStringList>(key, QMetaType::QStringList, "List<String>");
}

void PreferenceStore::setBool(const QString &key, bool value) { put(key, value); }
// Ordinary keys go through put. For the counter, reissueUpTo is kept while the new value is at or
// below it: with reissueUpTo 120, value 110 keeps it and value 121 clears it.
void PreferenceStore::setInt(const QString &key, qint64 value)
{
    if (key != kCounterKey) {
        put(key, QVariant::fromValue<qlonglong>(value));
        return;
    }
    std::optional<qint64> reissueUpTo = counter().reissueUpTo;
    if (reissueUpTo && value > *reissueUpTo)
        reissueUpTo.reset(); // past every number that was given out before
    _counterFile.write({value, reissueUpTo});
    _unmovedCounter.reset();
    _counterInDoubt = false;
    // A successful counter write clears the doubt, and noteCounterMoved then records any old value
    // as moved.
    noteCounterMoved();
}

void PreferenceStore::setCounter(qint64 value, std::optional<qint64> reissueUpTo)
{
    _counterFile.writeBoth({value, reissueUpTo});
    _unmovedCounter.reset();
    _counterInDoubt = false;
    noteCounterMoved();
}

void PreferenceStore::setDouble(const QString &key, double value) { put(key, value); }
void PreferenceStore::setString(const QString &key, const QString &value) { put(key, value); }
void PreferenceStore::setStringList(const QString &key, const QStringList &value) { put(key, value); }

// Removing the counter also deletes the counter file, marks it in doubt and drops the moved note.
// preferences.json is rewritten only when the map actually shrank, though the counter file is
// removed either way.
void PreferenceStore::remove(const QString &key)
{
    QHash<QString, QVariant> next = _values;
    if (key == kCounterKey) {
        _counterFile.remove();
        _unmovedCounter.reset();
        _counterInDoubt = true;
        next.remove(kCounterMovedKey);
    }
    next.remove(key);
    if (next.size() == _values.size())
        return;
    save(next);
    _values = std::move(next);
}

// Saving first means a failed write throws before the in-memory values or the counter file are
// touched.
void PreferenceStore::clear()
{
    save({});
    _values.clear();
    _counterFile.remove();
    _unmovedCounter.reset();
    _counterInDoubt = true;
}

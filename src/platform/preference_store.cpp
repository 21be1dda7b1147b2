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

#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

// File format: {"key": {"type": "bool|int|double|string|stringList", "value": ...}, ...}, one key
// a line. The type travels with the value so that a whole double (40.0) stays a double.

namespace {
std::unique_ptr<PreferenceStore> &storage()
{
    static std::unique_ptr<PreferenceStore> store;
    return store;
}

// An integer's value in the file: its digits, then spaces to the width of the longest (the
// smallest qint64, "-9223372036854775808"); placed so that it never crosses a sector.
constexpr qsizetype kIntWidth = 20;
constexpr qsizetype kSector = 512;

QByteArray intText(qint64 value)
{
    QByteArray text = QByteArray::number(value);
    return text + QByteArray(kIntWidth - text.size(), ' ');
}

// A key as JSON text (quoted and escaped).
QByteArray jsonText(const QString &key)
{
    const QByteArray array = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Puts what was written to the file on the disk (its data; the size has not changed).
std::optional<QString> syncData(QFile &file)
{
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))))
        return qt_error_string(int(GetLastError()));
#else
    if (::fdatasync(file.handle()) != 0)
        return qt_error_string(errno);
#endif
    return std::nullopt;
}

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

PreferenceStore::PreferenceStore() { load(); }

QString PreferenceStore::filePath() const { return AppPaths::appDataDir() + QStringLiteral("/preferences.json"); }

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
        if (type == u"bool" && v.isBool())
            _values.insert(it.key(), v.toBool());
        else if (type == u"int" && v.isDouble())
            _values.insert(it.key(), QVariant::fromValue<qlonglong>(v.toInteger()));
        else if (type == u"double" && (v.isDouble() || v.isNull()))
            _values.insert(it.key(), v.isNull() ? qQNaN() : v.toDouble());
        else if (type == u"string" && v.isString())
            _values.insert(it.key(), v.toString());
        else if (type == u"stringList" && v.isArray()) {
            QStringList list;
            for (const auto &e : v.toArray())
                list.append(e.toString());
            _values.insert(it.key(), list);
        }
    }
    // A file this store wrote: its integers can be overwritten in place from the first set on.
    QHash<QString, qint64> found;
    if (serialize(_values, found) == text) {
        _fileSize = text.size();
        _intSlots = std::move(found);
    }
}

void PreferenceStore::keepUnreadableAside()
{
    if (!_unreadable)
        return;
    // The shop's settings may still be in there (a disk error, a hand edit gone wrong): the first
    // write must not replace them. The copy is named with the time it was set aside.
    const QString path = filePath();
    const QString stamp = DateTime::fromMicrosecondsSinceEpoch(Clock::nowMicros(), true)
                              .toIso8601()
                              .left(19)
                              .remove(u'-')
                              .remove(u':');
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + u'-' + QString::number(n);
    if (QFileInfo::exists(path) && !QFile::rename(path, aside))
        throw PlatformError(QStringLiteral("Cannot keep the unreadable preferences aside: ") + path);
    Log::line(QStringLiteral("PreferenceStore: the unreadable %1 was kept as %2").arg(path, aside));
    _unreadable = false;
}

QByteArray PreferenceStore::serialize(const QHash<QString, QVariant> &values, QHash<QString, qint64> &intSlots)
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
        case QMetaType::LongLong: break; // written below, padded
        case QMetaType::Double:
            entry.insert(QStringLiteral("type"), QStringLiteral("double"));
            entry.insert(QStringLiteral("value"), std::isfinite(v.toDouble()) ? QJsonValue(v.toDouble())
                                                                              : QJsonValue(QJsonValue::Null));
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
        text += R"({"type":"int","value":)";
        const qsizetype inSector = text.size() % kSector;
        if (inSector + kIntWidth > kSector)
            text += QByteArray(kSector - inSector, ' ');
        intSlots.insert(key, text.size());
        text += intText(v.toLongLong()) + '}';
    }
    text += "\n}\n";
    return text;
}

void PreferenceStore::save(const QHash<QString, QVariant> &values)
{
    keepUnreadableAside();
    QHash<QString, qint64> found;
    const QByteArray text = serialize(values, found);
    // On any failure (a full disk among them) the file on disk stays the one before, and the
    // caller keeps the values in memory as they were.
    if (const auto failure =
            replaceWholeFile(filePath(), text, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw PlatformError(QStringLiteral("Cannot write preferences: ") + *failure);
    _fileSize = text.size();
    _intSlots = std::move(found);
}

bool PreferenceStore::overwriteInt(qint64 offset, qint64 from, qint64 to)
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        return false;
    // Replaced or edited by someone else since: the whole file is written instead.
    const QByteArray before = intText(from);
    if (file.size() != _fileSize || !file.seek(offset) || file.read(kIntWidth) != before)
        return false;
    const QByteArray after = intText(to);
    QString failure;
    if (!file.seek(offset) || file.write(after) != kIntWidth)
        failure = file.errorString();
    else if (const auto syncFailure = syncData(file))
        failure = *syncFailure;
    if (failure.isEmpty())
        return true;
    // What the disk holds is uncertain; the old number goes back where it can, and the caller
    // keeps it: the number the caller was about to take is not taken.
    if (file.seek(offset))
        file.write(before);
    throw PlatformError(QStringLiteral("Cannot write preferences: ") + failure);
}

void PreferenceStore::put(const QString &key, QVariant value)
{
    QHash<QString, QVariant> next = _values;
    next.insert(key, std::move(value));
    save(next);
    _values = std::move(next);
}

template <typename T>
std::optional<T> PreferenceStore::get(const QString &key, QMetaType::Type type, const char *typeName) const
{
    const auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return std::nullopt;
    if (it->typeId() != type)
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type '%2' (preference \"%3\")")
                            .arg(typeNameOf(*it), QString::fromLatin1(typeName), key));
    return it->value<T>();
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const { return get<bool>(key, QMetaType::Bool, "bool"); }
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
void PreferenceStore::setInt(const QString &key, qint64 value)
{
    const auto it = _values.find(key);
    const auto slot = _intSlots.constFind(key);
    if (it != _values.end() && it->typeId() == QMetaType::LongLong && slot != _intSlots.constEnd() &&
        overwriteInt(*slot, it->toLongLong(), value)) {
        *it = QVariant::fromValue<qlonglong>(value);
        return;
    }
    put(key, QVariant::fromValue<qlonglong>(value));
}
void PreferenceStore::setDouble(const QString &key, double value) { put(key, value); }
void PreferenceStore::setString(const QString &key, const QString &value) { put(key, value); }
void PreferenceStore::setStringList(const QString &key, const QStringList &value) { put(key, value); }

void PreferenceStore::remove(const QString &key)
{
    if (!_values.contains(key))
        return;
    QHash<QString, QVariant> next = _values;
    next.remove(key);
    save(next);
    _values = std::move(next);
}

void PreferenceStore::clear()
{
    save({});
    _values.clear();
}

#include "platform/machine_info.h"

#include "core/errors.h"

#include <QSettings>
#include <QSysInfo>
#include <QThread>

MachineIdentity MachineInfo::identity() const
{
    const QString name = QSysInfo::machineHostName();
#ifdef Q_OS_WIN
    const QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SQMClient"), QSettings::NativeFormat);
    if (key.status() != QSettings::NoError)
        throw PlatformError(QStringLiteral("cannot read the machine id from the registry"));
    return {name, key.value(QStringLiteral("MachineId")).toString()};
#else
    // Outside Windows the system's own machine id takes the registry's place; a system that
    // has none cannot identify the machine this way.
    const QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty())
        throw PlatformError(QStringLiteral("the system reports no machine id"));
    return {name, QString::fromLatin1(id)};
#endif
}

QString MachineInfo::hostName() const { return QSysInfo::machineHostName(); }

int MachineInfo::processorCount() const { return QThread::idealThreadCount(); }

const MachineInfo &MachineInfo::system()
{
    static const MachineInfo info;
    return info;
}

#include "utils/identifiers.h"

#include <QUuid>

namespace Identifiers {

QString invoiceNumberText(qint64 number) { return QString::number(number).rightJustified(8, QLatin1Char('0')); }

QString newRecordId()
{
    // Qt draws version 4 UUIDs from the system's random generator.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString fiscalIdNormalForm(const QString &id) { return id.trimmed().toUpper(); }

} // namespace Identifiers

#pragma once

#include <QString>

// Texts that identify records: invoice numbers, record ids, fiscal ids.
namespace Identifiers {

// The invoice number as printed and shown: its decimal text left-padded with "0" to 8
// characters (42 gives "00000042", -5 gives "000000-5"); a longer text is kept whole.
QString invoiceNumberText(qint64 number);

// A new random id: a version 4 UUID in lower-case canonical form, 36 characters
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", y one of 8, 9, a, b).
QString newRecordId();

// The normal form of a cédula or RIF: trimmed and in upper case (" j-123 " gives "J-123").
// Stored ids are saved in this form and looked up exactly.
QString fiscalIdNormalForm(const QString &id);

} // namespace Identifiers

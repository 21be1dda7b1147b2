#pragma once

#include "models/cierre_caja.h"
#include "models/venta.h"
#include "services/pdf_layout.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// One line of the printed item table, in US dollars; the receipt prints it in bolívares.
struct PdfItem {
    QString nombre;
    int64_t cantidad = 0;
    double precioUnitario = 0; // per unit
    double subtotal = 0;       // for the line

    bool operator==(const PdfItem &) const = default;
};

// The business profile printed at the top of both documents, as read from the preferences.
struct PdfBusinessProfile {
    QString nombre;
    QString rif;
    QString direccion;
    QString telefono;
};

// Everything the receipt reads from the preferences.
struct PdfReceiptSettings {
    PdfBusinessProfile business;
    double iva = 16;  // percent
    QString modoIva;  // "sumar": IVA on top of the prices; anything else: included in them
    QString logoPath; // empty: no logo
};

// The exempt amount, the base (exempt lines included) and the IVA of a sale, in bolívares.
struct PdfTaxBreakdown {
    double exento = 0;
    double base = 0;
    double iva = 0;
};

// The till's printed documents: the sale receipt and the cash-closing (Z) report, each one page
// of an 80 mm roll, handed to the current PrintSink. Static; nothing is kept between calls and
// nothing is written to disk.
class PdfInvoiceService final {
public:
    PdfInvoiceService() = delete;

    // Prints the receipt of `venta` with `items` as its table (in list order), the invoice number
    // and the buyer texts as given. Completes when the print dialog has closed; the outcome is not
    // reported. A logo that cannot be loaded is logged ("Error loading logo for PDF: ...") and left
    // out; a failure to build or print is logged ("Error al imprimir PDF: ...") and not raised.
    // Only a failure to read the settings (a TypeError for a mistyped preference) reaches the
    // caller, before anything is shown.
    // When the total holds more than the sale's lines (the commission surcharge), the tax block
    // prints the rest as "RECARGO POR COMISIÓN:", worked out from the printed amounts so that the
    // block adds up to the printed total; an instalment, whose total is a share of its lines,
    // prints no such row.
    static QCoro::Task<void> imprimirYGenerarPdf(Venta venta, QList<PdfItem> items, int64_t nroFactura,
                                                 QString buyerName, QString buyerRif);

    // Prints the Z report of `cierre`, as above; a failure to build or print is logged
    // ("Error al imprimir PDF de Cierre: ...") and not raised; a failure to read the settings
    // reaches the caller.
    static QCoro::Task<void> imprimirCierreCaja(CierreCaja cierre);

    // The line printed under the business name for a stored fiscal id: "RIF: " + the trimmed,
    // upper-cased id when it begins with "J", "G" or "C"; otherwise the empty text (no line).
    static QString _formatMerchantId(const QString &fiscalId);

    // The steps of the two operations, without the print dialog.

    // Read at every call; defaults apply only to absent keys. Throws TypeError for a key stored
    // with another type.
    static PdfBusinessProfile readBusinessProfile();
    static PdfReceiptSettings readReceiptSettings();
    // The logo at `path`, or a null image: none for an empty path or one where no file is;
    // a file that cannot be read or decoded is logged and gives none.
    static QImage loadLogo(const QString &path);
    // The tax split of the sale's stored lines (`Venta::itemsJson`) at `rate`, falling back to
    // splitting `totalBs` when the lines are missing or unreadable. Never throws.
    static PdfTaxBreakdown taxBreakdown(const std::optional<ItemsJson> &itemsJson, double totalBs, double rate,
                                        double ivaPercent, const QString &modoIva);

    // "Ticket_" + the first 8 characters of the sale id (the whole id when shorter), upper-cased,
    // + ".pdf".
    static QString receiptJobName(const Venta &venta);
    // The job name as a file name (a print to file, a saved PDF): every character of the id part
    // outside A-Z, a-z, 0-9 and "-" becomes "_".
    static QString receiptFileName(const Venta &venta);
    // "Cierre_" + the local closing date as yyyy-MM-dd + ".pdf".
    static QString cierreJobName(const CierreCaja &cierre);

    // The receipt's document before it is laid out; what buildReceiptPdf writes.
    static PdfLayout receiptLayout(const Venta &venta, const QList<PdfItem> &items, int64_t nroFactura,
                                   const QString &buyerName, const QString &buyerRif,
                                   const PdfReceiptSettings &settings, const QImage &logo);
    // The documents' bytes. `logo` may be null. Throw Exception when the PDF library fails.
    static QByteArray buildReceiptPdf(const Venta &venta, const QList<PdfItem> &items, int64_t nroFactura,
                                      const QString &buyerName, const QString &buyerRif,
                                      const PdfReceiptSettings &settings, const QImage &logo);
    static QByteArray buildCierrePdf(const CierreCaja &cierre, const PdfBusinessProfile &business);
};

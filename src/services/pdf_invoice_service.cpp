/*
 * Builds the till's two printed documents, the sale receipt and the cash-closing report, each as
 * one PdfLayout of an 80 mm roll, and hands them to the current PrintSink. The two print
 * operations first read the preferences (and, for the receipt, the logo), then give printDocument
 * a builder that runs only when the sink asks for the document and keeps its bytes for later
 * requests. The receipt's tax block comes from taxBreakdown, which prices the stored sale lines at
 * the sale's own rate. surchargeRow then derives any extra row from the printed amounts. Failures
 * after the settings are read are logged, not raised.
 */
#include "services/pdf_invoice_service.h"

#include "core/errors.h"
#include "core/log.h"
#include "models/sale_line.h"
#include "services/print_sink.h"
#include "services/shop_settings.h"
#include "utils/currency_formatter.h"
#include "utils/display_text.h"
#include "utils/identifiers.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// In PDF points (1/72 inch): 80 / 25.4 × 72 ≈ 226.77, the roll width both documents are laid out
// on.
constexpr double kPageWidth = 226.77; // 80 mm
const PdfLayout::Margins kMargins{12, 8, 12, 8};
constexpr QRgb kBlack = 0xFF000000;
// These two colours are used only by addDifference, for the sign of a reconciliation difference;
// the leading FF is full opacity in QRgb's ARGB layout.
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kRed = 0xFFF44336;

// A Style is built as {size, bold, colour}; both helpers print in black.
PdfLayout::Style regular(double size) { return {size, false, kBlack}; }
PdfLayout::Style bold(double size) { return {size, true, kBlack}; }

// Two decimals after a decimal point, no grouping: 1234.5 -> "1234.50", -3.5 -> "-3.50".
QString fixed(double value)
{
    // Non-finite amounts print as these fixed words rather than digits.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        value = 0; // minus zero is not negative
    // Only an exact zero is normalised above; a tiny negative such as -0.001 still prints "-0.00",
    // which is why addDifference rounds before calling this.
    return QString::number(value, 'f', 2);
}

using DisplayText::twoDigits;

// Amounts at or below half a cent count as nothing when surchargeRow decides whether a row is due.
constexpr double kHalfCent = 0.005;

// The amount a bolívar text shows for `value`, rounded to the cent as the formatter rounds it.
double asPrinted(double value) { return QString::number(value, 'f', 2).toDouble(); }

// The surcharge row of the tax block: what the total holds beyond the lines, taken from the
// amounts as printed so that exempt, base, IVA and this row add up to the printed total. None
// when the total holds no more than its lines: a sale without the surcharge (whose roundings
// alone may differ by a cent, which is no commission), or an instalment, whose total is a share
// of the lines it carries.
double surchargeRow(const PdfTaxBreakdown &tax, double total)
{
    // The gap is measured on unrounded amounts first; e.g. total 116 with base 100 and IVA 16
    // leaves 0 and gives no row. A NaN rate also gives none here.
    const double beyondLines = total - (tax.base + tax.iva);
    if (!std::isfinite(beyondLines) || beyondLines <= kHalfCent)
        return 0;
    // The exempt part is counted only when positive, matching receiptLayout, which prints "MONTO
    // EXENTO" only then.
    const double exento = tax.exento > 0 ? asPrinted(tax.exento) : 0;
    // The printed base is base minus exento, because base includes the exempt lines. Example:
    // total 120, base 100, exento 0, IVA 16 gives rest = 120 − (0 + 100 + 16) = 4.00.
    const double rest = asPrinted(total) - (exento + asPrinted(tax.base - tax.exento) + asPrinted(tax.iva));
    return rest > kHalfCent ? rest : 0;
}

// Shared by both documents: the upper-cased name, the fixed taxpayer line, the RIF line only when
// _formatMerchantId yields text, then address and phone, closed by a divider.
void addBusinessHeader(PdfLayout &doc, const PdfBusinessProfile &business)
{
    using A = PdfLayout::Align;
    doc.text(business.nombre.toUpper(), bold(10), A::Center);
    doc.text(QStringLiteral("CONTRIBUYENTE ORDINARIO"), bold(7), A::Center);
    const QString merchantId = PdfInvoiceService::_formatMerchantId(business.rif);
    if (!merchantId.isEmpty())
        doc.text(merchantId, regular(7), A::Center);
    doc.text(business.direccion, regular(6.5), A::Center);
    doc.text(QStringLiteral("TEL: ") + business.telefono, regular(6.5), A::Center);
    doc.gap(4);
    doc.divider();
    doc.gap(2);
}

// A reconciliation difference: rounded to cents first, so that what is left of adding up
// fractional amounts neither shows as "-0.00" nor turns a balanced till red.
void addDifference(PdfLayout &doc, const QString &label, double difference, const QString &prefix)
{
    // A non-finite difference is left as it is, and fixed prints its word.
    double cents = difference;
    if (std::isfinite(difference)) {
        // Example: 0.1 + 0.2 − 0.3 leaves about 5.6e-17, which rounds to 0.00 and prints "+$0.00"
        // in green.
        cents = QString::number(difference, 'f', 2).toDouble();
        // A rounded -0.004 reads back as minus zero; assigning 0 drops its sign.
        if (cents == 0)
            cents = 0;
    }
    const bool negative = cents < 0;
    // Zero and positive amounts get an explicit "+", while negatives take their minus from fixed.
    // A NaN gets neither sign and is coloured green, since it is not below zero.
    const QString sign = cents >= 0 ? QStringLiteral("+") : QString();
    doc.twoSided(label, regular(7), sign + prefix + fixed(cents), {7, true, negative ? kRed : kGreen});
}

// Runs one print: the document is built the first time the dialog asks for it, and every later
// request gets the same bytes.
QCoro::Task<void> printDocument(QString jobName, QString fileName, std::function<QByteArray()> build)
{
    // Without a sink this throws StateError, which both print operations catch and log.
    PrintSink *sink = PrintSink::current();
    if (!sink)
        throw StateError(QStringLiteral("no print facility is set up"));
    // Shared by every copy of the builder function, so however the sink copies it, the document is
    // built once. If build throws, nothing is stored and the next request tries again.
    auto built = std::make_shared<std::optional<QByteArray>>();
    std::function<QByteArray()> document = [built, build = std::move(build)]() {
        if (!*built)
            *built = build();
        return **built;
    };
    // Temporaries inside a co_await expression are destroyed twice by GCC 12; build the task in
    // a statement of its own.
    QCoro::Task<void> printing = sink->print(jobName, fileName, std::move(document));
    co_await std::move(printing);
}

} // namespace

// Only the prefixes J, G and C give a line. For example, " j-123 " prints "RIF: J-123", while
// "V-123" gives the empty text and the header omits the line.
QString PdfInvoiceService::_formatMerchantId(const QString &fiscalId)
{
    const QString id = fiscalId.trimmed().toUpper();
    if (id.startsWith(QLatin1Char('J')) || id.startsWith(QLatin1Char('G')) || id.startsWith(QLatin1Char('C')))
        return QStringLiteral("RIF: ") + id;
    return {};
}

PdfBusinessProfile PdfInvoiceService::readBusinessProfile()
{
    // Defaults from printedProfileDefaults fill absent keys; only the four printed fields are
    // copied out.
    const BusinessProfile stored = ShopSettings::businessProfile(ShopSettings::printedProfileDefaults());
    return {stored.nombre, stored.rif, stored.direccion, stored.telefono};
}

PdfReceiptSettings PdfInvoiceService::readReceiptSettings()
{
    PdfReceiptSettings settings;
    settings.business = readBusinessProfile();
    settings.iva = ShopSettings::fiscalIva();
    settings.modoIva = ShopSettings::modoIva();
    // Only the path is read here; loadLogo decodes it separately, so a bad logo never blocks the
    // print.
    settings.logoPath = ShopSettings::businessLogoPath();
    return settings;
}

QImage PdfInvoiceService::loadLogo(const QString &path)
{
    if (path.isEmpty())
        return {};
    // A path that is not a regular file returns silently. Open, read and decode failures are
    // thrown here, caught below and logged alike, each giving a null image.
    try {
        if (!QFileInfo(path).isFile())
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw PlatformError(QStringLiteral("Cannot open file, path = '%1' (%2)").arg(path, file.errorString()));
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw PlatformError(QStringLiteral("Cannot read file, path = '%1' (%2)").arg(path, file.errorString()));
        // Decodes from the bytes in memory; with no format given, QImageReader detects it from the
        // content.
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        if (image.isNull())
            throw FormatException(QStringLiteral("cannot decode the image (%1)").arg(reader.errorString()));
        return image;
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("Error loading logo for PDF: ") + errorText(error));
    }
    return {};
}

PdfTaxBreakdown PdfInvoiceService::taxBreakdown(const std::optional<ItemsJson> &itemsJson, double totalBs, double rate,
                                                double ivaPercent, const QString &modoIva)
{
    // The percentage as a fraction: 16 becomes 0.16.
    const double d = ivaPercent / 100;
    PdfTaxBreakdown tax;
    // Treats the whole total as IVA-included: 116 Bs at 16% gives base 100 and IVA 16. It
    // overwrites base and IVA but keeps any exento already summed.
    const auto splitTotal = [&] {
        tax.base = totalBs / (1 + d);
        tax.iva = totalBs - tax.base;
    };
    // A missing price adds nothing, a missing quantity counts once; "exentoIva" exempts when true or 1.
    const std::optional<std::vector<ReadSaleLine>> lines =
        readSaleLineAmounts(itemsJson, SaleLine{.precioDolar = 0, .cantidad = 1, .exentoIva = false});
    // Missing or unreadable item JSON gives no lines, so only the total is split.
    if (!lines) {
        splitTotal();
        return tax;
    }
    for (const ReadSaleLine &read : *lines) {
        // A line that cannot be priced ends the split: what came before stays exempt, the rest
        // falls back to splitting the total.
        if (read.mistyped.precioDolar || read.mistyped.cantidad) {
            splitTotal();
            return tax;
        }
        // Line amount in bolívares: 2 × $3.50 × rate 40 = 280.
        const double amount = static_cast<double>(read.line.cantidad) * read.line.precioDolar * rate;
        // Exempt lines, or any line when the IVA percentage is zero or negative, add to both
        // exento and base. That is why the receipt prints base minus exento.
        if (read.line.exentoIva || ivaPercent <= 0) {
            tax.exento += amount;
            tax.base += amount;
        } else if (modoIva == QLatin1String("sumar")) {
            tax.base += amount;
            tax.iva += amount * d;
        } else {
            const double net = amount / (1 + d);
            tax.base += net;
            tax.iva += amount - net;
        }
    }
    return tax;
}

QString PdfInvoiceService::receiptJobName(const Venta &venta)
{
    // left(8) returns the whole id when it is shorter.
    return QStringLiteral("Ticket_") + venta.id.left(8).toUpper() + QStringLiteral(".pdf");
}

QString PdfInvoiceService::receiptFileName(const Venta &venta)
{
    // The sale id may come from a LAN peer: "/", "..", blanks and the like stay out of a path.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9-]"));
    // Example: the id "ab/../x" becomes "AB____X", so the file name is "Ticket_AB____X.pdf".
    return QStringLiteral("Ticket_") + venta.id.left(8).toUpper().replace(unsafe, QStringLiteral("_")) +
           QStringLiteral(".pdf");
}

QString PdfInvoiceService::cierreJobName(const CierreCaja &cierre)
{
    const DateTime local = cierre.fechaCierre.toLocal();
    // The year is padded to four digits and month and day to two, so the name sorts by date.
    return QStringLiteral("Cierre_%1-%2-%3.pdf")
        .arg(QString::number(local.year()).rightJustified(4, QLatin1Char('0')), twoDigits(local.month()),
             twoDigits(local.day()));
}

QByteArray PdfInvoiceService::buildReceiptPdf(const Venta &venta, const QList<PdfItem> &items, int64_t nroFactura,
                                              const QString &buyerName, const QString &buyerRif,
                                              const PdfReceiptSettings &settings, const QImage &logo)
{
    // The document's blocks are let go once laid out: the PDF library does not write beside them.
    const PdfLayout::Page page = receiptLayout(venta, items, nroFactura, buyerName, buyerRif, settings, logo).place();
    return PdfLayout::write(page, receiptJobName(venta));
}

PdfLayout PdfInvoiceService::receiptLayout(const Venta &venta, const QList<PdfItem> &items, int64_t nroFactura,
                                           const QString &buyerName, const QString &buyerRif,
                                           const PdfReceiptSettings &settings, const QImage &logo)
{
    using A = PdfLayout::Align;
    using CurrencyFormatter::toBs;
    // The sale's stored rate is used, not today's, so a reprint shows the amounts of the day of
    // sale.
    const double rate = venta.tasaBcvUsada;
    const double total = venta.totalDolar * rate;
    // The change expressed in dollars: 40 Bs at rate 40 gives 1.00.
    const double changeReference = venta.vueltoBs / rate;
    const PdfTaxBreakdown tax = taxBreakdown(venta.itemsJson, total, rate, settings.iva, settings.modoIva);
    const DateTime when = venta.fechaVenta.toLocal();

    PdfLayout doc(kPageWidth, kMargins);
    // The logo is drawn at 40 × 40 only when loadLogo produced one.
    if (!logo.isNull()) {
        doc.image(logo, 40, 40);
        doc.gap(6);
    }
    addBusinessHeader(doc, settings.business);

    doc.text(QStringLiteral("COMPROBANTE DE VENTA N°: ") + Identifiers::invoiceNumberText(nroFactura), bold(8));
    doc.text(QStringLiteral("FECHA: %1 %2:%3:%4")
                 .arg(DisplayText::dayText(when), twoDigits(when.hour()), twoDigits(when.minute()),
                      twoDigits(when.second())),
             regular(7));
    doc.gap(2);
    doc.divider();
    doc.gap(2);

    doc.text(QStringLiteral("ADQUIRIENTE: ") + buyerName.toUpper(), bold(7));
    doc.text(QStringLiteral("RIF / C.I.: ") + buyerRif.toUpper(), bold(7));
    doc.gap(4);
    doc.divider();
    doc.gap(2);

    // A receipt has hundreds of cells: each is laid out as it comes, none kept apart.
    doc.beginTable({4.5, 1.0, 2.2, 2.3}, 2, items.size() + 1);
    doc.cell(u"DESCRIPCION", bold(7.5), A::Left);
    doc.cell(u"CANT", bold(7.5), A::Right);
    doc.cell(u"P. UNIT", bold(7.5), A::Right);
    doc.cell(u"TOTAL (Bs)", bold(7.5), A::Right);
    doc.endRow();
    for (const PdfItem &item : items) {
        doc.cell(item.nombre, regular(7.5), A::Left);
        std::array<char, 24> digits{};
        // to_chars writes the quantity's decimal digits without any locale; 24 characters hold any
        // int64 with its sign, e.g. -12 gives "-12".
        const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), item.cantidad);
        std::array<char16_t, 24> units{};
        // The ASCII digits are widened one for one into UTF-16, so the cell takes a view with no
        // QString allocated.
        std::copy(digits.data(), written.ptr, units.begin());
        doc.cell(QStringView(units.data(), written.ptr - digits.data()), regular(7.5), A::Right);
        // Unit price and line subtotal are stored in dollars and converted here at the sale's
        // rate, to two decimals.
        doc.cell(CurrencyFormatter::VeText(item.precioUnitario * rate, 2, {}).view(), regular(7.5), A::Right);
        doc.cell(CurrencyFormatter::VeText(item.subtotal * rate, 2, {}).view(), regular(7.5), A::Right);
        doc.endRow();
    }
    doc.endTable();
    doc.gap(6);
    doc.divider();
    doc.gap(3);

    const auto row = [&doc](const QString &label, const QString &value, PdfLayout::Style style) {
        doc.twoSided(label, style, value, style);
    };
    if (tax.exento > 0)
        row(QStringLiteral("MONTO EXENTO:"), toBs(tax.exento), regular(7.5));
    // The label reads "IVA INC" only for the exact text "incluido"; any other mode is labelled
    // "NETO".
    row(QStringLiteral("BASE IMPONIBLE (%1):")
            .arg(settings.modoIva == QLatin1String("incluido") ? QStringLiteral("IVA INC") : QStringLiteral("NETO")),
        toBs(tax.base - tax.exento), regular(7.5));
    // The percentage prints with two decimals: 16 gives "16.00%".
    row(QStringLiteral("IVA G (%1%):").arg(fixed(settings.iva)), toBs(tax.iva), regular(7.5));
    if (const double surcharge = surchargeRow(tax, total); surcharge > 0)
        row(QStringLiteral("RECARGO POR COMISIÓN:"), toBs(surcharge), regular(7.5));
    doc.gap(2);
    row(QStringLiteral("TOTAL A PAGAR:"), toBs(total), bold(8.5));
    doc.divider();
    doc.gap(2);
    row(QStringLiteral("TASA BCV REF:"), toBs(rate), regular(7));
    // The dollar figures use fixed, so they carry no thousands grouping.
    row(QStringLiteral("TOTAL REF. USD:"), QStringLiteral("$") + fixed(venta.totalDolar), regular(7));
    doc.gap(3);
    doc.divider();
    doc.gap(3);

    // Each payment row appears only for a positive amount, while the change in bolívares is always
    // printed.
    if (venta.pagoEfectivoDolar > 0)
        row(QStringLiteral("EFECTIVO USD:"), QStringLiteral("$") + fixed(venta.pagoEfectivoDolar), regular(7));
    if (venta.pagoMobileBs > 0)
        row(QStringLiteral("PAGO MOVIL BS:"), QStringLiteral("Bs. ") + fixed(venta.pagoMobileBs), regular(7));
    row(QStringLiteral("VUELTO BS:"), QStringLiteral("Bs. ") + fixed(venta.vueltoBs), bold(8));
    // The dollar change is shown only above half a cent, so rounding dust does not print a "$0.00"
    // row.
    if (changeReference > 0.005)
        row(QStringLiteral("VUELTO USD (REF):"), QStringLiteral("$") + fixed(changeReference), regular(7));
    doc.gap(8);

    doc.text(QStringLiteral("DOCUMENTO DE CONTROL INTERNO"), bold(7), A::Center);
    doc.text(QStringLiteral("ESTE COMPROBANTE NO SUSTITUYE LA"), bold(6.5), A::Center);
    doc.text(QStringLiteral("OBLIGACIÓN DE EMITIR LA FACTURA"), bold(6.5), A::Center);
    doc.text(QStringLiteral("FISCAL CORRESPONDIENTE."), bold(6.5), A::Center);
    doc.gap(6);
    doc.text(QStringLiteral("¡GRACIAS POR SU COMPRA!"), bold(8), A::Center);
    doc.gap(25);
    return doc;
}

// Unlike the receipt, the report is written straight from its layout, with no separate layout step
// exposed.
QByteArray PdfInvoiceService::buildCierrePdf(const CierreCaja &cierre, const PdfBusinessProfile &business)
{
    using A = PdfLayout::Align;
    const QString usd = QStringLiteral("$");
    const QString bs = QStringLiteral("Bs. ");
    const DateTime when = cierre.fechaCierre.toLocal();

    PdfLayout doc(kPageWidth, kMargins);
    addBusinessHeader(doc, business);
    doc.text(QStringLiteral("REPORTE DE CIERRE DE CAJA"), bold(9), A::Center);
    doc.text(QStringLiteral("CONTROL Z-REPORT"), bold(7), A::Center);
    doc.gap(4);
    doc.divider();
    doc.gap(2);

    doc.text(QStringLiteral("FECHA CIERRE: %1 %2:%3")
                 .arg(DisplayText::dayText(when), twoDigits(when.hour()), twoDigits(when.minute())),
             regular(7.5));
    doc.text(QStringLiteral("FACTURA INICIAL: ") + Identifiers::invoiceNumberText(cierre.facturaInicial), regular(7.5));
    doc.text(QStringLiteral("FACTURA FINAL: ") + Identifiers::invoiceNumberText(cierre.facturaFinal), regular(7.5));
    doc.gap(4);
    doc.divider();
    doc.gap(2);

    doc.text(QStringLiteral("RESUMEN DE VENTAS:"), bold(8));
    doc.gap(2);
    doc.twoSided(QStringLiteral("TOTAL VENDIDO:"), regular(7.5), usd + fixed(cierre.totalVendidoUsd), bold(7.5));
    doc.gap(4);
    doc.divider();
    doc.gap(2);

    const auto row = [&doc](const QString &label, const QString &value) {
        doc.twoSided(label, regular(7), value, regular(7));
    };
    // The funds block appears only when at least one of its three amounts is positive.
    if (cierre.fondoEfectivoUsd > 0 || cierre.fondoEfectivoBs > 0 || cierre.totalVueltoBs > 0) {
        doc.text(QStringLiteral("FONDOS Y VUELTOS DE CAJA:"), bold(8));
        doc.gap(2);
        if (cierre.fondoEfectivoUsd > 0)
            row(QStringLiteral("  Fondo Inicial USD:"), usd + fixed(cierre.fondoEfectivoUsd));
        if (cierre.fondoEfectivoBs > 0)
            row(QStringLiteral("  Fondo Inicial Bs:"), bs + fixed(cierre.fondoEfectivoBs));
        if (cierre.totalVueltoBs > 0)
            row(QStringLiteral("  Vuelto Bs Entregado:"), bs + fixed(cierre.totalVueltoBs));
        doc.gap(4);
        doc.divider();
        doc.gap(2);
    }

    doc.text(QStringLiteral("CONCILIACION DE CAJA:"), bold(8));
    doc.gap(2);
    doc.text(QStringLiteral("EFECTIVO USD:"), bold(7));
    row(QStringLiteral("  Esperado:"), usd + fixed(cierre.esperadoEfectivoUsd));
    row(QStringLiteral("  Contado Real:"), usd + fixed(cierre.realEfectivoUsd));
    // Real minus expected: counting 95 against an expected 100 prints "$-5.00" in red. The USD
    // block always prints.
    addDifference(doc, QStringLiteral("  Diferencia USD:"), cierre.realEfectivoUsd - cierre.esperadoEfectivoUsd, usd);
    doc.gap(4);

    // The bolívar cash block appears only when something was expected or counted.
    if (cierre.esperadoEfectivoBs > 0 || cierre.realEfectivoBs > 0) {
        doc.text(QStringLiteral("EFECTIVO BS (CAJA):"), bold(7));
        row(QStringLiteral("  Esperado (Fondo-Vuelto):"), bs + fixed(cierre.esperadoEfectivoBs));
        row(QStringLiteral("  Contado Real:"), bs + fixed(cierre.realEfectivoBs));
        addDifference(doc, QStringLiteral("  Diferencia Bs:"), cierre.realEfectivoBs - cierre.esperadoEfectivoBs, bs);
        doc.gap(4);
    }

    doc.text(QStringLiteral("PAGO MOVIL BS (BANCO):"), bold(7));
    row(QStringLiteral("  Esperado en Banco:"), bs + fixed(cierre.esperadoPagoMovilBs));
    row(QStringLiteral("  Ingresado Real:"), bs + fixed(cierre.realPagoMovilBs));
    addDifference(doc, QStringLiteral("  Diferencia Banco:"), cierre.realPagoMovilBs - cierre.esperadoPagoMovilBs, bs);

    // Observations print only when present and non-empty.
    if (cierre.observaciones && !cierre.observaciones->isEmpty()) {
        doc.gap(6);
        doc.divider();
        doc.gap(2);
        doc.text(QStringLiteral("OBSERVACIONES:"), bold(7));
        doc.text(*cierre.observaciones, regular(7));
    }

    doc.gap(15);
    doc.divider();
    doc.gap(15);
    const PdfLayout::Bar line{50, 0.5, kBlack};
    // Two signature lines side by side, each with its caption beneath.
    doc.spacedColumns({{line, PdfLayout::Caption{QStringLiteral("FIRMA CAJERO"), regular(6)}},
                       {line, PdfLayout::Caption{QStringLiteral("FIRMA SUPERVISOR"), regular(6)}}});
    doc.gap(15);
    doc.text(QStringLiteral("COMPROBANTE DE ARQUEO INTERNO"), bold(7), A::Center);
    doc.text(QStringLiteral("KESTRAL - VELNORPOS"), regular(6), A::Center);
    doc.gap(20);
    return doc.toPdf(cierreJobName(cierre));
}

QCoro::Task<void> PdfInvoiceService::imprimirYGenerarPdf(Venta venta, QList<PdfItem> items, int64_t nroFactura,
                                                         QString buyerName, QString buyerRif)
{
    // A failure to read the settings reaches the caller; everything after it is handled here.
    const PdfReceiptSettings settings = readReceiptSettings();
    // loadLogo logs its own failures and returns a null image, so the receipt then prints without
    // a logo.
    const QImage logo = loadLogo(settings.logoPath);
    // The exception is kept and logged after the handler; nothing is rethrown, so the task
    // completes normally either way.
    std::exception_ptr failure;
    try {
        // The builder captures copies of the sale, items, settings and logo, so they live as long
        // as the sink holds the builder.
        QCoro::Task<void> printing = printDocument(receiptJobName(venta), receiptFileName(venta), [=] {
            return buildReceiptPdf(venta, items, nroFactura, buyerName, buyerRif, settings, logo);
        });
        co_await std::move(printing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        Log::line(QStringLiteral("Error al imprimir PDF: ") + errorText(failure));
}

QCoro::Task<void> PdfInvoiceService::imprimirCierreCaja(CierreCaja cierre)
{
    // Read outside the try, so a mistyped preference reaches the caller before any dialog opens.
    const PdfBusinessProfile business = readBusinessProfile();
    std::exception_ptr failure;
    try {
        // The closing-date name serves as both job and file name, since it holds only fixed text,
        // digits and dashes.
        QCoro::Task<void> printing = printDocument(cierreJobName(cierre), cierreJobName(cierre),
                                                   [=] { return buildCierrePdf(cierre, business); });
        co_await std::move(printing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        Log::line(QStringLiteral("Error al imprimir PDF de Cierre: ") + errorText(failure));
}

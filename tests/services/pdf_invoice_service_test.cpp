/*
 * Tests the service that builds the sale receipt and the cash-closing (Z) report as PDFs and hands
 * them to the current print sink. A capturing sink stands in for the print dialog: it records each
 * job's name, file name and PDF bytes, and can throw or act cancelled. Each test edits preferences
 * or the input records, prints, then reads the PDF back through the PdfTools helpers as text
 * lines, words with boxes, fonts, images, page size and ink colours, and compares them with the
 * expected printout. The fixture installs the sink in SetUp and removes it in TearDown, so every
 * print call inside a test lands in `_sink`.
 */
#include "services/pdf_invoice_service.h"

#include "core/errors.h"
#include "core/log.h"
#include "pdf_tools.h"
#include "platform/preference_store.h"
#include "services/print_sink.h"
#include "test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Quiet NaN, used to feed a rate and a cash amount that are no number and see what gets printed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Captures what would go to the print dialog.
class CapturingSink final : public PrintSink {
public:
    // One recorded print call; `pdf` stays empty when the dialog is cancelled, because the
    // document callback is then never run.
    struct Job {
        QString name;
        QString fileName;
        QByteArray pdf;
    };

    // Throws when `failWith` is set, before the document is built; otherwise records one job per
    // call. When not cancelled it calls `document` twice and expects identical bytes, so the
    // service must build the same PDF on every call.
    QCoro::Task<void> print(QString jobName, QString fileName, std::function<QByteArray()> document) override
    {
        // The message is wrapped in an Exception; the service is expected to log it rather than
        // pass it on.
        if (failWith)
            throw Exception(failWith);
        Job job{jobName, fileName, {}};
        // A cancelled dialog skips the document callback, which lets a test check that no PDF is
        // built for it.
        if (!cancel) {
            job.pdf = document();
            // The dialog may ask again, for another page format: the same document comes back.
            EXPECT_EQ(document(), job.pdf);
        }
        jobs.append(job);
        co_return;
    }

    // Every job since the last clear; printReceipt and printCierre clear it and then expect
    // exactly one.
    QList<Job> jobs;
    // When non-null, the next print throws an Exception with this text.
    const char *failWith = nullptr;
    // When true, the job is recorded without building its PDF.
    bool cancel = false;
};

// A one-line sale of 10 USD at a rate of 40, so the receipt totals 400 Bs. Its id starts
// "3f2a9c1d", which gives the job name "Ticket_3F2A9C1D.pdf".
Venta sampleVenta()
{
    return Venta{.id = QStringLiteral("3f2a9c1d-7b4e-4f10-9a2b-5c6d7e8f9012"),
                 .totalDolar = 10,
                 .fechaVenta = DateTime::local(2025, 3, 5, 9, 7, 3),
                 .pagoEfectivoDolar = 10,
                 .pagoMobileBs = 0,
                 .vueltoBs = 0,
                 .tasaBcvUsada = 40,
                 .itemsJson = QStringLiteral(
                     R"([{"nombre":"Harina","codigoBarras":"759","precioDolar":10,"cantidad":1,"exentoIva":false}])")};
}

// A closing whose cash in dollars comes out 3.50 short (296.5 against 300), whose bolivar cash
// matches (350 and 350), and whose bank payments come out 12 Bs over (8012 against 8000).
CierreCaja sampleCierre()
{
    return CierreCaja{.fechaCierre = DateTime::local(2025, 3, 5, 18, 4, 31),
                      .facturaInicial = 120,
                      .facturaFinal = 157,
                      .totalVendidoUsd = 1234.5,
                      .esperadoEfectivoUsd = 300,
                      .esperadoPagoMovilBs = 8000,
                      .realEfectivoUsd = 296.5,
                      .realPagoMovilBs = 8012,
                      .fondoEfectivoUsd = 20,
                      .fondoEfectivoBs = 500,
                      .totalVueltoBs = 150,
                      .esperadoEfectivoBs = 350,
                      .realEfectivoBs = 350,
                      .observaciones = QStringLiteral("Faltan 3,50 dólares; se revisará con el cajero.")};
}

// Encodes a filled ellipse on a transparent background as PNG bytes, giving a valid logo of a
// chosen pixel size; the tests also write a truncated copy of it.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(0x1E, 0x88, 0xE5));
    painter.drawEllipse(0, 0, width - 1, height - 1);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The lines printed from `from` (inclusive) up to `to` (exclusive); the whole rest without `to`.
QStringList section(const QStringList &lines, const QString &from, const QString &to = {})
{
    // `from` must match a whole line exactly; a missing line fails the test and gives an empty
    // list.
    const qsizetype begin = lines.indexOf(from);
    if (begin < 0) {
        ADD_FAILURE() << "no line " << from.toStdString();
        return {};
    }
    // With `to` empty the loop never runs, so the section runs to the last line; otherwise it ends
    // at the first later line that starts with `to`.
    qsizetype end = lines.size();
    for (qsizetype i = begin + 1; i < lines.size() && !to.isEmpty(); ++i) {
        if (lines[i].startsWith(to)) {
            end = i;
            break;
        }
    }
    return lines.mid(begin, end - begin);
}

// Keeps the lines that start with any of the prefixes, in their printed order, each line at most
// once.
QStringList startingWith(const QStringList &lines, const QStringList &prefixes)
{
    QStringList out;
    for (const QString &line : lines) {
        for (const QString &prefix : prefixes) {
            if (line.startsWith(prefix)) {
                out.append(line);
                break;
            }
        }
    }
    return out;
}

// The right-most word on the printed line of `w`.
PdfTools::Word lastOnRow(const QByteArray &pdf, const PdfTools::Word &w)
{
    // Starts from `w` itself, so a word alone on its row is its own answer.
    PdfTools::Word last = w;
    for (const auto &other : PdfTools::words(pdf)) {
        // Words whose tops lie less than 1 pt apart count as one printed row; the one with the
        // largest right edge wins, which is the amount printed against the right margin.
        if (std::abs(other.yMin - w.yMin) < 1 && other.xMax > last.xMax)
            last = other;
    }
    return last;
}

// Runs on top of AppDirTest, which gives each test its own application folder and preferences.
class PdfInvoiceServiceTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        // Every print the service makes in a test goes to this capturing sink.
        PrintSink::setCurrent(&_sink);
    }
    void TearDown() override
    {
        // Unset before the base teardown, so no later test can print into a destroyed sink.
        PrintSink::setCurrent(nullptr);
        AppDirTest::TearDown();
    }

    // Defaults of invoice number 1 and a generic buyer keep most calls short. When the print does
    // not yield exactly one job, it reports a failure and returns an empty Job, whose empty PDF
    // then fails the caller's own checks.
    CapturingSink::Job printReceipt(const Venta &venta, const QList<PdfItem> &items = {}, int64_t nro = 1,
                                    const QString &name = QStringLiteral("Consumidor Final"),
                                    const QString &rif = QStringLiteral("V-12345678"))
    {
        _sink.jobs.clear();
        runTask(PdfInvoiceService::imprimirYGenerarPdf(venta, items, nro, name, rif));
        // Both zero jobs (for instance a logged print failure) and several jobs count as a failure
        // here.
        if (_sink.jobs.size() != 1) {
            ADD_FAILURE() << "expected one print job";
            return {};
        }
        return _sink.jobs.first();
    }

    CapturingSink::Job printCierre(const CierreCaja &cierre)
    {
        _sink.jobs.clear();
        runTask(PdfInvoiceService::imprimirCierreCaja(cierre));
        if (_sink.jobs.size() != 1) {
            ADD_FAILURE() << "expected one print job";
            return {};
        }
        return _sink.jobs.first();
    }

    // The receipt text, one string per printed line, for tests that check only the wording.
    QStringList receiptLines(const Venta &venta, const QList<PdfItem> &items = {}, int64_t nro = 1)
    {
        return PdfTools::lines(printReceipt(venta, items, nro).pdf);
    }

    // The process-wide preference store that the service reads its fiscal, tax and logo settings
    // from.
    static PreferenceStore &prefs() { return PreferenceStore::instance(); }

    // Installed as the current sink for the whole test and cleared before each receipt or closing
    // print.
    CapturingSink _sink;
};

// ---- Sale receipt ----

TEST_F(PdfInvoiceServiceTest, ReceiptPrintsEveryRowInOrderOnOneRollPage)
{
    // 12.5 USD at the sample rate of 40 is 500 Bs. Of that, the exempt line of 2 x 2.5 USD is 200
    // Bs, and the taxed 300 Bs include 16% IVA: 300 / 1.16 = 258.62 base and 41.38 tax.
    Venta venta = sampleVenta();
    venta.totalDolar = 12.5;
    venta.pagoEfectivoDolar = 5;
    venta.pagoMobileBs = 400;
    venta.vueltoBs = 100;
    // The JSON lines decide the tax block; the PdfItem list below only fills the item table, where
    // 2.5 USD prints as 100,00 Bs at the rate of 40.
    venta.itemsJson = QStringLiteral(R"([{"precioDolar":2.5,"cantidad":2,"exentoIva":true},)"
                                     R"({"precioDolar":7.5,"cantidad":1,"exentoIva":false}])");
    const auto job = printReceipt(
        venta, {{QStringLiteral("Harina PAN"), 2, 2.5, 5.0}, {QStringLiteral("Queso llanero"), 1, 7.5, 7.5}}, 42,
        QStringLiteral("José Peña"), QStringLiteral("v-12.345.678"));

    // The job name is "Ticket_", the first eight characters of the id in upper case, and ".pdf".
    EXPECT_EQ(job.name, "Ticket_3F2A9C1D.pdf");
    // The buyer name prints in upper case and the RIF is upper-cased but keeps its dots. Bolivar
    // amounts in the tax block use a comma for decimals, while the payment rows use a dot; the
    // dollar change is 100 Bs / 40 = 2.50.
    const QStringList expected = {
        "BODEGA QUIRVANO",
        "CONTRIBUYENTE ORDINARIO",
        "RIF: J-12345678-9",
        "Av. Principal, Turvelo, Sandemar",
        "TEL: 0414-5550123",
        "COMPROBANTE DE VENTA N°: 00000042",
        "FECHA: 5/3/2025 09:07:03",
        "ADQUIRIENTE: JOSÉ PEÑA",
        "RIF / C.I.: V-12.345.678",
        "DESCRIPCION CANT P. UNIT TOTAL (Bs)",
        "Harina PAN 2 100,00 200,00",
        "Queso llanero 1 300,00 300,00",
        "MONTO EXENTO: Bs. 200,00",
        "BASE IMPONIBLE (IVA INC): Bs. 258,62",
        "IVA G (16.00%): Bs. 41,38",
        "TOTAL A PAGAR: Bs. 500,00",
        "TASA BCV REF: Bs. 40,00",
        "TOTAL REF. USD: $12.50",
        "EFECTIVO USD: $5.00",
        "PAGO MOVIL BS: Bs. 400.00",
        "VUELTO BS: Bs. 100.00",
        "VUELTO USD (REF): $2.50",
        "DOCUMENTO DE CONTROL INTERNO",
        "ESTE COMPROBANTE NO SUSTITUYE LA",
        "OBLIGACIÓN DE EMITIR LA FACTURA",
        "FISCAL CORRESPONDIENTE.",
        "¡GRACIAS POR SU COMPRA!",
    };
    EXPECT_EQ(PdfTools::lines(job.pdf), expected);

    // 226.77 pt is the width of the roll page; the whole receipt must fit on one page of it.
    const auto size = PdfTools::pageSize(job.pdf);
    EXPECT_EQ(size.pages, 1);
    EXPECT_NEAR(size.width, 226.77, 0.01);
    const QString fonts = PdfTools::fonts(job.pdf);
    // Only the standard Helvetica fonts with WinAnsi encoding, none embedded, which is what the
    // "no" column of the font list means.
    EXPECT_TRUE(fonts.contains(QRegularExpression("Helvetica-Bold\\s+Type 1\\s+WinAnsi\\s+no"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QRegularExpression("Helvetica\\s+Type 1\\s+WinAnsi\\s+no"))) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QLatin1String("yes")));
}

TEST_F(PdfInvoiceServiceTest, TaxBlockFollowsTheModeTheRateAndTheExemptLines)
{
    // 10 USD at the sample rate of 40 gives a total of 400 Bs, which every case below prints.
    const QString taxed10 = R"([{"precioDolar":10,"cantidad":1,"exentoIva":false}])";
    // Each optional field left empty stays unset in the preferences (or keeps the sample's lines)
    // after the store is cleared, so those cases show the service defaults: 16% IVA, included in
    // the price.
    struct Case {
        const char *name;
        std::optional<QString> itemsJson;
        std::optional<double> iva;
        std::optional<QString> modo;
        QStringList expected;
    } cases[] = {
        {"lines absent: the total is split",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"BASE IMPONIBLE (IVA INC): Bs. 344,83", "IVA G (16.00%): Bs. 55,17"}},
        {"empty text: the total is split",
         QString(),
         std::nullopt,
         std::nullopt,
         {"BASE IMPONIBLE (IVA INC): Bs. 344,83", "IVA G (16.00%): Bs. 55,17"}},
        {"IVA added on top",
         taxed10,
         16.0,
         QStringLiteral("sumar"),
         {"BASE IMPONIBLE (NETO): Bs. 400,00", "IVA G (16.00%): Bs. 64,00"}},
        {"IVA included",
         taxed10,
         16.0,
         QStringLiteral("incluido"),
         {"BASE IMPONIBLE (IVA INC): Bs. 344,83", "IVA G (16.00%): Bs. 55,17"}},
        {"another mode counts as included, labelled NETO",
         taxed10,
         16.0,
         QString(),
         {"BASE IMPONIBLE (NETO): Bs. 344,83", "IVA G (16.00%): Bs. 55,17"}},
        {"IVA of 0 makes every line exempt",
         taxed10,
         0.0,
         std::nullopt,
         {"MONTO EXENTO: Bs. 400,00", "BASE IMPONIBLE (IVA INC): Bs. 0,00", "IVA G (0.00%): Bs. 0,00"}},
        {"exempt as 1, taxed without the key, quantity defaults to 1, no price adds nothing",
         QStringLiteral(R"([{"precioDolar":2.5,"cantidad":2,"exentoIva":1},{"precioDolar":5},)"
                        R"({"cantidad":3,"exentoIva":false}])"),
         16.0,
         QStringLiteral("sumar"),
         {"MONTO EXENTO: Bs. 200,00", "BASE IMPONIBLE (NETO): Bs. 200,00", "IVA G (16.00%): Bs. 32,00"}},
        {"a fractional quantity after an exempt line: the exempt part stays, the total is split",
         QStringLiteral(R"([{"precioDolar":1,"cantidad":1,"exentoIva":true},{"precioDolar":1,"cantidad":2.5}])"),
         16.0,
         std::nullopt,
         {"MONTO EXENTO: Bs. 40,00", "BASE IMPONIBLE (IVA INC): Bs. 304,83", "IVA G (16.00%): Bs. 55,17"}},
        {"a quantity written as 2.0 is no integer: the exempt part stays, the total is split",
         QStringLiteral(R"([{"precioDolar":1,"cantidad":1,"exentoIva":true},{"precioDolar":1,"cantidad":2.0}])"),
         16.0,
         std::nullopt,
         {"MONTO EXENTO: Bs. 40,00", "BASE IMPONIBLE (IVA INC): Bs. 304,83", "IVA G (16.00%): Bs. 55,17"}},
        {"a price that is text fails the line",
         QStringLiteral(R"([{"precioDolar":"10","cantidad":1}])"),
         16.0,
         QStringLiteral("sumar"),
         {"BASE IMPONIBLE (NETO): Bs. 344,83", "IVA G (16.00%): Bs. 55,17"}},
        {"an element that is no object",
         QStringLiteral(R"([7])"),
         16.0,
         std::nullopt,
         {"BASE IMPONIBLE (IVA INC): Bs. 344,83", "IVA G (16.00%): Bs. 55,17"}},
        {"not JSON",
         QStringLiteral("[{"),
         16.0,
         std::nullopt,
         {"BASE IMPONIBLE (IVA INC): Bs. 344,83", "IVA G (16.00%): Bs. 55,17"}},
        {"JSON that is no array",
         QStringLiteral(R"({"precioDolar":10})"),
         16.0,
         std::nullopt,
         {"BASE IMPONIBLE (IVA INC): Bs. 344,83", "IVA G (16.00%): Bs. 55,17"}},
        {"a fractional IVA percentage",
         taxed10,
         12.5,
         QStringLiteral("sumar"),
         {"BASE IMPONIBLE (NETO): Bs. 400,00", "IVA G (12.50%): Bs. 50,00"}},
    };
    // Each case clears the preferences first, so no setting from an earlier case leaks into the
    // next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().clear();
        // With no stored rate the receipt prints 16.00%; with 0 every line is treated as exempt.
        if (c.iva)
            prefs().setDouble("fiscal_iva", *c.iva);
        // "sumar" adds IVA to the net base (400 gives 64,00); "incluido" splits it out of the
        // total (400 / 1.16 = 344,83 and 55,17); any other mode splits like "incluido" but is
        // labelled NETO.
        if (c.modo)
            prefs().setString("modo_iva", *c.modo);
        Venta venta = sampleVenta();
        // The lines that fail to parse fall back to splitting the whole total. In the mixed case,
        // 2.5 x 2 = 5 USD exempt gives 200 Bs, 5 x 1 taxed gives 200 Bs with 32 Bs IVA, and the
        // line without a price adds nothing. In the fractional cases the 40 Bs exempt stays and
        // the block still adds up to 400: 40 + 304,83 + 55,17.
        venta.itemsJson = c.itemsJson;
        EXPECT_EQ(startingWith(receiptLines(venta), {"MONTO EXENTO", "BASE IMPONIBLE", "IVA G"}), c.expected);
    }
}

TEST_F(PdfInvoiceServiceTest, TaxBlockOfAnInstalmentIsThatOfTheWholeSale)
{
    // One of two instalments: the total is its own, the lines are those of the whole sale.
    Venta venta = sampleVenta();
    // 5 USD is half of the sale's 10 USD lines: TOTAL A PAGAR is 200 Bs, while the base and IVA
    // still come from the 400 Bs of the lines.
    venta.totalDolar = 5;
    const QStringList lines = receiptLines(venta);
    EXPECT_EQ(startingWith(lines, {"BASE IMPONIBLE", "IVA G", "TOTAL A PAGAR"}),
              (QStringList{"BASE IMPONIBLE (IVA INC): Bs. 344,83", "IVA G (16.00%): Bs. 55,17",
                           "TOTAL A PAGAR: Bs. 200,00"}));
}

// The cents of a printed bolívar text at the end of `line` ("TOTAL A PAGAR: Bs. 1.234,56" gives 123456).
int64_t printedCents(const QString &line)
{
    // Takes the text after the last "Bs. "; dropping both separators turns "-10,00" into -1000,
    // since toLongLong reads the sign.
    QString amount = line.mid(line.lastIndexOf(QStringLiteral("Bs. ")) + 4);
    amount.remove(QLatin1Char('.')).remove(QLatin1Char(','));
    bool ok = false;
    const int64_t cents = amount.toLongLong(&ok);
    EXPECT_TRUE(ok) << line.toStdString();
    return cents;
}

// With the surcharge on, the block printed "BASE IMPONIBLE (IVA INC): Bs. 58,67" and "IVA G
// (16.00%): Bs. 9,39" over "TOTAL A PAGAR: Bs. 68,74": the 0,68 of the commission was nowhere.
TEST_F(PdfInvoiceServiceTest, TheTaxBlockAddsUpToTheTotalWithTheSurchargeOn)
{
    // 1.3 USD at a rate of 52.35 is 68.055 Bs, printed as 68,06; the included split gives 58,67
    // base and 9,39 IVA.
    const QString harina = R"([{"precioDolar":1.3,"cantidad":1,"exentoIva":false}])";
    // `block` is every line from the first of the tax block up to the rate line; when it has a
    // RECARGO row, all rows but the last must add up to the total.
    struct Case {
        const char *name;
        QString modo;
        QString itemsJson;
        double totalDolar;
        QStringList block;
    } cases[] = {
        {"surcharge on",
         QStringLiteral("incluido"),
         harina,
         1.3 + 1.3 * 1 / 100,
         {"BASE IMPONIBLE (IVA INC): Bs. 58,67", "IVA G (16.00%): Bs. 9,39", "RECARGO POR COMISIÓN: Bs. 0,68",
          "TOTAL A PAGAR: Bs. 68,74"}},
        {"surcharge on, IVA added and an exempt line",
         QStringLiteral("sumar"),
         R"([{"precioDolar":2,"cantidad":1,"exentoIva":true},{"precioDolar":3,"cantidad":2,"exentoIva":false}])",
         9.2,
         {"MONTO EXENTO: Bs. 104,70", "BASE IMPONIBLE (NETO): Bs. 314,10", "IVA G (16.00%): Bs. 50,26",
          "RECARGO POR COMISIÓN: Bs. 12,56", "TOTAL A PAGAR: Bs. 481,62"}},
        {"surcharge off",
         QStringLiteral("incluido"),
         harina,
         1.3,
         {"BASE IMPONIBLE (IVA INC): Bs. 58,67", "IVA G (16.00%): Bs. 9,39", "TOTAL A PAGAR: Bs. 68,06"}},
        {"surcharge off, the roundings a cent apart: no commission of 0,01",
         QStringLiteral("incluido"),
         R"([{"precioDolar":0.1,"cantidad":1,"exentoIva":false}])",
         0.1,
         {"BASE IMPONIBLE (IVA INC): Bs. 4,51", "IVA G (16.00%): Bs. 0,72", "TOTAL A PAGAR: Bs. 5,24"}},
        {"the first of two instalments of a sale with the surcharge: its total is a share",
         QStringLiteral("incluido"),
         harina,
         0.66,
         {"BASE IMPONIBLE (IVA INC): Bs. 58,67", "IVA G (16.00%): Bs. 9,39", "TOTAL A PAGAR: Bs. 34,55"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is set on top of the preferences of earlier cases; every case sets it, so none
        // keeps an earlier value.
        prefs().setString("modo_iva", c.modo);
        Venta venta = sampleVenta();
        venta.tasaBcvUsada = 52.35;
        venta.totalDolar = c.totalDolar;
        venta.itemsJson = c.itemsJson;
        const auto job = printReceipt(venta);
        const QStringList lines = PdfTools::lines(job.pdf);
        EXPECT_EQ(section(lines, c.block.first(), "TASA BCV REF:"), c.block);
        // Without a RECARGO row the block need not add up, as in the cent case and the instalment
        // case above.
        if (!c.block.contains(QRegularExpression("^RECARGO")))
            continue;
        // The last row of a surcharged block is TOTAL A PAGAR, so the others are summed against it
        // in whole cents.
        int64_t sum = 0;
        for (const QString &line : c.block.mid(0, c.block.size() - 1))
            sum += printedCents(line);
        EXPECT_EQ(sum, printedCents(c.block.last()));

        // In the block's style: the size of the IVA row, its value against the same right edge.
        const PdfTools::Word recargo = PdfTools::word(job.pdf, QStringLiteral("RECARGO"));
        const PdfTools::Word iva = PdfTools::word(job.pdf, QStringLiteral("IVA"));
        // Glyph heights within 0.01 pt mean the same font size; the left and right edges check the
        // same indent and the same right-aligned column as the IVA row.
        EXPECT_NEAR(recargo.yMax - recargo.yMin, iva.yMax - iva.yMin, 0.01);
        EXPECT_NEAR(recargo.xMin, iva.xMin, 0.01);
        EXPECT_NEAR(lastOnRow(job.pdf, recargo).xMax, lastOnRow(job.pdf, iva).xMax, 0.01);
    }
}

TEST_F(PdfInvoiceServiceTest, MerchantIdLineOnlyForCompanyAndGovernmentIds)
{
    // A stored RIF is trimmed and upper-cased. Of the cases here, J, G and C numbers print a
    // "RIF:" line, while a V number and an empty value print none.
    struct Case {
        const char *stored;
        const char *printed; // nullptr: no line
    } cases[] = {
        {"  j-12345678-9 ", "RIF: J-12345678-9"},
        {"G-20000001-0", "RIF: G-20000001-0"},
        {"c-1", "RIF: C-1"},
        {"V-12345678", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // The formatter returns an empty string when no line should print; the receipt must agree
        // with it.
        EXPECT_EQ(PdfInvoiceService::_formatMerchantId(c.stored), c.printed ? QString(c.printed) : QString());
        prefs().setString("fiscal_rif", c.stored);
        QStringList expected{"CONTRIBUYENTE ORDINARIO"};
        if (c.printed)
            expected << c.printed;
        // The section stops at the address line, so it holds the heading plus the RIF line only
        // when one is printed.
        EXPECT_EQ(section(receiptLines(sampleVenta()), "CONTRIBUYENTE ORDINARIO", "Av. Principal"), expected);
    }
}

TEST_F(PdfInvoiceServiceTest, BusinessProfileComesFromTheSettingsAsStored)
{
    // The settings print as stored, with the name upper-cased; the empty address yields no text
    // line, so TEL follows RIF in the extracted lines.
    prefs().setString("fiscal_nombre", "Abasto la Esquina");
    prefs().setString("fiscal_direccion", "");
    prefs().setString("fiscal_telefono", "0212-1234567");
    const QStringList lines = receiptLines(sampleVenta());
    EXPECT_EQ(lines.mid(0, 4),
              (QStringList{"ABASTO LA ESQUINA", "CONTRIBUYENTE ORDINARIO", "RIF: J-12345678-9", "TEL: 0212-1234567"}))
        << "a stored empty address prints an empty line";
}

TEST_F(PdfInvoiceServiceTest, InvoiceNumberIsFilledToEightDigits)
{
    // Numbers are zero-filled to eight digits; a longer number prints in full, never cut.
    struct Case {
        int64_t number;
        const char *printed;
    } cases[] = {{123, "COMPROBANTE DE VENTA N°: 00000123"},
                 {0, "COMPROBANTE DE VENTA N°: 00000000"},
                 {123456789, "COMPROBANTE DE VENTA N°: 123456789"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(startingWith(receiptLines(sampleVenta(), {}, c.number), {"COMPROBANTE"}), QStringList{c.printed});
    }
}

TEST_F(PdfInvoiceServiceTest, PaymentAndChangeRowsAppearOnlyWithTheirAmounts)
{
    // Cash and mobile rows appear only for amounts above zero, while VUELTO BS always prints in
    // fixed form. The dollar change row needs the change divided by the rate to exceed half a
    // cent: 0.005 / 1 does not, while 400 / 40 gives 10.00.
    struct Case {
        const char *name;
        double rate, cash, mobile, change;
        QStringList expected;
    } cases[] = {
        {"no change: bolivar row only", 40, 10, 0, 0, {"EFECTIVO USD: $10.00", "VUELTO BS: Bs. 0.00"}},
        {"mobile payment in fixed form", 40, 0, 1234.5, 0, {"PAGO MOVIL BS: Bs. 1234.50", "VUELTO BS: Bs. 0.00"}},
        {"change of exactly half a cent prints no dollar row", 1, 0, 0, 0.005, {"VUELTO BS: Bs. 0.01"}},
        {"change above half a cent",
         40,
         20,
         0,
         400,
         {"EFECTIVO USD: $20.00", "VUELTO BS: Bs. 400.00", "VUELTO USD (REF): $10.00"}},
        {"negative amounts print no payment rows", 40, -1, -1, -40, {"VUELTO BS: Bs. -40.00"}},
    };
    // Every row is matched by prefix, so an extra or missing payment row changes the list.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Venta venta = sampleVenta();
        venta.tasaBcvUsada = c.rate;
        venta.pagoEfectivoDolar = c.cash;
        venta.pagoMobileBs = c.mobile;
        venta.vueltoBs = c.change;
        EXPECT_EQ(startingWith(receiptLines(venta), {"EFECTIVO USD", "PAGO MOVIL", "VUELTO"}), c.expected);
    }
}

TEST_F(PdfInvoiceServiceTest, BolivarTextGroupsThousandsWhileFixedFormDoesNot)
{
    // A rate of 1 keeps every amount at 1234.5: the bolivar text groups thousands as 1.234,50,
    // while the dollar total and the mobile row print 1234.50 without grouping.
    Venta venta = sampleVenta();
    venta.totalDolar = 1234.5;
    venta.tasaBcvUsada = 1;
    venta.pagoMobileBs = 1234.5;
    venta.pagoEfectivoDolar = 0;
    const QStringList lines = receiptLines(venta);
    EXPECT_EQ(startingWith(lines, {"TOTAL A PAGAR", "TOTAL REF", "PAGO MOVIL"}),
              (QStringList{"TOTAL A PAGAR: Bs. 1.234,50", "TOTAL REF. USD: $1234.50", "PAGO MOVIL BS: Bs. 1234.50"}));
}

TEST_F(PdfInvoiceServiceTest, RateShowsTwoDecimalsAndARateThatIsNoNumberPrintsZeroBolivars)
{
    Venta venta = sampleVenta();
    // The rate is rounded to two decimals for print: 36.1234 gives 36,12.
    venta.tasaBcvUsada = 36.1234;
    EXPECT_EQ(startingWith(receiptLines(venta), {"TASA BCV"}), QStringList{"TASA BCV REF: Bs. 36,12"});

    // With a rate that is no number, every converted bolivar amount prints 0,00. The dollar total
    // and cash stay at 10.00, VUELTO BS prints its stored 50.00, and no dollar change row appears,
    // since 50 divided by NaN is not above half a cent.
    venta.tasaBcvUsada = kNaN;
    venta.vueltoBs = 50;
    const QStringList lines = receiptLines(venta, {{QStringLiteral("Harina"), 1, 10, 10}});
    EXPECT_EQ(startingWith(lines, {"Harina", "BASE", "IVA G", "TOTAL", "TASA", "EFECTIVO", "VUELTO"}),
              (QStringList{"Harina 1 0,00 0,00", "BASE IMPONIBLE (IVA INC): Bs. 0,00", "IVA G (16.00%): Bs. 0,00",
                           "TOTAL A PAGAR: Bs. 0,00", "TASA BCV REF: Bs. 0,00", "TOTAL REF. USD: $10.00",
                           "EFECTIVO USD: $10.00", "VUELTO BS: Bs. 50.00"}));
}

TEST_F(PdfInvoiceServiceTest, ItemTableHasItsHeaderAloneWithoutLinesAndWrapsLongNames)
{
    // Without PdfItem rows the table is just its header, up to the tax block.
    QStringList lines = receiptLines(sampleVenta());
    EXPECT_EQ(section(lines, "DESCRIPCION CANT P. UNIT TOTAL (Bs)", "BASE"),
              QStringList{"DESCRIPCION CANT P. UNIT TOTAL (Bs)"});

    // A name far wider than the description column must break over several lines.
    const QString longName = QStringLiteral("Aceite de girasol vegetal refinado botella de un litro con tapa");
    const auto job = printReceipt(sampleVenta(), {{longName, 3, 1.5, 4.5}});
    lines = PdfTools::lines(job.pdf);
    const QStringList table = section(lines, "DESCRIPCION CANT P. UNIT TOTAL (Bs)", "BASE");
    ASSERT_GE(table.size(), 3) << "the long name takes more than one line";
    // The first line of the wrapped name carries the amounts: 1.5 USD at 40 is 60,00 and 4.5 USD
    // is 180,00.
    EXPECT_TRUE(table[1].endsWith(" 3 60,00 180,00")) << table[1].toStdString();
    // The content width is 226.77 - 2 x 12 = 202.77 pt, and the description column takes 45% of
    // it, ending near 103.25 pt from the page edge; 1 pt of slack allows for glyph boxes.
    const double column = 12 + 202.77 * 0.45;
    for (const auto &w : PdfTools::words(job.pdf)) {
        if (longName.contains(w.text)) {
            EXPECT_LE(w.xMax, column + 1) << w.text.toStdString();
        }
    }
}

// The job name takes its id part from the sale, whose id a LAN peer chooses ("/" included); as a
// print-to-file name it went unchecked into a path.
TEST_F(PdfInvoiceServiceTest, JobNameUsesTheFirstEightCharactersOrTheWholeShortIdAndItsFileNameIsSafe)
{
    // `job` is what the dialog shows and `file` the print-to-file name. The name takes up to eight
    // characters of the id in upper case, and the file name turns every character outside the
    // plain ASCII letters, digits and underscores seen here into "_": "../../ET" becomes six
    // underscores and "ET".
    struct Case {
        const char *id;
        const char *job;
        const char *file;
    } cases[] = {
        {"3f2a9c1d-7b4e-4f10-9a2b-5c6d7e8f9012", "Ticket_3F2A9C1D.pdf", "Ticket_3F2A9C1D.pdf"},
        {"ab12", "Ticket_AB12.pdf", "Ticket_AB12.pdf"}, // short ids come from sales received over the LAN
        {"abcdefgh", "Ticket_ABCDEFGH.pdf", "Ticket_ABCDEFGH.pdf"},
        {"../../etc/x", "Ticket_../../ET.pdf", "Ticket_______ET.pdf"},
        {"a b\\c:ñ*?", "Ticket_A B\\C:Ñ*.pdf", "Ticket_A_B_C___.pdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh capture for each case, so any line logged by one print fails only that case.
        Log::Capture log;
        Venta venta = sampleVenta();
        venta.id = QString::fromUtf8(c.id);
        const CapturingSink::Job job = printReceipt(venta);
        EXPECT_EQ(job.name, QString::fromUtf8(c.job));
        EXPECT_EQ(job.fileName, QString::fromUtf8(c.file));
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
}

TEST_F(PdfInvoiceServiceTest, ReceiptLogoIsOptionalAndNeverStopsThePrint)
{
    // The files live in the test's own application folder and are written once, before the cases
    // run.
    QDir dir(appDir());
    const QString png = dir.filePath("logo.png");
    const QString text = dir.filePath("logo.txt");
    const QString truncated = dir.filePath("cut.png");
    {
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(120, 60));
        QFile t(text);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("no soy una imagen");
        QFile c(truncated);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        // The first 40 bytes of a PNG: a file that starts like an image but cannot be decoded.
        c.write(pngBytes(120, 60).left(40));
    }
    // The height of a receipt without a logo, the base for the expected height of each case.
    const double plainHeight = PdfTools::pageSize(printReceipt(sampleVenta()).pdf).height;

    // `logged` marks the cases where a file is there but cannot be decoded; a missing file or a
    // folder is skipped without a log line.
    struct Case {
        const char *name;
        QString path;
        bool logo;
        bool logged;
    } cases[] = {
        {"a PNG file", png, true, false},
        {"no file at the path", dir.filePath("missing.png"), false, false},
        {"a folder at the path", appDir(), false, false},
        {"a file that is not an image", text, false, true},
        {"a truncated image", truncated, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().setString("business_logo_path", c.path);
        Log::Capture log;
        const auto job = printReceipt(sampleVenta());
        // The image list of pdfimages starts with two header lines, so what follows is one line
        // per embedded image.
        const QStringList images =
            PdfTools::run("pdfimages", job.pdf, {"-list"}).split('\n', Qt::SkipEmptyParts).mid(2);
        EXPECT_EQ(images.size(), c.logo ? 1 : 0);
        // 120 x 60 pixels scaled into 40 x 40 pt are 40 x 20 pt, and a gap of 6 follows.
        EXPECT_NEAR(PdfTools::pageSize(job.pdf).height, plainHeight + (c.logo ? 26 : 0), 0.01);
        EXPECT_EQ(log.contains("Error loading logo for PDF: "), c.logged) << log.lines().join('\n').toStdString();
        // Whatever happens to the logo, the business name still opens the text, so the print
        // always goes on.
        EXPECT_EQ(PdfTools::lines(job.pdf).value(0), "BODEGA QUIRVANO");
    }
}

TEST_F(PdfInvoiceServiceTest, UnreadableLogoIsLoggedAndLeftOut)
{
    // A valid logo whose read permission is then taken away.
    QString path = QDir(appDir()).filePath("locked.png");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(40, 40));
    }
    QFile::setPermissions(path, QFileDevice::Permissions());
    // If the file still opens, the user ignores permissions; /proc/self/mem then serves as a file
    // that opens but fails every read, and without it the test is skipped.
    if (QFile f(path); f.open(QIODevice::ReadOnly)) {
        // Permissions do not stop this user; a file that opens but fails every read does.
        path = QStringLiteral("/proc/self/mem");
        if (!QFileInfo(path).isFile())
            GTEST_SKIP() << "this user reads files without read permission";
    }
    prefs().setString("business_logo_path", path);
    Log::Capture log;
    const auto job = printReceipt(sampleVenta());
    EXPECT_TRUE(log.contains("Error loading logo for PDF: ")) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(PdfTools::run("pdfimages", job.pdf, {"-list"}).split('\n', Qt::SkipEmptyParts).mid(2).isEmpty());
}

TEST_F(PdfInvoiceServiceTest, PrintFailuresAreLoggedAndTheCallCompletes)
{
    {
        // The sink's exception is caught and logged with a prefix for each document, and the call
        // returns normally; the closing's message is the second line of the same capture.
        Log::Capture log;
        _sink.failWith = "la impresora no responde";
        runTask(PdfInvoiceService::imprimirYGenerarPdf(sampleVenta(), {}, 1, "A", "B"));
        EXPECT_EQ(log.lines(), QStringList{"Error al imprimir PDF: Exception: la impresora no responde"});
        runTask(PdfInvoiceService::imprimirCierreCaja(sampleCierre()));
        EXPECT_EQ(log.lines().value(1), "Error al imprimir PDF de Cierre: Exception: la impresora no responde");
    }
    {
        Log::Capture log;
        // With no sink installed the service logs a bad-state error instead of printing.
        PrintSink::setCurrent(nullptr);
        runTask(PdfInvoiceService::imprimirYGenerarPdf(sampleVenta(), {}, 1, "A", "B"));
        EXPECT_EQ(log.lines(), QStringList{"Error al imprimir PDF: Bad state: no print facility is set up"});
    }
    {
        // A document the PDF library cannot write (taller than a PDF page may be).
        Log::Capture log;
        _sink.failWith = nullptr;
        PrintSink::setCurrent(&_sink);
        CierreCaja cierre = sampleCierre();
        // 2000 line breaks make the closing taller than a PDF page may be, so building it fails
        // inside the PDF library; the error is logged once, with the library's message after the
        // prefix.
        cierre.observaciones = QString(2000, QLatin1Char('\n')) + "fin";
        runTask(PdfInvoiceService::imprimirCierreCaja(cierre));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("Error al imprimir PDF de Cierre: Exception: PDF library error"))
            << log.lines()[0].toStdString();
    }
}

TEST_F(PdfInvoiceServiceTest, CancelledDialogBuildsNothingAndCompletes)
{
    // The sink records the job but never calls the document callback, so no PDF is built and
    // nothing is logged.
    _sink.cancel = true;
    Log::Capture log;
    runTask(PdfInvoiceService::imprimirYGenerarPdf(sampleVenta(), {}, 1, "A", "B"));
    ASSERT_EQ(_sink.jobs.size(), 1);
    EXPECT_TRUE(_sink.jobs[0].pdf.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(PdfInvoiceServiceTest, SettingsThatCannotBeReadReachTheCallerBeforeAnythingIsShown)
{
    // A setting stored with the wrong type throws TypeError out of the print call, before any job
    // reaches the sink. `receipt` marks the settings read only by the receipt, so the closing
    // still prints while the receipt throws.
    struct Case {
        const char *name;
        std::function<void()> store;
        bool receipt; // only the receipt reads it
    } cases[] = {
        {"IVA stored as text", [] { prefs().setString("fiscal_iva", "16"); }, true},
        {"IVA stored as an int", [] { prefs().setInt("fiscal_iva", 16); }, true},
        {"logo path stored as a bool", [] { prefs().setBool("business_logo_path", false); }, true},
        {"name stored as an int", [] { prefs().setInt("fiscal_nombre", 5); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().clear();
        c.store();
        // Jobs are cleared once for both calls, so the count afterwards is the one closing job, or
        // none when both throw.
        _sink.jobs.clear();
        EXPECT_THROW(runTask(PdfInvoiceService::imprimirYGenerarPdf(sampleVenta(), {}, 1, "A", "B")), TypeError);
        if (c.receipt)
            EXPECT_NO_THROW(runTask(PdfInvoiceService::imprimirCierreCaja(sampleCierre())));
        else
            EXPECT_THROW(runTask(PdfInvoiceService::imprimirCierreCaja(sampleCierre())), TypeError);
        EXPECT_EQ(_sink.jobs.size(), c.receipt ? 1 : 0);
    }
}

// ---- Cash-closing report ----

TEST_F(PdfInvoiceServiceTest, ZReportPrintsEveryBlockInOrder)
{
    // The job name is "Cierre_" and the closing date as yyyy-MM-dd.
    const auto job = printCierre(sampleCierre());
    EXPECT_EQ(job.name, "Cierre_2025-03-05.pdf");
    // Differences are counted minus expected: 296.50 - 300 prints "$-3.50", and a zero or positive
    // difference gets a leading "+", as in "+Bs. 0.00" and "+Bs. 12.00". The closing time shows
    // hours and minutes only.
    const QStringList expected = {
        "BODEGA QUIRVANO",
        "CONTRIBUYENTE ORDINARIO",
        "RIF: J-12345678-9",
        "Av. Principal, Turvelo, Sandemar",
        "TEL: 0414-5550123",
        "REPORTE DE CIERRE DE CAJA",
        "CONTROL Z-REPORT",
        "FECHA CIERRE: 5/3/2025 18:04",
        "FACTURA INICIAL: 00000120",
        "FACTURA FINAL: 00000157",
        "RESUMEN DE VENTAS:",
        "TOTAL VENDIDO: $1234.50",
        "FONDOS Y VUELTOS DE CAJA:",
        "Fondo Inicial USD: $20.00",
        "Fondo Inicial Bs: Bs. 500.00",
        "Vuelto Bs Entregado: Bs. 150.00",
        "CONCILIACION DE CAJA:",
        "EFECTIVO USD:",
        "Esperado: $300.00",
        "Contado Real: $296.50",
        "Diferencia USD: $-3.50",
        "EFECTIVO BS (CAJA):",
        "Esperado (Fondo-Vuelto): Bs. 350.00",
        "Contado Real: Bs. 350.00",
        "Diferencia Bs: +Bs. 0.00",
        "PAGO MOVIL BS (BANCO):",
        "Esperado en Banco: Bs. 8000.00",
        "Ingresado Real: Bs. 8012.00",
        "Diferencia Banco: +Bs. 12.00",
        "OBSERVACIONES:",
        "Faltan 3,50 dólares; se revisará con el cajero.",
        "FIRMA CAJERO FIRMA SUPERVISOR",
        "COMPROBANTE DE ARQUEO INTERNO",
        "KESTRAL - VELNORPOS",
    };
    EXPECT_EQ(PdfTools::lines(job.pdf), expected);
    const auto size = PdfTools::pageSize(job.pdf);
    EXPECT_EQ(size.pages, 1);
    EXPECT_NEAR(size.width, 226.77, 0.01);
    EXPECT_FALSE(PdfTools::fonts(job.pdf).contains(QLatin1String("yes")));

    // The indented labels print indented by their two blanks.
    EXPECT_GT(PdfTools::word(job.pdf, "Esperado:").xMin, PdfTools::word(job.pdf, "EFECTIVO").xMin + 3);
}

TEST_F(PdfInvoiceServiceTest, ZReportOptionalBlocksFollowTheirAmounts)
{
    // The funds block lists only its non-zero amounts and vanishes when all three are zero. The
    // bolivar cash block vanishes when both its expected and counted amounts are zero, and the
    // remarks block when they are empty or absent.
    struct Case {
        const char *name;
        std::function<void(CierreCaja &)> change;
        QStringList funds; // the lines from "FONDOS..." up to "CONCILIACION"; empty: no block
        bool bolivarCash;
        bool remarks;
    } cases[] = {
        {"no funds and no change",
         [](CierreCaja &c) { c.fondoEfectivoUsd = c.fondoEfectivoBs = c.totalVueltoBs = 0; },
         {},
         true,
         true},
        {"only change given",
         [](CierreCaja &c) { c.fondoEfectivoUsd = c.fondoEfectivoBs = 0; },
         {"FONDOS Y VUELTOS DE CAJA:", "Vuelto Bs Entregado: Bs. 150.00"},
         true,
         true},
        {"no bolivar cash expected or counted, remarks empty",
         [](CierreCaja &c) {
             c.esperadoEfectivoBs = c.realEfectivoBs = 0;
             c.observaciones = QString();
         },
         {"FONDOS Y VUELTOS DE CAJA:", "Fondo Inicial USD: $20.00", "Fondo Inicial Bs: Bs. 500.00",
          "Vuelto Bs Entregado: Bs. 150.00"},
         false,
         false},
        {"remarks absent",
         [](CierreCaja &c) { c.observaciones = std::nullopt; },
         {"FONDOS Y VUELTOS DE CAJA:", "Fondo Inicial USD: $20.00", "Fondo Inicial Bs: Bs. 500.00",
          "Vuelto Bs Entregado: Bs. 150.00"},
         true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CierreCaja cierre = sampleCierre();
        c.change(cierre);
        const QStringList lines = PdfTools::lines(printCierre(cierre).pdf);
        // The funds block, when printed, follows the sales total directly.
        const qsizetype total = lines.indexOf("TOTAL VENDIDO: $1234.50");
        ASSERT_GE(total, 0);
        if (c.funds.isEmpty())
            EXPECT_EQ(lines.value(total + 1), "CONCILIACION DE CAJA:");
        else
            EXPECT_EQ(section(lines, "FONDOS Y VUELTOS DE CAJA:", "CONCILIACION"), c.funds);
        EXPECT_EQ(lines.contains("EFECTIVO BS (CAJA):"), c.bolivarCash);
        EXPECT_EQ(lines.contains("OBSERVACIONES:"), c.remarks);
        // The bank block is its heading and three rows, so the next block starts four lines after
        // it.
        EXPECT_EQ(lines.indexOf("PAGO MOVIL BS (BANCO):") + 4,
                  lines.indexOf(c.remarks ? "OBSERVACIONES:" : "FIRMA CAJERO FIRMA SUPERVISOR"));
    }
}

TEST_F(PdfInvoiceServiceTest, ZReportDifferencesAreSignedAndColouredByTheirCents)
{
    // `ink` is the colour of the printed difference: red for a shortfall and green otherwise. The
    // sign and colour follow the difference once it is rounded to cents.
    struct Case {
        const char *name;
        double expected, counted;
        const char *text;
        PdfTools::Ink ink;
    } cases[] = {
        {"balanced", 300, 300, "+$0.00", PdfTools::Ink::Green},
        {"short", 300, 296.5, "$-3.50", PdfTools::Ink::Red},
        {"over", 300, 312, "+$12.00", PdfTools::Ink::Green},
        // What adding up fractional amounts leaves is no shortfall: balanced, green.
        {"short by under half a cent", 0.3, 0.1 + 0.2 - 0.004, "+$0.00", PdfTools::Ink::Green},
        {"short by half a cent", 10, 9.995, "$-0.01", PdfTools::Ink::Red},
        {"not a number", kNaN, 5, "$NaN", PdfTools::Ink::Green},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CierreCaja cierre = sampleCierre();
        cierre.esperadoEfectivoUsd = c.expected;
        cierre.realEfectivoUsd = c.counted;
        const QByteArray pdf = printCierre(cierre).pdf;
        EXPECT_EQ(startingWith(PdfTools::lines(pdf), {"Diferencia USD"}),
                  QStringList{QString("Diferencia USD: ") + c.text});
        // The word found first is the "Diferencia" of the dollar row, the first of the three
        // difference rows.
        const PdfTools::Word label = PdfTools::word(pdf, "Diferencia"); // "  Diferencia USD:"
        EXPECT_STREQ(PdfTools::inkName(PdfTools::inkOf(pdf, lastOnRow(pdf, label))), PdfTools::inkName(c.ink));
        EXPECT_STREQ(PdfTools::inkName(PdfTools::inkOf(pdf, label)), "black") << "the label stays black";
    }

    // The bolivar differences follow the same rule.
    CierreCaja cierre = sampleCierre();
    // 349.999 - 350 rounds to zero and prints "+Bs. 0.00" in green; 7990 - 8000 prints "Bs.
    // -10.00" in red.
    cierre.realEfectivoBs = 349.999;
    cierre.realPagoMovilBs = 7990;
    const QByteArray pdf = printCierre(cierre).pdf;
    EXPECT_EQ(startingWith(PdfTools::lines(pdf), {"Diferencia B"}),
              (QStringList{"Diferencia Bs: +Bs. 0.00", "Diferencia Banco: Bs. -10.00"}));
    EXPECT_STREQ(PdfTools::inkName(PdfTools::inkOf(pdf, PdfTools::word(pdf, "+Bs."))), "green");
    EXPECT_STREQ(PdfTools::inkName(PdfTools::inkOf(pdf, PdfTools::word(pdf, "-10.00"))), "red");
}

TEST_F(PdfInvoiceServiceTest, ZReportDatesAndNumbers)
{
    CierreCaja cierre = sampleCierre();
    // The invoice numbers are zero-filled to eight digits like the receipt's; 123456789 prints in
    // full.
    cierre.facturaInicial = 0;
    cierre.facturaFinal = 123456789;
    cierre.fechaCierre = DateTime::local(2025, 11, 25, 7, 5, 59);
    const auto job = printCierre(cierre);
    EXPECT_EQ(job.name, "Cierre_2025-11-25.pdf");
    EXPECT_EQ(startingWith(PdfTools::lines(job.pdf), {"FECHA", "FACTURA"}),
              (QStringList{"FECHA CIERRE: 25/11/2025 07:05", "FACTURA INICIAL: 00000000", "FACTURA FINAL: 123456789"}));

    // A closing stored as UTC prints and names its local date.
    cierre.fechaCierre = DateTime::utc(2025, 3, 6, 2, 30);
    const auto late = printCierre(cierre);
    EXPECT_EQ(late.name, "Cierre_2025-03-05.pdf");
    EXPECT_EQ(startingWith(PdfTools::lines(late.pdf), {"FECHA"}), QStringList{"FECHA CIERRE: 5/3/2025 22:30"});
}

TEST_F(PdfInvoiceServiceTest, ZReportLongRemarksWrapWithinTheContentWidth)
{
    CierreCaja cierre = sampleCierre();
    QString remarks;
    // Twelve short words repeated make remarks wider than the content width.
    for (int i = 0; i < 12; ++i)
        remarks += QStringLiteral("billete%1 roto ").arg(i);
    cierre.observaciones = remarks.trimmed();
    const auto job = printCierre(cierre);
    const QStringList block = section(PdfTools::lines(job.pdf), "OBSERVACIONES:", "FIRMA");
    ASSERT_GE(block.size(), 3);
    // Rejoining the wrapped lines with spaces must give back the remarks, so lines break only at
    // the spaces.
    EXPECT_EQ(block.mid(1).join(' '), remarks.trimmed());
    // No word may reach past the right margin at 226.77 - 12 pt, with 1 pt of slack.
    for (const auto &w : PdfTools::words(job.pdf))
        EXPECT_LE(w.xMax, 226.77 - 12 + 1) << w.text.toStdString();
}

// Writes a sample receipt and Z report for a look by eye when VELNOR_SAMPLE_DIR names a folder.
TEST_F(PdfInvoiceServiceTest, WritesSampleDocuments)
{
    // Without the variable the test is skipped, so a normal run writes nothing outside its
    // application folder.
    const QString out = qEnvironmentVariable("VELNOR_SAMPLE_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set VELNOR_SAMPLE_DIR to a folder to write the sample PDFs";
    const QString logo = QDir(appDir()).filePath("logo.png");
    {
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(160, 120));
    }
    prefs().setString("fiscal_nombre", "Bodega Quirvano");
    prefs().setString("fiscal_direccion", "Av. Principal de Turvelo, Edif. Las Acacias, Local 3, Sandemar");
    prefs().setString("business_logo_path", logo);

    // A sale with an exempt line, two taxed lines, a rate with more than two decimals, both kinds
    // of payment and change, for a receipt that shows every row.
    Venta venta = sampleVenta();
    venta.totalDolar = 23.75;
    venta.tasaBcvUsada = 36.1234;
    venta.pagoEfectivoDolar = 20;
    venta.pagoMobileBs = 150;
    venta.vueltoBs = 36.12;
    venta.itemsJson = QStringLiteral(R"([{"precioDolar":1.25,"cantidad":4,"exentoIva":true},)"
                                     R"({"precioDolar":3.5,"cantidad":1,"exentoIva":false},)"
                                     R"({"precioDolar":7.125,"cantidad":2,"exentoIva":false}])");
    const auto receipt =
        printReceipt(venta,
                     {{QStringLiteral("Harina PAN blanca 1 kg"), 4, 1.25, 5.0},
                      {QStringLiteral("Café molido El Peñón"), 1, 3.5, 3.5},
                      {QStringLiteral("Aceite de girasol vegetal refinado botella de un litro"), 2, 7.125, 14.25}},
                     1234, QStringLiteral("María Núñez"), QStringLiteral("v-18.765.432"));
    CierreCaja cierre = sampleCierre();
    // 7990.5 Bs in the bank against 8000 expected gives the sample report a red bank difference.
    cierre.realPagoMovilBs = 7990.5;
    const auto z = printCierre(cierre);
    for (const auto &[name, pdf] :
         {std::pair{QStringLiteral("receipt.pdf"), receipt.pdf}, std::pair{QStringLiteral("z_report.pdf"), z.pdf}}) {
        QFile f(QDir(out).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
    }
}

} // namespace

// Measures the receipt of a 50-line sale rendered to PDF bytes by the till's own service
// (PdfInvoiceService::buildReceiptPdf: the tax split from the sale's stored lines, the amounts
// formatted, the layout measured and wrapped, the page written by libharu and compressed).
//
// Floor: libharu alone writing the same page: the same page size, the same two standard fonts
// (not embedded, WinAnsiEncoding), the same texts in the same fonts, sizes and colours at the same
// places, already measured and wrapped (taken, untimed, from the receipt's own layout), each font
// and colour set only when it changes, and the document compressed and saved to memory as the
// service saves it. The floor's bytes are checked to be the service's. The ratio is the median of
// alternating rounds of the two in this run, each round rendering the receipt kRendersPerRound
// times; the parts of the service's time are printed beside it.
//
// What the service adds to the floor is its own work: the tax split reads the 50 lines' amounts
// from the stored JSON, about 100 amounts are formatted, and each of the page's texts is converted,
// measured, wrapped and placed once, as the document is built; the PDF library's part is the
// floor's (the same calls, the same bytes).

#include "bench_store.h"

#include "models/sale_line.h"
#include "services/pdf_invoice_service.h"
#include "services/pdf_layout.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLines = 50;
constexpr int kRounds = 15;
constexpr int kRendersPerRound = 20;

struct Receipt {
    Venta venta;
    QList<PdfItem> items;
    int64_t nroFactura = 1234;
    QString buyerName = QStringLiteral("María Fernanda Gutiérrez");
    QString buyerRif = QStringLiteral("V-18456789");
    PdfReceiptSettings settings;

    PdfLayout layout() const
    {
        return PdfInvoiceService::receiptLayout(venta, items, nroFactura, buyerName, buyerRif, settings, {});
    }
    QByteArray pdf() const
    {
        return PdfInvoiceService::buildReceiptPdf(venta, items, nroFactura, buyerName, buyerRif, settings, {});
    }
};

// A sale of 50 lines as the till stores it: names of a grocery's shelves, some long enough to
// wrap in the description column, a few exempt of IVA.
Receipt fiftyLineSale()
{
    static const char *const names[] = {
        "Harina de maíz precocida blanca 1 kg",
        "Arroz tipo I 1 kg",
        "Aceite vegetal de soya 1 L",
        "Pasta larga spaghetti 500 g",
        "Azúcar refinada 1 kg",
        "Café molido tradicional 250 g",
        "Leche en polvo completa 400 g",
        "Queso blanco llanero",
        "Mantequilla con sal 250 g",
        "Detergente en polvo multiusos aroma limón 2 kg",
        "Jabón de tocador",
        "Papel higiénico doble hoja 4 rollos",
        "Salsa de tomate 397 g",
        "Mayonesa 445 g",
        "Atún en aceite 140 g",
        "Sardinas en salsa de tomate 170 g",
        "Caraotas negras 500 g",
        "Galletas de soda paquete familiar",
        "Refresco de cola 2 L",
        "Agua mineral 1,5 L",
    };
    Receipt r;
    std::vector<SaleLine> lines;
    double total = 0;
    for (int i = 0; i < kLines; ++i) {
        const QString nombre = QString::fromUtf8(names[i % std::size(names)]);
        const int64_t cantidad = 1 + i % 4;
        const double precio = 0.85 + (i * 37 % 500) / 100.0;
        lines.push_back(SaleLine{.nombre = nombre,
                                 .codigoBarras = QStringLiteral("75910%1").arg(i, 8, 10, QLatin1Char('0')),
                                 .precioDolar = precio,
                                 .cantidad = cantidad,
                                 .exentoIva = i % 7 == 0});
        r.items.append(PdfItem{nombre, cantidad, precio, precio * static_cast<double>(cantidad)});
        total += precio * static_cast<double>(cantidad);
    }
    r.venta = Venta{.id = QStringLiteral("3f2a9c1d-7b4e-4f10-9a2b-5c6d7e8f9012"),
                    .totalDolar = total,
                    .fechaVenta = DateTime::local(2026, 3, 5, 9, 7, 3),
                    .pagoEfectivoDolar = 100,
                    .pagoMobileBs = 1500,
                    .vueltoBs = 12.5,
                    .tasaBcvUsada = 36.58,
                    .itemsJson = saleLinesJson(lines)};
    r.settings.business = {QStringLiteral("Bodega La Esquina de Turvelo"), QStringLiteral("J-40123456-7"),
                           QStringLiteral("Avenida Principal de Turvelo, edificio Las Acacias, local 12"),
                           QStringLiteral("0212-555-0147")};
    r.settings.iva = 16;
    r.settings.modoIva = QStringLiteral("incluido");
    return r;
}

// The floor: the laid-out page written with libharu's own calls and nothing else.
QByteArray writeBare(const PdfLayout::Page &page, const QByteArray &title)
{
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Font regular = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    HPDF_Font bold = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
    HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "VelnorPOS");
    HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, title.constData());
    HPDF_Page p = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(p, static_cast<HPDF_REAL>(page.width));
    HPDF_Page_SetHeight(p, static_cast<HPDF_REAL>(page.height));
    HPDF_Font font = nullptr;
    HPDF_REAL size = 0;
    QRgb fill = 0;
    bool fillSet = false;
    const auto setFill = [&](QRgb color) {
        color &= 0xFFFFFF;
        if (fillSet && fill == color)
            return;
        HPDF_Page_SetRGBFill(p, static_cast<HPDF_REAL>(qRed(color) / 255.0),
                             static_cast<HPDF_REAL>(qGreen(color) / 255.0),
                             static_cast<HPDF_REAL>(qBlue(color) / 255.0));
        fill = color;
        fillSet = true;
    };
    for (const PdfLayout::Mark &mark : page.marks) {
        if (const auto *t = std::get_if<PdfLayout::PlacedText>(&mark)) {
            HPDF_Page_BeginText(p);
            HPDF_Font f = t->style.bold ? bold : regular;
            if (f != font || static_cast<HPDF_REAL>(t->style.size) != size) {
                font = f;
                size = static_cast<HPDF_REAL>(t->style.size);
                HPDF_Page_SetFontAndSize(p, font, size);
            }
            setFill(t->style.color);
            HPDF_Page_TextOut(p, static_cast<HPDF_REAL>(t->x), static_cast<HPDF_REAL>(t->baseline), page.text(*t));
            HPDF_Page_EndText(p);
        } else if (const auto *rule = std::get_if<PdfLayout::PlacedRule>(&mark)) {
            const HPDF_UINT16 pattern[2] = {rule->dash, rule->space};
            HPDF_Page_GSave(p);
            HPDF_Page_SetDash(p, pattern, 2, 0);
            HPDF_Page_SetLineWidth(p, static_cast<HPDF_REAL>(rule->lineWidth));
            HPDF_Page_SetRGBStroke(p, 0, 0, 0);
            HPDF_Page_MoveTo(p, static_cast<HPDF_REAL>(rule->left), static_cast<HPDF_REAL>(rule->y));
            HPDF_Page_LineTo(p, static_cast<HPDF_REAL>(rule->right), static_cast<HPDF_REAL>(rule->y));
            HPDF_Page_Stroke(p);
            HPDF_Page_GRestore(p);
        } else {
            std::fprintf(stderr, "the receipt holds a mark the floor does not write\n");
            std::exit(1);
        }
    }
    HPDF_SaveToStream(pdf);
    HPDF_UINT32 bytesLeft = HPDF_GetStreamSize(pdf);
    QByteArray bytes(static_cast<qsizetype>(bytesLeft), Qt::Uninitialized);
    HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE *>(bytes.data()), &bytesLeft);
    bytes.truncate(static_cast<qsizetype>(bytesLeft));
    HPDF_Free(pdf);
    return bytes;
}

const Receipt &receipt()
{
    static const Receipt r = fiftyLineSale();
    return r;
}

const PdfLayout::Page &placedPage()
{
    static const PdfLayout::Page page = receipt().layout().place();
    return page;
}

const QByteArray &title()
{
    static const QByteArray t = PdfInvoiceService::receiptJobName(receipt().venta).toLatin1();
    return t;
}

void BM_Receipt(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(receipt().pdf());
}
BENCHMARK(BM_Receipt)->Unit(benchmark::kMicrosecond);

void BM_ReceiptFloor(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(writeBare(placedPage(), title()));
}
BENCHMARK(BM_ReceiptFloor)->Unit(benchmark::kMicrosecond);

void BM_ReceiptRatio(benchmark::State &state)
{
    const Receipt &r = receipt();
    const bool same = r.pdf() == writeBare(placedPage(), title());
    for (auto _ : state) {
        double opUs = 0, floorUs = 0;
        const double ratio = BenchStore::medianRatio(
            kRounds,
            [&] {
                for (int i = 0; i < kRendersPerRound; ++i)
                    benchmark::DoNotOptimize(r.pdf());
            },
            [&] {
                for (int i = 0; i < kRendersPerRound; ++i)
                    benchmark::DoNotOptimize(writeBare(placedPage(), title()));
            },
            &opUs, &floorUs);
        state.counters["ratio"] = ratio;
        const double layoutUs = BenchStore::medianUs(kRounds,
                                                     [&] {
                                                         for (int i = 0; i < kRendersPerRound; ++i)
                                                             benchmark::DoNotOptimize(r.layout().place());
                                                     }) /
                                kRendersPerRound;
        const double taxUs =
            BenchStore::medianUs(kRounds,
                                 [&] {
                                     for (int i = 0; i < kRendersPerRound; ++i)
                                         benchmark::DoNotOptimize(PdfInvoiceService::taxBreakdown(
                                             r.venta.itemsJson, r.venta.totalDolar * r.venta.tasaBcvUsada,
                                             r.venta.tasaBcvUsada, r.settings.iva, r.settings.modoIva));
                                 }) /
            kRendersPerRound;
        std::printf("receipt of %d lines: %.1f us, libharu alone %.1f us, ratio %.2f (median of %d alternating "
                    "rounds of %d renders; %lld marks on a page of %.1f pt; the floor's bytes %s the service's)\n",
                    kLines, opUs / kRendersPerRound, floorUs / kRendersPerRound, ratio, kRounds, kRendersPerRound,
                    static_cast<long long>(placedPage().marks.size()), placedPage().height,
                    same ? "are" : "differ from");
        std::printf("  of the service's time: the document laid out %.1f us, of which the tax split %.1f us "
                    "(each alone, in a loop of its own)\n",
                    layoutUs, taxUs);
    }
}
BENCHMARK(BM_ReceiptRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchStore::runBenchmarks(argc, argv);
}

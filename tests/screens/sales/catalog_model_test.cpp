#include "screens/sales/catalog_model.h"
#include "screens/sales/sales_catalog.h"
#include "theme/app_theme.h"
#include "widgets/painted_text.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

// A paint device that keeps the texts drawn on it, in order, and draws nothing.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : _size(size) {}
    QPaintEngine *paintEngine() const override { return &_engine; }
    const QStringList &texts() const { return _engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return _size.width();
        case PdmHeight: return _size.height();
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmWidthMM: return _size.width() * 254 / 960;
        case PdmHeightMM: return _size.height() * 254 / 960;
        default: return 96; // the logical and physical resolution of the screen the card is painted for
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
        Type type() const override { return User; }
        QStringList texts;
    };
    QSize _size;
    mutable Engine _engine;
};

// A product name of 10,000 characters froze the till: the card cut it one character at a time
// and measured what was left again (122 ms a paint at 1,000 characters, 9.3 s at 10,000). The card
// shows the name's start on two lines, the second ending in an ellipsis, after measuring no more
// than those two lines' worth of text.
TEST(CatalogDelegate, ATenThousandCharacterNameIsFittedInALinesWorthOfMeasuring)
{
    QString words;
    while (words.size() < 10000)
        words += QStringLiteral("Harina de maíz precocida ");
    const QString noBlank = QString(10000, QLatin1Char('m'));
    for (const QString &nombre : {words, noBlank}) {
        SCOPED_TRACE(nombre.left(20).toStdString());
        SalesCatalog catalog;
        catalog.load({Producto{.id = QStringLiteral("id-long"),
                               .codigoBarras = QStringLiteral("7591"),
                               .nombre = nombre,
                               .precioDolar = 2,
                               .stockLocal = 40}},
                     QString());
        const CatalogModel model(catalog, nullptr);
        const double tasa = 36.5;
        const CatalogDelegate delegate(model, catalog, tasa, nullptr);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, CatalogDelegate::kCardHeight);

        TextRecorder card(option.rect.size());
        const qint64 before = UiKit::measuredCharacters();
        {
            QPainter painter(&card);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        const qint64 measured = UiKit::measuredCharacters() - before;
        EXPECT_GT(measured, 0) << "the name was fitted without the kit's bounded measuring";
        EXPECT_LE(measured, 1000);

        // The name's two lines are the first texts after the icon; together they start the name.
        const QStringList &texts = card.texts();
        ASSERT_GE(texts.size(), 3);
        const QString first = texts[1];
        const QString second = texts[2];
        ASSERT_TRUE(second.endsWith(QChar(0x2026))) << second.toStdString();
        EXPECT_TRUE(nombre.startsWith(first)) << first.toStdString();
        EXPECT_TRUE(nombre.mid(first.size()).trimmed().startsWith(second.chopped(1))) << second.toStdString();
        const QFontMetricsF metrics(AppTheme::font(13, 600));
        const double column = CatalogDelegate::addButtonRect(option.rect).left() - 8 - (2 + 10 + 36 + 10);
        EXPECT_LE(metrics.horizontalAdvance(first), column + 0.5);
        EXPECT_LE(metrics.horizontalAdvance(second), column + 0.5);
        EXPECT_GT(metrics.horizontalAdvance(first), column / 2) << "the first line is all but empty";
    }
}

} // namespace

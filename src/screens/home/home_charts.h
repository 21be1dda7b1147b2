#pragma once

#include "screens/home/home_figures.h"

#include <QVariantAnimation>
#include <QWidget>

#include <vector>

// The dashboard's sales chart: one column per bucket, all of equal width, aligned at the bottom of
// a 150 px area: the amount ("$" and whole dollars, nothing for 0), a 20 px bar as high as the
// chart scale says (at least 5, blue above 0, light grey otherwise) and the bucket's label. The
// bars move to new heights in 500 ms.
class SalesBarChart final : public QWidget {
    Q_OBJECT
public:
    explicit SalesBarChart(QWidget *parent = nullptr);

    void setBuckets(std::vector<ChartBucket> buckets, double chartMax);
    const std::vector<ChartBucket> &buckets() const { return _buckets; }
    // The heights the bars are moving to.
    const std::vector<double> &barHeights() const { return _targets; }
    // The text above each bar.
    QStringList amountTexts() const;

    QSize sizeHint() const override { return {400, kHeight}; }
    QSize minimumSizeHint() const override { return {200, kHeight}; }

    static constexpr int kHeight = 150;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<ChartBucket> _buckets;
    std::vector<double> _from;
    std::vector<double> _targets;
    QVariantAnimation _animation;
};

// The payment split's bar: 12 px high with round ends, a blue cash segment ("Efectivo USD") and a
// grey-green mobile one ("Pago Móvil Bs"), each as wide as its share rounded to a whole number;
// a segment is drawn only when its share is above 0; a light grey bar when both are 0.
class PaymentSplitBar final : public QWidget {
    Q_OBJECT
public:
    explicit PaymentSplitBar(QWidget *parent = nullptr);

    void setShares(double cashShare, double mobileShare);
    // The segments' widths in whole-number parts (0 for a segment not drawn).
    int cashParts() const { return _cashParts; }
    int mobileParts() const { return _mobileParts; }

    QSize sizeHint() const override { return {300, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The x where the cash segment ends, in this widget's coordinates.
    double cashEnd() const;
    int _cashParts = 0;
    int _mobileParts = 0;
};

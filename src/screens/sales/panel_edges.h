#pragma once

#include "screens/sales/panel_layout.h"

#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>

class QMouseEvent;
class QPaintEvent;

// The bar between two of the sales page's panels: a horizontal drag reports its movement since
// the last report.
class ResizeHandle final : public QWidget {
public:
    explicit ResizeHandle(std::function<void(double dx)> onDrag, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(double)> _onDrag;
    double _lastX = 0;
};

// What stands in a folded panel's place: a 40-pixel strip named `objectName` with two icons; a
// tap anywhere on it runs `onTap` (opening the panel again).
QWidget *collapsedPanelStrip(const QString &objectName, char16_t first, QRgb firstColor, char16_t second,
                             QRgb secondColor, std::function<void()> onTap);

#pragma once

#include <QAbstractButton>

// An on/off switch in the theme's colours (a track with a round thumb). Checkable; a click
// toggles it like any checkable button.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

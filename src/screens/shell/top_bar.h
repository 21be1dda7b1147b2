#pragma once

#include "screens/common/app_services.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class RateChip;

// The strip along the top of the main window: the business name and fiscal id, the reminder of
// the sales page's keys, and the rate chip. The main layout sets the name, id and syncing flag.
class TopBar final : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(RateServices &services, QWidget *parent = nullptr);

    static constexpr int kHeight = 38;
    static QString shortcutsText();
    // "RIF: " and the id trimmed in upper case when it begins with J, G or C; else "".
    static QString formatBusinessId(const QString &id);

    void setBusiness(const QString &name, const QString &id);
    void setSyncing(bool syncing);

    QString businessNameText() const;
    QString businessIdText() const; // what is shown after the name, "" when nothing
    RateChip *rateChip() const { return _chip; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_name;
    QLabel *_id;
    RateChip *_chip;
};

// The framed rate box: "<label of the source>: <rate> Bs/<sign>", followed by
// " · predeterminada, sin actualizar" while the rate is the built-in default, and a status mark
// (a spinner while a forced refresh runs, else a sync symbol). Follows the rate, its source and
// that mark as they change. A single tap (once the double-tap interval has passed) emits
// tapped(); a double tap emits doubleTapped() only.
class RateChip final : public QWidget {
    Q_OBJECT
public:
    explicit RateChip(RateServices &services, QWidget *parent = nullptr);

    // "Dólar Oficial (BCV): 36.12 Bs/$".
    static QString chipText(const QString &label, double rate, const QString &code);
    QString text() const;
    void setSyncing(bool syncing);
    bool isSyncing() const { return _syncing; }

Q_SIGNALS:
    void tapped();
    void doubleTapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    RateServices &_services;
    QLabel *_label;
    QWidget *_mark;
    bool _syncing = false;
    bool _swallowRelease = false;
    QTimer _singleTap;
    QTimer _spin;
    int _spinAngle = 0;
    Subscription _rateSub;
    Subscription _typeSub;
    Subscription _defaultSub;
};

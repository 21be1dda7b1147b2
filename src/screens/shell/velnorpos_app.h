#pragma once

#include "core/observable_value.h"
#include "screens/common/app_services.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// The main window: shows one screen at a time, filling it, and replaces one with the next in a
// fade. Dialogs of the dialog host open over it.
class SalesScreen;

class AppWindow final : public QWidget {
    Q_OBJECT
public:
    explicit AppWindow(QWidget *parent = nullptr);

    QWidget *currentScreen() const { return _current; }
    void setScreen(QWidget *screen);
    // Lays `next` over the current screen and fades it in over `durationMs` (no easing); the old
    // screen is deleted when the fade ends and cannot be returned to.
    void replaceWithFade(QWidget *next, int durationMs = 600);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> _current;
};

// The application root and its composition root: it builds the service sets once, over the
// process-wide services, and hands them to the screens; then the light theme, the title
// "Velnorpos POS", the English (US) locale and the splash screen as the first screen, which gives
// way to the main layout.
class VelnorposApp final {
public:
    VelnorposApp();
    ~VelnorposApp();
    VelnorposApp(const VelnorposApp &) = delete;
    VelnorposApp &operator=(const VelnorposApp &) = delete;

    AppWindow *window() const { return _window; }
    AppServices &services() { return _services; }
    int exec();

private:
    AppServices _services;
    AppWindow *_window;
};

// A sales page outside the main layout, built over the sets given (they outlive it). Its "Ver todos
// los productos" puts a standalone inventory page, with its sidebar, in the sales page's place: in
// a fade when the window shows the sales page as its screen, else in its parent's layout (or at its
// geometry); the sales page is deleted. That inventory's "Punto de Venta" calls onNavigateToSales.
SalesScreen *buildStandaloneSalesScreen(ObservableValue<int> *activeIndexNotifier, RateServices &rates,
                                        SalesServices &sales, DesktopServices &desktop,
                                        std::function<void()> onNavigateToSales, QWidget *parent = nullptr);

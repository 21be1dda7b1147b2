#pragma once

// The shop every screenshot writer renders: a store seeded with a realistic catalogue, clients,
// suppliers, a month of sales with credit accounts and cash closings, the business profile and
// the rates, at a fixed moment; and the main window at each of the two screen sizes the program
// must fit, with the main layout over service sets that never reach the network or the clock.
// Two runs render the same pixels.
#include "local_http_server.h"
#include "page_test.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/shell/page_table.h"
#include "screens/shell/velnorpos_app.h"

#include <QAbstractAnimation>
#include <QBasicTimer>
#include <QSize>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class ObjectStore;
class QAbstractButton;
class InstantAnimations;

namespace ScreenshotShop {

// Wednesday 11 March 2026, 15:00 local time: "now" in every screenshot.
DateTime now();
// The BCV rate in force (bolívares per dollar).
inline constexpr double kTasa = 36.5;
// The business name the top bar and the documents show.
QString businessName();

// The catalogue: 200 products in five categories, a few out of stock or low, in store order.
const std::vector<Producto> &products();
// The clients, suppliers, sales (a month of them, credit sales and their instalments included)
// and cash closings, all with fixed ids.
std::vector<Cliente> clients();
std::vector<Proveedor> suppliers();
std::vector<Venta> sales();
std::vector<CierreCaja> closings();

// Puts all of the above into `store`, in one transaction per collection.
void seedStore(ObjectStore &store);
// The business profile, the stored rates and their history, prices and tax, the invoice
// counter, the admin flag and the LAN settings.
void seedPreferences();

} // namespace ScreenshotShop

// The two window sizes: the smallest screen the program must fit and the common large one.
inline const QSize kScreenSizes[] = {QSize(1366, 768), QSize(1920, 1080)};
// "1366x768": the case name's suffix for a size, and how failures print it.
std::string screenSizeName(const ::testing::TestParamInfo<QSize> &info);
inline void PrintTo(const QSize &size, std::ostream *os) { *os << size.width() << 'x' << size.height(); }

// A screenshot writer over the seeded shop, run once per size in kScreenSizes (instantiate with
// VELNOR_SCREENSHOTS_AT_BOTH_SIZES); skipped unless VELNOR_SCREENSHOT_DIR is set.
class ShopScreenshots : public PageTest, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override;
    void TearDown() override;
    // A writer runs only where the screenshots are wanted; a check on the seeded shop (the screen
    // fit cases) says false and always runs.
    virtual bool writesScreenshots() const { return true; }

    QSize screenSize() const { return GetParam(); }
    bool atSmallSize() const { return GetParam() == kScreenSizes[0]; }

    // The main window at the screen size (or `windowSize`) with the main layout in it, showing
    // `page`. Dialogs open over that window.
    MainLayoutScreen &openLayout(Page page, QSize windowSize = QSize());
    template <typename T> T *shownPage() const { return qobject_cast<T *>(layout->shownPage()); }

    // "<base>_<W>x<H>.png".
    QString sized(const QString &base) const;
    // A name some earlier set of screenshots gave the small size: `base`.png there, sized(base)
    // at the other size.
    QString keptAtSmallSize(const QString &base) const;

    // Saves the main window (dialogs included) as `fileName` once every spinner is gone, the
    // layouts have settled and every animation is at a fixed point.
    void save(const QString &fileName);
    // The same for a window of its own (the splash, a page outside the main layout).
    void saveWidget(QWidget *widget, const QString &fileName);

    // Closes every open dialog (dismissed) and waits until they are gone.
    void closeAllDialogs();
    // The theme in the Outfit family (where its files loaded) or, with `fallback`, in the system's
    // sans-serif as when they are missing; the layout opened next is built in it.
    void useFont(bool fallback);

    // Tells every page that follows the connection that it changed to `kinds`.
    void announceConnection(const QList<ConnectionKind> &kinds);

    // The service sets the layout is built over: the real ones, but for rates and connectivity
    // of fixed values and no sync, LAN server or update download.
    ObservableValue<double> tasa{ScreenshotShop::kTasa};
    ObservableValue<QString> tasaType{QStringLiteral("bcv_usd")};
    ObservableValue<double> tasaMiscelaneos{0.995};
    ObservableValue<bool> miscelaneosEnabled{true};
    ObservableValue<bool> tasaIsDefault{false};
    ObservableValue<bool> online{true};
    ObservableValue<int> pending{3};
    // What the update check finds (none unless a writer sets it before opening the layout).
    UpdateCheck updateCheck;

    // What went to the printer (receipts, Z reports).
    CapturingPrintSink printed;

    std::unique_ptr<AppWindow> app;
    MainLayoutScreen *layout = nullptr;

private:
    std::unique_ptr<InstantAnimations> _animations;
    bool _seeded = false;
    LocalHttpServer _rateServer; // the public rate service, should a page ask it
    // The pages following the connection (no change comes unless a test announces one).
    std::map<int, std::function<void(const QList<ConnectionKind> &)>> _connectionListeners;
    int _nextConnectionListener = 0;
};

#define VELNOR_SCREENSHOTS_AT_BOTH_SIZES(fixture)                                                                      \
    INSTANTIATE_TEST_SUITE_P(AtBothSizes, fixture, ::testing::ValuesIn(kScreenSizes), screenSizeName)

// Puts every animation under `root` at a fixed point: one that ends at its end, one without end
// at its start, paused. (Animations held outside the widget tree, as members, end at their first
// frame anyway: the writers run with InstantAnimations.)
void settleAnimations(QWidget *root);

// While it exists, every animation of the program runs its whole length at its first frame: each
// frame advances the animation clock by ten seconds. A grab then shows each animation's end, however
// late the frame comes on a loaded machine.
class InstantAnimations final : public QAnimationDriver {
public:
    InstantAnimations();
    ~InstantAnimations() override;
    qint64 elapsed() const override { return _elapsedMs; }

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent *event) override;

private:
    qint64 _elapsedMs = 0;
    QBasicTimer _frames;
};

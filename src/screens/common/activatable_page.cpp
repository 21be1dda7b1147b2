/*
 * Keeps a page in step with the shared active-page value and builds the body of pages not built
 * yet. The listener that setActiveIndexNotifier installs calls activeIndexChanged on every change.
 * It calls activated only when the value equals the page's index, and counts those reloads. Errors
 * thrown inside are logged rather than passed back to the notifier.
 */
#include "screens/common/activatable_page.h"

#include "core/errors.h"
#include "core/log.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

ActivatablePage::ActivatablePage(Page page, ObservableValue<int> *activeIndexNotifier, QWidget *parent)
    : QWidget(parent), _pageIndex(::pageIndex(page))
{
    // After a dialog whose opener is gone, the focus comes back to the page's first field (a page
    // with a search field names it as its home instead).
    DialogHost::setFocusScope(this);
    setActiveIndexNotifier(activeIndexNotifier);
}

void ActivatablePage::setActiveIndexNotifier(ObservableValue<int> *notifier)
{
    // The old listener ends before `_notifier` changes, so moving to another value never leaves
    // two listeners.
    _subscription.reset();
    _notifier = notifier;
    if (!notifier)
        return;
    // activeIndexChanged runs before activated, so a page sees the new index before it reloads.
    _subscription = notifier->addListener([this](const int &index) {
        try {
            activeIndexChanged(index);
            if (index == _pageIndex) {
                // The count rises before activated runs, so a reload that throws is still counted.
                ++_reloadCount;
                activated();
            }
        } catch (const std::exception &e) {
            Log::line(QStringLiteral("Error al recargar la página: ") + errorText(e));
        }
    });
}

// Without a notifier every page reads as active.
bool ActivatablePage::isActivePage() const { return !_notifier || _notifier->value() == _pageIndex; }

void buildPlaceholderBody(QWidget *page, const QString &title, char16_t icon)
{
    // The layout is parented to `page`, so the labels below are owned by the page.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(8);
    auto *iconLabel = new QLabel(page);
    iconLabel->setPixmap(
        AppTheme::iconPixmap(icon, QColor::fromRgba(AppTheme::Colors::hint), 40, page->devicePixelRatioF()));
    auto *titleLabel = new QLabel(title, page);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setProperty("textStyle", QStringLiteral("headlineMedium"));
    auto *line = new QLabel(QStringLiteral("Esta sección estará disponible en una próxima versión."), page);
    line->setProperty("textStyle", QStringLiteral("bodyMedium"));
    layout->addWidget(iconLabel);
    layout->addWidget(titleLabel);
    layout->addWidget(line);
    layout->addStretch(1);
}

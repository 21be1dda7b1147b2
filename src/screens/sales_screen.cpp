#include "screens/sales_screen.h"

#include "theme/app_theme.h"
#include "widgets/key_router.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

SalesScreen::SalesScreen(bool showSidebar, std::function<void()> onNavigateToInventory,
                         ObservableValue<int> *activeIndexNotifier, QWidget *parent)
    : ActivatablePage(1, activeIndexNotifier, parent), showSidebar(showSidebar),
      onNavigateToInventory(std::move(onNavigateToInventory))
{
    buildPlaceholderBody(this, QStringLiteral("Punto de Venta"), AppTheme::Icons::pointOfSale);
    _searchField = new QLineEdit(this);
    _searchField->setObjectName(QStringLiteral("salesSearch"));
    _searchField->setPlaceholderText(QStringLiteral("Buscar producto"));
    _searchField->setMaximumWidth(420);
    static_cast<QVBoxLayout *>(layout())->insertWidget(3, _searchField);

    auto &router = KeyRouter::instance();
    router.bind(this, QKeyCombination(Qt::Key_F2), [this] {
        _lastKeyAction = QStringLiteral("F2");
        _searchField->setFocus();
    });
    router.bind(this, QKeyCombination(Qt::ControlModifier, Qt::Key_K), [this] {
        _lastKeyAction = QStringLiteral("Ctrl+K");
        _searchField->setFocus();
    });
    for (auto [key, name] : {std::pair{Qt::Key_F3, "F3"}, {Qt::Key_F6, "F6"}, {Qt::Key_F8, "F8"}})
        router.bind(this, QKeyCombination(key), [this, name] { _lastKeyAction = QLatin1String(name); });
}

void SalesScreen::activated()
{
    _loadFiscalSettings();
    _loadProducts();
    QPointer<SalesScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->_searchField->setFocus();
    });
}

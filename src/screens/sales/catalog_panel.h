#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class CatalogModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class SalesCatalog;
struct Producto;

// The sales page's left panel: its own search field (kept equal to the header's), the camera,
// phone relay and filter buttons, the category chips, the result cards over the catalogue's
// result list, the loading indicator, the empty text and "Ver todos los productos". The panel
// reads the catalogue; the page changes it (through replaceRows, so the list follows) and tells
// the panel when to redraw.
class CatalogPanel final : public QFrame {
public:
    struct Actions {
        std::function<void()> close;                                  // the chevron: fold the panel
        std::function<void(const QString &text)> searchChanged;       // the panel's search text changed
        std::function<void()> camera;                                 // the camera / manual entry
        std::function<void()> wifi;                                   // the phone relay button
        std::function<void(const QString &categoria)> selectCategory; // a chip
        std::function<void(const Producto &producto)> add;            // a result card's add button
        std::function<void()> showAll;                                // "Ver todos los productos"
    };
    // `catalog` and `tasa` (the rate the cards' prices are painted at) outlive the panel.
    CatalogPanel(const SalesCatalog &catalog, const double &tasa, Actions actions, QWidget *parent = nullptr);

    // Sets the search text unless it is already the field's.
    void setSearchText(const QString &text);
    // Runs `change`, which may change the catalogue's rows, between the list model's reset signals.
    // The texts a search scans are made for the catalogue then loaded once the list has painted
    // (a search before that makes them itself), so a first visit paints its rows first.
    void replaceRows(const std::function<void()> &change);
    void scrollToTop();
    // Repaints the result cards on screen of the products at these catalogue positions (a sale
    // lowered their stock); the other cards and the rows stay as they are.
    void repaintCardsOf(const std::vector<uint32_t> &positions);
    // The loading indicator while `loading`; then the result cards, or the empty text when the
    // result list is empty. The cards repaint (highlight and prices follow the state).
    void redrawList(bool loading);
    // The chips rebuilt from the catalogue ("Todas" and its categories, the selected one checked);
    // none, and the row hidden, while the catalogue holds no product. Those beyond the window's
    // width (never on screen at once) are made once the list has painted its rows.
    void redrawChips();
    // Checks the chip of the catalogue's selected category only.
    void checkSelectedChip();
    bool hasChips() const { return !_chips.isEmpty(); }
    // The relay button's icon and tool tip for a running or stopped relay.
    void redrawWifi(bool running);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addChip(const QString &categoria);
    void addLaterChips();

    const SalesCatalog &_catalog;
    Actions _actions;

    QLineEdit *_search = nullptr;
    QPushButton *_wifiButton = nullptr;
    QScrollArea *_chipScroll = nullptr;
    QHBoxLayout *_chipRow = nullptr;
    QList<QPushButton *> _chips;
    QStringList _chipsToAdd; // the categories whose chips come after the list's paint
    QListView *_list = nullptr;
    CatalogModel *_model = nullptr;
    QWidget *_loading = nullptr;
    QLabel *_empty = nullptr;
    bool _searchToPrepare = false; // the rows were replaced and the list has not painted since
};

#pragma once

#include "core/observable_value.h"
#include "models/producto.h"
#include "screens/common/product_price_model.h"
#include "widgets/dialog_card.h"
#include "widgets/snackbar.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>

class DatabaseService;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QWidget;
namespace UiKit {
class Dropdown;
class Spinner;
} // namespace UiKit

// The product editor: the one place where products are created and priced. It shows as a dialog
// card that a tap outside does not close, over DialogHost's window.
//
// Opening, from the inventory page or the sales page:
//
//     if (!ProductDialogWidget::isOpen())
//         ProductDialogWidget::open({.product = shared, .databaseService = db,
//                                    .onSaved = reload, .showMessage = services.desktop.showMessage});
//
// open() refuses (completes at once, showing nothing) while an editor exists. isOpen() becomes
// true inside open(), before anything waits, so two codes handled in one event-loop turn cannot
// open two editors, and false when the card is destroyed. While it is true the pages leave scanned
// codes alone: the editor takes the codes of the scanner stream into its barcode field.
//
// The editor closes itself after a successful save (once onSaved has completed) and on
// "DESCARTAR" or Escape (Escape does nothing while a save runs). It yields no result.
//
// A save changes nothing of the caller's until the store accepted it: the editor works on a copy
// and then writes the stored record (with its localId) into `*product`. When onSaved fails after
// the store accepted the product, the editor logs it, shows a warning and still closes: the
// product is stored and is never reported as unsaved.
class ProductDialogWidget final : public DialogCard {
    Q_OBJECT
public:
    using ShowMessage = std::function<void(QWidget *page, const QString &text, Snackbar::Kind kind, int durationMs)>;

    struct Params {
        // The product to edit (its stored values are written back after a save), or none to create one.
        std::shared_ptr<Producto> product;
        // The barcode a new product starts with; ignored when editing.
        QString initialBarcode;
        // Where the product is stored; required.
        DatabaseService *databaseService = nullptr;
        // Makes the id of a new product (a UUID v4 text).
        std::function<QString()> uuid = defaultUuid();
        // Runs after the product is stored; the editor waits for it before closing. Required.
        std::function<QCoro::Task<void>()> onSaved;
        // The floating messages (the captured code, a failed onSaved). Required.
        ShowMessage showMessage;
    };

    // Shows an editor and completes when it has closed; completes at once when one is open.
    static QCoro::Task<void> open(Params params);
    static bool isOpen() { return s_open; }
    static std::function<QString()> defaultUuid();

    // Relayed codes longer than this are dropped (and logged).
    static constexpr int kMaxRelayedCode = 64;

    explicit ProductDialogWidget(Params params, QWidget *parent = nullptr);
    ~ProductDialogWidget() override;

    // True until the settings and categories are read; then the editor shows its fields.
    bool isLoading() const { return _model.isLoading(); }
    // True from the save button's press until the store and onSaved have answered.
    bool isSaving() const { return _isSaving; }

    // Closes the editor without saving (the "DESCARTAR" button and Escape).
    void discard();

private:
    // Started by the save button; waits for the store and then for onSaved.
    QCoro::Task<void> _saveProduct();
    QCoro::Task<void> _loadPrefs();
    void _buildLoading();
    void _buildEditor();
    QWidget *_buildGeneralTab();
    QWidget *_buildPreciosCostosTab();
    QWidget *_buildInventarioOtrosTab();
    QLineEdit *_inputDecoration(const QString &hint, char16_t icon, const QString &prefix, const QString &name);
    QWidget *_priceCard(bool wholesale);
    void _showAddCategoryDialog();
    void _openCameraScan();
    void _onScannerText(const QString &text);

    // The model is the truth: the user's typing goes in before each call, its texts come back after.
    void _pull();
    void _push();
    void _edited(const std::function<void()> &call);
    void _redraw();
    void _closeEditor();

    Params _params;
    ProductPriceModel _model;
    std::optional<QString> _errorMessage;
    bool _isSaving = false;
    bool _closing = false;
    Subscription _scannerSubscription;

    QWidget *_loading = nullptr;
    QWidget *_editor = nullptr;
    QTabBar *_tabs = nullptr;
    QStackedWidget *_pages = nullptr;
    QLabel *_title = nullptr;
    QFrame *_errorBox = nullptr;
    QLabel *_errorLabel = nullptr;
    UiKit::Dropdown *_categoriaBox = nullptr;
    UiKit::Dropdown *_divisaBox = nullptr;
    QPushButton *_unitarioButton = nullptr;
    QPushButton *_bultoButton = nullptr;
    QWidget *_bultoFields = nullptr;
    QWidget *_mayorCard = nullptr;
    QLabel *_dollarHint = nullptr;
    QCheckBox *_exentoBox = nullptr;
    QPushButton *_discardButton = nullptr;
    QPushButton *_saveButton = nullptr;
    UiKit::Spinner *_saveSpinner = nullptr;

    QLineEdit *_barcodeCtrl = nullptr;
    QLineEdit *_nameCtrl = nullptr;
    QLineEdit *_costCtrl = nullptr;
    QLineEdit *_priceCtrl = nullptr;
    QLineEdit *_priceMayorCtrl = nullptr;
    QLineEdit *_stockCtrl = nullptr;
    QLineEdit *_gananciaDetalCtrl = nullptr;
    QLineEdit *_gananciaMayorCtrl = nullptr;
    QLineEdit *_costoBultoCtrl = nullptr;
    QLineEdit *_unidadesPorBultoCtrl = nullptr;
    QLineEdit *_alertaMinimaCtrl = nullptr;

    static bool s_open;
};

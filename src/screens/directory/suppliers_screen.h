#pragma once

#include "models/proveedor.h"
#include "screens/common/activatable_page.h"
#include "screens/directory/directory_records.h"
#include "widgets/snackbar.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class DatabaseService;
class DirectoryListPane;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
struct DesktopServices;
struct SalesServices;

// The suppliers page (page 7): the searchable list of stored suppliers, the selected supplier's
// card with its commercial notes, and the supplier dialog. Reloads the list whenever the
// active-page value becomes 7, which also puts the stored notes back in the editor (the first read
// waits for the first activation when the page starts behind another). Suppliers stay in the local
// store: nothing here starts a sync.
class SuppliersScreen final : public ActivatablePage {
    Q_OBJECT
public:
    SuppliersScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales, DesktopServices &desktop,
                    QWidget *parent = nullptr);

    // Whether the list is being read, and whether the notes are being stored.
    bool isLoading() const { return _records.isLoading(); }
    bool isSavingNotes() const { return _isSavingNotes; }

protected:
    void activated() override;

private:
    // Each never raises; failures end in a message.
    QCoro::Task<void> _loadSuppliers();
    void _selectSupplier(const Proveedor &supplier);
    // Stores the editor's text, trimmed, as the selected supplier's notes; the page's records take
    // the new notes only once the store has accepted them.
    QCoro::Task<void> _saveNotes();
    QCoro::Task<void> _showSupplierDialog(std::optional<Proveedor> supplierToEdit = std::nullopt);

    struct SupplierForm {
        QString nombre, rif, contacto, telefono, email, direccion;
    };
    QCoro::Task<void> _saveSupplier(QWidget *dialog, SupplierForm form, std::optional<Proveedor> edited);
    QCoro::Task<void> _deleteSelectedSupplier();
    void _applySearch(const QString &q);
    void _redrawList();
    void _redrawDetail();
    void _redrawNotesButton();
    void _showNotesOf(const Proveedor &supplier);
    void _showToast(const QString &text, Snackbar::Kind kind);

    DesktopServices &_desktop;
    DatabaseService *_db;

    DirectoryRecords<Proveedor> _records;
    std::optional<Proveedor> _selectedSupplier;
    bool _isSavingNotes = false;

    DirectoryListPane *_listPane = nullptr;
    QWidget *_detail = nullptr;
    QVBoxLayout *_detailColumn = nullptr;
    QWidget *_emptyDetail = nullptr;
    QWidget *_supplierDetail = nullptr;
    QVBoxLayout *_cardSlot = nullptr;
    QPlainTextEdit *_notesController = nullptr;
    QPushButton *_saveNotesButton = nullptr;
    QWidget *_notesSpinner = nullptr;
};

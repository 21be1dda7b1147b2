#pragma once

#include "models/cliente.h"
#include "models/venta.h"
#include "screens/common/activatable_page.h"
#include "screens/directory/directory_records.h"
#include "widgets/snackbar.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class DatabaseService;
class DirectoryListPane;
class QVBoxLayout;
struct DesktopServices;
struct SalesServices;

// The clients page (page 3): the searchable list of stored clients, the selected client's card
// and purchase history, the invoice detail with its reprint, and the client dialog. Reloads the
// list whenever the active-page value becomes 3; the history is read again only when a client is
// clicked (the first read waits for the first activation when the page starts behind another).
// Clients stay in the local store: nothing here starts a sync.
class ClientsScreen final : public ActivatablePage {
    Q_OBJECT
public:
    ClientsScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales, DesktopServices &desktop,
                  QWidget *parent = nullptr);

    // Whether the list, or the selected client's history, is being read; the query the search
    // last applied.
    bool isLoading() const { return _records.isLoading(); }
    bool isLoadingSales() const { return _isLoadingSales; }
    QString lastSearchQuery() const;

    // The read behind the purchase history: the database service's by default; tests put a
    // slower one in its place.
    using VentasByRif = std::function<QCoro::Task<std::vector<Venta>>(QString cedulaRif)>;
    void setVentasByRif(VentasByRif read) { _ventasByRif = std::move(read); }

protected:
    void activated() override;

private:
    // Each never raises; failures end in a message.
    QCoro::Task<void> _loadClients();
    // Selects the client and reads its history; only the latest selection's answer is applied.
    QCoro::Task<void> _selectClient(Cliente client);
    void _showInvoiceDetailsDialog(const Venta &venta);
    QCoro::Task<void> _showClientDialog(std::optional<Cliente> clientToEdit = std::nullopt);
    // Prints the receipt of a stored sale again; a stored line it cannot print stops it (a log
    // line, nothing shown).
    QCoro::Task<void> _reprint(Venta venta);

    struct ClientForm {
        QString nombre, cedulaRif, telefono, direccion;
    };
    QCoro::Task<void> _saveClient(QWidget *dialog, ClientForm form, std::optional<Cliente> edited);
    QCoro::Task<void> _deleteSelectedClient();
    void _applySearch(const QString &q);
    void _redrawList();
    void _redrawDetail();
    QWidget *_buildClientCard(const Cliente &client);
    QWidget *_buildHistory();
    QWidget *_buildHistoryRow(const Venta &venta, int row);
    void _showToast(const QString &text, Snackbar::Kind kind);

    DesktopServices &_desktop;
    DatabaseService *_db;
    VentasByRif _ventasByRif;

    DirectoryRecords<Cliente> _records;
    std::optional<Cliente> _selectedClient;
    std::vector<Venta> _clientSales;
    bool _isLoadingSales = false;
    uint64_t _selection = 0; // raised by every selection and deletion

    DirectoryListPane *_listPane = nullptr;
    QWidget *_detail = nullptr;
    QVBoxLayout *_detailColumn = nullptr;
};

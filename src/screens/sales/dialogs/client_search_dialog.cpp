/*
 * Shows a modal client picker and resolves to the chosen client, or to nothing when dismissed.
 * matchingClientes keeps the clients whose name or ID contains the query, ignoring case. askClient
 * builds a dialog card and refills its list on every keystroke. It keeps the current matches in a
 * shared vector, so a click or Enter maps a list row back to a client. A pick stores the client in
 * a shared optional and closes the card with 0; Cancel, Escape or a tap outside close it without
 * storing one, so the coroutine then returns an empty optional.
 */
#include "screens/sales/dialogs/client_search_dialog.h"

#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

std::vector<Cliente> matchingClientes(const std::vector<Cliente> &clientes, const QString &query)
{
    // An empty query matches every client, since any string contains the empty one; "ANA" and
    // "ana" give the same matches.
    const QString q = query.toLower();
    std::vector<Cliente> out;
    for (const Cliente &c : clientes)
        if (c.nombre.toLower().contains(q) || c.cedulaRif.toLower().contains(q))
            out.push_back(c);
    return out;
}

QCoro::Task<std::optional<Cliente>> askClient(std::vector<Cliente> clientes)
{
    auto *card = new DialogCard(QStringLiteral("clientSearchDialog"), DialogCard::Frame{});
    card->setFixedSize(440, 470);
    QVBoxLayout *column = card->column();
    card->addHeader({.title = label(QStringLiteral("Buscar Cliente"), 19, 700, Colors::heading, card)});
    auto *search = UiKit::inputField(QStringLiteral("Buscar por nombre o RIF..."), Icons::search, card);
    search->setObjectName(QStringLiteral("clientSearchField"));
    column->addWidget(search);
    auto *list = new QListWidget(card);
    list->setObjectName(QStringLiteral("clientSearchList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setStyleSheet(AppTheme::Sheets::clientSearchList());
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list, 1);
    auto *empty = label(QStringLiteral("No se encontraron clientes"), 13, 500, Colors::caption, card);
    empty->setObjectName(QStringLiteral("clientSearchEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    column->addWidget(empty, 1);
    auto *cancel = UiKit::textButton(QStringLiteral("Cancelar"), Colors::primary, 6, 12, Colors::primaryLight, card);
    cancel->setObjectName(QStringLiteral("clientSearchCancel"));
    column->addWidget(cancel, 0, Qt::AlignRight);
    card->closesWith(cancel, DialogHost::kDismissed);

    auto shown = std::make_shared<std::vector<Cliente>>();
    // fill owns the whole client list, moved in, and the connection below keeps its own copy of
    // the lambda for as long as the card lives.
    const auto fill = [list, empty, shown, all = std::move(clientes)](const QString &query) {
        *shown = matchingClientes(all, query);
        list->clear();
        for (const Cliente &c : *shown) {
            // Each row is an item 54 px high carrying a widget with two labels. The item's data
            // holds the name, but picks go by row index into shown.
            auto *item = new QListWidgetItem(list);
            item->setData(Qt::UserRole, c.nombre);
            item->setSizeHint(QSize(0, 54));
            auto *entry = new QWidget;
            auto *lines = new QVBoxLayout(entry);
            lines->setContentsMargins(8, 6, 8, 6);
            lines->setSpacing(2);
            lines->addWidget(label(c.nombre, 14, 700, Colors::heading, entry));
            lines->addWidget(label(QStringLiteral("RIF: ") + c.cedulaRif, 12, 400, Colors::caption, entry));
            list->setItemWidget(item, entry);
        }
        list->setVisible(!shown->empty());
        empty->setVisible(shown->empty());
    };
    // The first fill shows every client, since the empty query matches all.
    fill(QString());
    QObject::connect(search, &QLineEdit::textChanged, card, fill);
    auto picked = std::make_shared<std::optional<Cliente>>();
    const auto pick = [shown, picked, card](int row) {
        // shown and the list's rows are rebuilt together, so a row index always points into shown;
        // an index outside it is ignored.
        if (row < 0 || static_cast<size_t>(row) >= shown->size())
            return;
        *picked = (*shown)[static_cast<size_t>(row)];
        DialogHost::close(card, 0);
    };
    QObject::connect(list, &QListWidget::itemClicked, card,
                     [list, pick](QListWidgetItem *item) { pick(list->row(item)); });

    // The keyboard: Down from anywhere in the dialog enters the matches, Up and Down move in them,
    // Enter picks the highlighted one.
    auto &router = KeyRouter::instance();
    router.bindIf(card, QKeyCombination(Qt::Key_Down), [list] {
        // With no matches, or the list hidden behind the empty text, the binding reports that it
        // did not take the key.
        if (list->count() == 0 || !list->isVisible())
            return false;
        // Entering (focus elsewhere, or no current row) lands on the current row or else the
        // first. Otherwise Down moves one row, stopping at the last. Example: with 5 matches and
        // row 4 current in the focused list, min(5, 4) keeps row 4.
        const bool entering = !list->hasFocus() || list->currentRow() < 0;
        list->setCurrentRow(entering ? std::max(list->currentRow(), 0)
                                     : std::min(list->currentRow() + 1, list->count() - 1));
        list->setFocus(Qt::OtherFocusReason);
        return true;
    });
    router.bindIf(card, QKeyCombination(Qt::Key_Up), [list] {
        if (!list->hasFocus() || list->currentRow() < 0)
            return false;
        // Up stops at the first row and never moves the focus back to the search field.
        list->setCurrentRow(std::max(list->currentRow() - 1, 0));
        return true;
    });
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)})
        router.bindIf(card, key, [list, pick] {
            // Enter is taken only while the list has the focus and a current row; anywhere else
            // the key is left unhandled.
            if (!list->hasFocus() || list->currentRow() < 0)
                return false;
            pick(list->currentRow());
            return true;
        });
    // The search field is not focused when the dialog opens: the card is (Tab reaches the field).
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .initialFocus = card});
    co_await std::move(showing);
    // The await resumes once the card closes, by a pick or by dismissal; picked is still empty
    // unless pick ran.
    co_return *picked;
}

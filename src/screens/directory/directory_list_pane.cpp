/*
 * A directory side pane: a header with a Nuevo button, a search field, and a loading stack that
 * switches between a spinner, an empty text and the list. Typing or moving the cursor restarts a
 * single-shot timer. When the timer fires, the text is normalized by DirectorySearch::query and
 * passed to applySearch, but only when it differs from the last query applied. After construction,
 * the stack changes view only through showLoading and showRows.
 */
#include "screens/directory/directory_list_pane.h"

#include "screens/directory/directory_search.h"
#include "theme/app_theme.h"
#include "widgets/loading_stack.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;

namespace {
constexpr int kSearchDebounceMs = 180;
} // namespace

DirectoryListPane::DirectoryListPane(const QString &prefix, const Texts &texts,
                                     std::function<void(const QString &q)> applySearch, QWidget *parent)
    : QFrame(parent), _applySearch(std::move(applySearch)), _emptyStored(texts.emptyStored)
{
    // The prefix makes each object name specific to the pane; a prefix "client" gives
    // clientListPane, clientSearch, clientList and so on.
    setObjectName(prefix + QStringLiteral("ListPane"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Sheets::frame(objectName(), Colors::surface, Colors::border, 16));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 16, 0);
    head->addWidget(UiKit::sectionTitle(texts.title, this), 1);
    _new =
        UiKit::iconButton(QStringLiteral("Nuevo"), Icons::add, Colors::onPrimary, prefix + QStringLiteral("New"), this);
    _new->setStyleSheet(Sheets::primaryButton());
    _new->setMinimumHeight(36);
    head->addWidget(_new);
    column->addLayout(head);

    _search = UiKit::inputField(texts.searchHint, Icons::search, this);
    _search->setObjectName(prefix + QStringLiteral("Search"));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);

    _stack = new LoadingStack({.diameter = 32, .stroke = 3}, this);
    _stack->spinner()->setObjectName(prefix + QStringLiteral("Loading"));
    _stack->setEmpty({.icon = texts.emptyIcon});
    _stack->emptyText()->setObjectName(prefix + QStringLiteral("Empty"));

    _list = new QListView(_stack);
    _list->setObjectName(prefix + QStringLiteral("List"));
    _list->setFrameShape(QFrame::NoFrame);
    // The view keeps no selection of its own; the highlighted row comes only from each row's
    // selected flag.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    _list->setStyleSheet(Sheets::transparent());
    _model = new DirectoryListModel(_list);
    _list->setModel(_model);
    _list->setItemDelegate(new DirectoryRowDelegate(_list));
    _stack->setContent(_list);
    column->addWidget(_stack, 1);

    // Only the row number is emitted, not the row's data.
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { Q_EMIT rowClicked(index.row()); });

    _searchDebounce.setSingleShot(true);
    _searchDebounce.setInterval(kSearchDebounceMs);
    connect(&_searchDebounce, &QTimer::timeout, this, [this] { _onSearchChanged(); });
    // Every change of the field restarts the timer: the text or the cursor.
    connect(_search, &QLineEdit::textChanged, this, [this] { _searchDebounce.start(); });
    connect(_search, &QLineEdit::cursorPositionChanged, this, [this] { _searchDebounce.start(); });
}

void DirectoryListPane::_onSearchChanged()
{
    const QString q = DirectorySearch::query(_search->text());
    // The query is normalized before the comparison, so edits that normalize to the same text,
    // such as cursor moves, trigger no new search.
    if (q == _lastSearchQuery)
        return;
    _lastSearchQuery = q;
    _applySearch(q);
}

void DirectoryListPane::showLoading() { _stack->showLoading(); }

void DirectoryListPane::showRows(std::vector<DirectoryRow> rows)
{
    if (rows.empty()) {
        // The text as typed, blanks included, decides which empty state shows.
        _stack->showEmpty(_search->text().isEmpty() ? _emptyStored : QStringLiteral("No se encontraron resultados"));
    } else {
        _stack->showContent();
    }
    // The model is reset after the stack switches views, and also when rows is empty, so the list
    // clears in that case too.
    _model->setRows(std::move(rows));
}

#pragma once

#include "screens/directory/directory_list_model.h"

#include <QFrame>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class LoadingStack;
class QLineEdit;
class QListView;
class QPushButton;

// The list pane: the title with its "Nuevo" button, the search field, and a spinner, an empty
// state or the rows. The search applies 180 ms after the field's last change (text or cursor),
// and not at all when the query equals the last one applied.
class DirectoryListPane final : public QFrame {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString searchHint;
        QString emptyStored; // the list is empty and so is the search field
        char16_t emptyIcon = 0;
    };
    DirectoryListPane(const QString &prefix, const Texts &texts, std::function<void(const QString &q)> applySearch,
                      QWidget *parent);

    QPushButton *newButton() const { return _new; }
    QString lastSearchQuery() const { return _lastSearchQuery; }

    void showLoading();
    // Shows `rows`, or the empty state when there are none.
    void showRows(std::vector<DirectoryRow> rows);

Q_SIGNALS:
    void rowClicked(int row);

private:
    void _onSearchChanged();

    std::function<void(const QString &)> _applySearch;
    QString _emptyStored;
    QString _lastSearchQuery;
    QTimer _searchDebounce;
    QPushButton *_new = nullptr;
    QLineEdit *_search = nullptr;
    LoadingStack *_stack = nullptr;
    QListView *_list = nullptr;
    DirectoryListModel *_model = nullptr;
};

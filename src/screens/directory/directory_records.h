#pragma once

#include "core/errors.h"
#include "screens/directory/directory_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What a directory page (clients, suppliers) holds of its records, without widgets: every stored
// record, those the search lets through, and whether a load runs. `Key` tells the forms of one
// record apart from the other records (a reload, a save); `Filter` is the page's search rule.
template <typename Record> class DirectoryRecords {
public:
    using Key = QString (*)(const Record &);
    using Filter = std::vector<Record> (*)(const std::vector<Record> &, const QString &);
    using Read = std::function<QCoro::Task<std::vector<Record>>()>;

    DirectoryRecords(Key key, Filter filter) : _key(key), _filter(filter) {}

    bool isLoading() const { return _isLoading; }
    const std::vector<Record> &shown() const { return _shown; }
    // The shown record at `row`; nullptr outside the list.
    const Record *shownAt(int row) const
    {
        return row >= 0 && static_cast<size_t>(row) < _shown.size() ? &_shown[static_cast<size_t>(row)] : nullptr;
    }

    // The records the query `q` lets through, in their stored order.
    void search(const QString &q) { _shown = _filter(_all, q); }
    // A stored change of one record, wherever the lists hold it.
    void replace(const Record &changed)
    {
        for (std::vector<Record> *list : {&_all, &_shown})
            for (Record &r : *list)
                if (_key(r) == _key(changed))
                    r = changed;
    }

    // The shown records as list rows, with "RIF: " and `rif` under the name; the one with the key
    // of `selected` is marked.
    std::vector<DirectoryRow> rows(const std::optional<Record> &selected, Key rif) const
    {
        std::vector<DirectoryRow> rows;
        rows.reserve(_shown.size());
        for (const Record &r : _shown)
            rows.push_back({r.nombre, QStringLiteral("RIF: ") + rif(r), selected && _key(*selected) == _key(r)});
        return rows;
    }

    // Reads every record with `read`, `redrawList` showing the spinner meanwhile. Once read, all are
    // shown again (the query filters once it changes), `selected` takes its stored form when the
    // store still has it, and `loaded` runs. A failure keeps the lists, redraws them and passes the
    // error text to `failed`. Nothing runs once `page` is gone; never raises.
    QCoro::Task<void> load(QPointer<QObject> page, Read read, std::optional<Record> &selected,
                           std::function<void()> redrawList, std::function<void()> loaded,
                           std::function<void(const QString &error)> failed)
    {
        _isLoading = true;
        redrawList();
        try {
            auto loading = read();
            std::vector<Record> records = co_await std::move(loading);
            if (!page)
                co_return;
            _all = records;
            _shown = std::move(records);
            _isLoading = false;
            if (selected) {
                const QString key = _key(*selected);
                auto stored =
                    std::find_if(_all.begin(), _all.end(), [this, &key](const Record &r) { return _key(r) == key; });
                if (stored != _all.end())
                    selected = *stored;
            }
            loaded();
        } catch (...) {
            if (!page)
                co_return;
            _isLoading = false;
            redrawList();
            failed(errorText(std::current_exception()));
        }
    }

private:
    Key _key;
    Filter _filter;
    std::vector<Record> _all;
    std::vector<Record> _shown;
    bool _isLoading = true;
};

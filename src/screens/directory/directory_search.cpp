/*
 * Filters client and supplier lists by a query, keeping stored order; a record passes when any of
 * its searched texts, in lower case, contains the query.
 */
#include "screens/directory/directory_search.h"

namespace {
// Only `text` is lowered here, so `q` must already be lowered by query(): the typed "ACME "
// becomes "acme", which then matches "Acme Corp".
bool containsQuery(const QString &text, const QString &q) { return text.toLower().contains(q); }
} // namespace

QString DirectorySearch::query(const QString &typed) { return typed.toLower().trimmed(); }

std::vector<Cliente> DirectorySearch::filterClientes(const std::vector<Cliente> &all, const QString &q)
{
    if (q.isEmpty())
        return all;
    std::vector<Cliente> found;
    for (const Cliente &c : all)
        if (containsQuery(c.nombre, q) || containsQuery(c.cedulaRif, q))
            found.push_back(c);
    return found;
}

std::vector<Proveedor> DirectorySearch::filterProveedores(const std::vector<Proveedor> &all, const QString &q)
{
    if (q.isEmpty())
        return all;
    std::vector<Proveedor> found;
    for (const Proveedor &p : all)
        if (containsQuery(p.nombre, q) || containsQuery(p.rif, q) ||
            containsQuery(p.contactoNombre.value_or(QString()), q))
            found.push_back(p);
    return found;
}

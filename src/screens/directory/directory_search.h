#pragma once

#include "models/cliente.h"
#include "models/proveedor.h"

#include <QString>

#include <vector>

// The search rule of the clients and suppliers pages: what a typed text asks for and which
// records it lets through, in their stored order.
namespace DirectorySearch {
// The query a search text applies: lower case, trimmed.
QString query(const QString &typed);
// The clients, in their order, whose name or cédula/RIF in lower case contains `q`; all for "".
std::vector<Cliente> filterClientes(const std::vector<Cliente> &all, const QString &q);
// The suppliers, in their order, whose name, RIF or contact in lower case contains `q`; all for "".
std::vector<Proveedor> filterProveedores(const std::vector<Proveedor> &all, const QString &q);
} // namespace DirectorySearch

#pragma once

#include "models/cliente.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// The clients whose lower-cased name or cédula/RIF contains `query` lower-cased (not trimmed).
std::vector<Cliente> matchingClientes(const std::vector<Cliente> &clientes, const QString &query);

// "Buscar Cliente" over `clientes`, filtered as typed: answers the client clicked, or picked with
// the arrows and Enter; none for "Cancelar", Escape or a tap outside. The card has the focus when
// it opens (Tab reaches the search field); Down from anywhere in it enters the matches.
QCoro::Task<std::optional<Cliente>> askClient(std::vector<Cliente> clientes);

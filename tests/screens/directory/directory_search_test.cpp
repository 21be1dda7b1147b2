/*
 * Checks DirectorySearch. What was typed goes through query once, and filterClientes and
 * filterProveedores then keep the matching records in their input order. Every case runs against
 * two clients and three suppliers, and the ids found are compared in order. Blank input keeps
 * everything, matching ignores case and surrounding spaces, and it covers cédula/RIF, name and a
 * supplier's contact name.
 */
#include "screens/directory/directory_search.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(DirectorySearch, MatchesInLowerCaseOverNameIdAndContact)
{
    const std::vector<Cliente> clientes = {
        {.id = QStringLiteral("1"), .cedulaRif = QStringLiteral("V-12345678"), .nombre = QStringLiteral("Ana Pérez")},
        {.id = QStringLiteral("2"),
         .cedulaRif = QStringLiteral("J-40000001-2"),
         .nombre = QStringLiteral("Bodega Luis")},
    };
    const std::vector<Proveedor> proveedores = {
        {.id = QStringLiteral("a"),
         .rif = QStringLiteral("J-1"),
         .nombre = QStringLiteral("Distribuidora Sol"),
         .contactoNombre = QStringLiteral("Carlos Mena")},
        {.id = QStringLiteral("b"), .rif = QStringLiteral("J-2"), .nombre = QStringLiteral("Lácteos Mena")},
        {.id = QStringLiteral("c"), .rif = QStringLiteral("G-3"), .nombre = QStringLiteral("Alimentos")},
    };
    // Each case gives the typed text, then the ids each filter should keep, in order.
    struct Case {
        const char *typed;
        QStringList clientes, proveedores; // ids found, in order
    } cases[] = {
        {"", {"1", "2"}, {"a", "b", "c"}},
        {"   ", {"1", "2"}, {"a", "b", "c"}},
        {"v-1234", {"1"}, {}},
        {"  PÉREZ ", {"1"}, {}},
        {"j-", {"2"}, {"a", "b"}},
        {"carlos", {}, {"a"}},
        {"mena", {}, {"a", "b"}},
        {"g-3", {}, {"c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The same normalised query feeds both filters, as the page would use it.
        const QString q = DirectorySearch::query(QString::fromUtf8(c.typed));
        QStringList foundC, foundP;
        for (const Cliente &x : DirectorySearch::filterClientes(clientes, q))
            foundC << x.id;
        for (const Proveedor &x : DirectorySearch::filterProveedores(proveedores, q))
            foundP << x.id;
        EXPECT_EQ(foundC, c.clientes);
        EXPECT_EQ(foundP, c.proveedores);
    }
}

} // namespace

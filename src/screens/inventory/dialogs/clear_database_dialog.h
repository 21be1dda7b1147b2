#pragma once

#include <QCoroTask>

#include <cstdint>

// The records of the store that have not reached the cloud yet.
struct UnsyncedRecords {
    int64_t ventas = 0;
    int64_t productos = 0;
    int64_t eliminados = 0; // product deletions
};

// "¿Limpiar Base de Datos?" of the tools: what emptying the store deletes and, when `unsynced`
// counts any record, what is lost with it. True for "Borrar todo"; false for "Cancelar", Escape
// or a tap outside.
QCoro::Task<bool> askClearDatabase(UnsyncedRecords unsynced);

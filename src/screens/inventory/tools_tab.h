#pragma once

#include <functional>

class QWidget;

// The inventory's "Herramientas" tab: the maintenance cards, "Vaciar Base de Datos" (runs
// `onClear`) and "Forzar Sincronización" (runs `onSync`), in a scroll area of its own.
QWidget *inventoryToolsTab(std::function<void()> onClear, std::function<void()> onSync);

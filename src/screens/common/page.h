#pragma once

// The pages of the main layout, by name. The value is the page's index: the main layout builds its
// page stack in this order and the active-page value carries it. Any page may name a page (its own
// index, or where a callback should lead); the page table in shell/ says how each is shown and built.
enum class Page : int { Home = 0, Sales, Inventory, Clients, Reports, Settings, Admin, Suppliers, Fiados, Support };
inline constexpr int kPageCount = 10;

constexpr int pageIndex(Page page) { return static_cast<int>(page); }

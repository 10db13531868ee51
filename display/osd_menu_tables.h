// The menu's shipped tables (display/osd_menu_tables.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/osd_menu.h"

inline constexpr int kMenuStoredTables = 14;

std::span<const CZuOSDMenuItem, kMenuItemCount + 1> MenuItemTable();
const std::array<std::int32_t, kMenuPageEntries>& MenuStoredTable(int index);
// The stored table of a capture position (0-9) for the camera.
int MenuTableOf(int position, bool secondCamera);

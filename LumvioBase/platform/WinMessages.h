#pragma once

#include <QtGlobal>

// Message ids and parameter types that controllers, panels and threads exchange.
// Parameters are pointer-sized so a heap record's address fits in one.
using WPARAM = quintptr;
using LPARAM = qintptr;

constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_APP = 0x8000;

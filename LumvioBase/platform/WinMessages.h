#pragma once

#include <QtGlobal>

class QObject;

// Message ids and parameter types that controllers, panels and threads exchange.
// Parameters are pointer-sized so a heap record's address fits in one.
using WPARAM = quintptr;
using LPARAM = qintptr;

constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_NOTIFY = 0x004E;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_APP = 0x8000;

// The header of a control's notification: sent as WM_NOTIFY with the control id as
// wParam and the header's address as lParam.
struct NMHDR {
    QObject* hwndFrom = nullptr;
    quintptr idFrom = 0;
    unsigned code = 0;
};

/*
 * Rewrites a window's WM_HINTS property so that its initial state reads normal, keeping the other
 * hints as they were. It reads the property, changes two fields and writes all nine back, but only
 * on X11 and when there is something to change.
 */
#include "platform/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// WM_HINTS as the ICCCM lays it out: nine 32-bit fields, the state hint's flag and the
// initial state among them.
constexpr uint32_t StateHint = 1U << 1;
constexpr uint32_t NormalState = 1;
constexpr int HintFields = 9;

} // namespace

void SetStartsNormal(QWidget* window)
{
    // winId would create the native window, so a widget that has none yet is left alone.
    if (!window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11
        = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, HintFields),
        nullptr);
    std::array<uint32_t, HintFields> hints {};
    bool known = false;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WM_HINTS) {
        // A shorter property fills only its own fields and leaves the rest zero; a longer one is
        // cut at 36 bytes.
        const int length
            = std::min(xcb_get_property_value_length(reply), int(sizeof(uint32_t)) * HintFields);
        std::memcpy(hints.data(), xcb_get_property_value(reply), size_t(std::max(0, length)));
        known = length > 0;
    }
    std::free(reply);
    // Without hints the window manager maps the window normally anyway.
    if (!known || ((hints[0] & StateHint) && hints[2] == NormalState))
        return;
    // Flags 1 with state 0 become 3 and 1. The whole property is replaced, so the other fields go
    // back as read.
    hints[0] |= StateHint;
    hints[2] = NormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
        32, HintFields, hints.data());
    xcb_flush(connection);
}

/*
 * Rings the desktop's beep through QApplication, unless the one static slot holds a replacement
 * function, which then runs instead.
 */
#include "platform/SystemBeep.h"

#include <QApplication>

namespace {

std::function<void()>& Handler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

namespace SystemBeep {

void MessageBeep()
{
    if (Handler()) {
        Handler()();
        return;
    }
    QApplication::beep();
}

void SetBeepHandler(std::function<void()> handler)
{
    Handler() = std::move(handler);
}

}

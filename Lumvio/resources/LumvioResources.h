#pragma once

#include <QIcon>

// The program's own images, drawn for Lumvio and compiled into the program.
namespace LumvioResources {
// Makes the compiled-in images reachable; safe to call more than once.
void Initialize();
// The program's icon (window and tray).
QIcon AppIcon();
}

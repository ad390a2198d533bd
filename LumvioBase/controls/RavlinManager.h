#pragma once

#include "LumvioBaseExport.h"

#include <QHash>
#include <QtGlobal>

class QWidget;

// The process-wide holder of the main window's state (minimised, maximised, desk-bar
// mode), so that code in any library can ask without a reference to the window. The
// registry makes the one instance; while there is none, getters answer 0 and setters do
// nothing.
class LUMVIOBASE_EXPORT RavlinManager {
public:
    RavlinManager() = default;
    RavlinManager(const RavlinManager& other) = default;
    RavlinManager& operator=(const RavlinManager& other) = default;
    virtual ~RavlinManager() = default;

    static RavlinManager* GetRavlinManager();
    // Publishes the instance (null withdraws it); the caller keeps ownership.
    static void SetRavlinManager(RavlinManager* manager);

    // The window that the minimised check looks at; the main window registers itself.
    static void SetMainWnd(QWidget* window);
    static QWidget* GetMainWnd();

    // With check set, a minimised main window counts as minimised whatever is stored.
    static int IsRavlinMinimized(int check);
    static void SetRavlinMinimized(int minimized);
    static int IsRavlinMaximized();
    static void SetRavlinMaximized(int maximized);
    static int IsRavlinInDeskBarMode();
    static void SetRavlinInDeskBarMode(int deskBar);

    // Debug points are not recorded: AddDebugPoint answers 0, RemoveDebugPoint does nothing.
    static int AddDebugPoint(int location);
    static void RemoveDebugPoint(quint32 location);
    // Appends a separator, the time and the recorded points to "Dump.log" in the data
    // folder.
    static void DumpDebugPoints();

    // Made when the library loads, freed when it unloads; stays empty.
    static QHash<quint32, int> m_mDebugLocID2FuncID;

private:
    int m_bMinimized = 0;
    int m_bMaximized = 0;
    int m_bDeskBarMode = 0;
};

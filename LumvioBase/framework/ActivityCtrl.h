#pragma once

#include "LumvioBaseExport.h"
#include "framework/ResourceController.h"

#include <QHash>
#include <QString>

class ABrixDB;
class Focusable;

// The activity controller, controller 19: keeps one record (kind 29) per feed fetch or
// episode download in the store "Activities" of the user's folder, so that unfinished
// downloads come back paused after a restart. The download engine creates the records
// and hands them over with command 29780; this controller stores, indexes, lists,
// re-links and removes them. It has no thread of its own.
class LUMVIOBASE_EXPORT ActivityCtrl : public ResourceController {
public:
    // Registers as controller 19 and loads the activities of the current user's folder.
    ActivityCtrl();
    ~ActivityCtrl() override;

    void LoadResources(const QString& folder) override;
    // 1 for the three activity commands, whether or not they could act.
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    void CloseResourceCtrl() override;

    // The activity for the record with that GUID, reserved once for the caller (who
    // releases it), or null. Both look-ups may be called on any thread.
    Focusable* GetActivityItem_wAssocFocGUID(const QString& guid);
    // Whether an activity serves the record with that GUID.
    bool HasActivityFor(const QString& guid);
    // The activity fetching that address, compared as stored (escapes are part of an
    // address: "%2F" and "/" ask for different things), or null; download
    // activities whose post store is gone are removed on the way.
    Focusable* DownloadActivityExists(const QString& address);

private:
    // Opens the store and registers, indexes and renumbers the activities it holds.
    void ReadActivities(const QString& folder);
    void AddActivity(Focusable* record);
    void RemoveActivity(Focusable* record);
    void RelinkActivity(const QString& address, Focusable* oldRecord, Focusable* newRecord);
    static void SortByListPosition(QList<Focusable*>& records, int lo, int hi, int ascending);

    // The list and this index change on whichever thread adds or removes an activity:
    // both are used under the controller's lock, and panels are told after it is left.
    QHash<QString, Focusable*> m_mActivities;
    ABrixDB* m_pDB = nullptr;
};

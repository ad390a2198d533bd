#pragma once

#include "LumvioBaseExport.h"
#include "database/RGDBTemplate.h"
#include "database/Relation.h"
#include "database/RelationIds.h"

#include <QHash>
#include <QString>

#include <atomic>

// The registry of record kinds of the running process: relation number -> Relation.
// It is created with the global resource registry and declares the base library's
// kinds; the controllers library adds its own with AddRelation. Filled at start-up and
// only read afterwards, so it has no lock.
class LUMVIOBASE_EXPORT GlobalRelationsCtrl {
public:
    // The first registry made becomes the published one until it is destroyed.
    GlobalRelationsCtrl();
    virtual ~GlobalRelationsCtrl();
    GlobalRelationsCtrl(const GlobalRelationsCtrl&) = delete;
    GlobalRelationsCtrl& operator=(const GlobalRelationsCtrl&) = delete;

    static GlobalRelationsCtrl* GetGlobalRelationsCtrl();
    static RGDBTemplate* GetRGDBTemplate(int iRelationID);

    void LoadDefaultRelations();
    // 1 when stored; 0 when the number is taken and bReplace is 0, in which case the
    // caller keeps pRelation.
    int AddRelation(Relation* pRelation, int bReplace);
    Relation* GetRelation(int iRelationID) const;
    // The caller owns the returned relation.
    Relation* RemoveRelation(int iRelationID);

    // Marks for reading, in the task list, every field of the relation whose kind is
    // iKind.
    template <class TaskRecord>
    void LoadRelationFields(int iRelationID, int iKind, TaskRecord* pTask) const
    {
        const Relation* pRelation = GetRelation(iRelationID);
        const RGDBTemplate* pTemplate = pRelation ? pRelation->GetRGDBTemplate() : nullptr;
        if (!pTemplate || !pTask)
            return;
        for (int i = 0; i < pTemplate->GetFieldCount(); ++i) {
            if (pTemplate->GetField(i) && pTemplate->GetFieldType(i) == iKind)
                pTask->DefineFieldTaskType(pTemplate->GetFieldID(i), FIELDTASK_READ);
        }
    }

    static int IsAllActivitiesFreezed() { return m_bFreezeAllActivities; }
    static void FreezeAllActivities(int bFreeze) { m_bFreezeAllActivities = bFreeze; }

    // Writes "RelationDist.lumr" into the user's data folder unless it exists.
    static void CheckRelationDist(const QString& sUserRunningPath);
    // Writes the summary of all field tables; 1 when the whole text was written.
    static int UpdateRelationDist(const QString& sPath);

private:
    QHash<int, Relation*> m_mRelations;

    // Written by the download engine, read by every thread; a reader sees a change on
    // its next check.
    static inline std::atomic<int> m_bFreezeAllActivities = 0;
    static inline const int m_iRelationDistID = 1;
};

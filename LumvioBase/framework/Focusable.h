#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// The base of every stored or listed record. Only the operations that the registry, the
// controller base and the panels call are declared so far; the record classes give them
// their behaviour.
class LUMVIOBASE_EXPORT Focusable {
public:
    virtual ~Focusable() = default;

    // Lifecycle: reservations keep the values, header holds keep the object.
    virtual void Reserve() = 0;
    // 1 when the values were freed or nothing was reserved; *deleted reports deletion.
    virtual int Release(int* deleted) = 0;
    // 1 exactly when the record deleted itself.
    virtual int ReleaseHeader(int controllerID) = 0;
    virtual void SetOriginedResourceControllerID(int id, int ignored) = 0;

    // Identity.
    virtual QString GetGUID() = 0;
    virtual void SetGUID(const QString& guid) = 0;
    // The record number of the GUID text "R%d_G%d"; -1 when there is none.
    virtual int GetFocusableID() = 0;
    virtual int GetFocusableRelation() = 0;
    virtual int IsPostFocusable() = 0;
    virtual int IsTreeItemFocusable() = 0;

    virtual int GetFocusableStatus() = 0;
};

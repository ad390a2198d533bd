#pragma once

#include "LumvioBaseExport.h"

#include <QList>
#include <QString>

class FieldInfo;

// The field table of one record kind, indexed by field position. Positions no
// declaration reached are holes; the getters answer neutral values for them and for
// positions outside the table.
class LUMVIOBASE_EXPORT RGDBTemplate {
public:
    explicit RGDBTemplate(int iRelationID = -1);
    virtual ~RGDBTemplate();
    RGDBTemplate(const RGDBTemplate&) = delete;
    RGDBTemplate& operator=(const RGDBTemplate&) = delete;

    void AddField(int iIndex, int iSize, int iType, const QString& sDefaultValue,
        const QString& sDecorationName, int bCData, int bIndexable);
    void SetFieldEditProperties(int iPosition, const QString& sCaption, int iStyle);

    int GetFieldCount() const { return static_cast<int>(m_aFields.size()); }
    FieldInfo* GetField(int iPosition) const;
    int GetFieldID(int iPosition) const;
    int GetFieldType(int iPosition) const;
    int GetFieldSize(int iPosition) const;
    int IsFieldIndexable(int iPosition) const;

    int m_iRelationID;

private:
    [[maybe_unused]] int m_iReserved = 0;
    QList<FieldInfo*> m_aFields;
};

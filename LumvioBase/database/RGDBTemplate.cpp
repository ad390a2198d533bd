/*
 * Builds and answers a table of field descriptions in which a field's position is also its ID.
 * AddField creates an entry and SetFieldEditProperties may then refine it, so that order matters.
 * The single-field getters go through GetField, which checks the bounds and gives null for holes.
 * The table owns its entries and deletes them.
 */
#include "database/RGDBTemplate.h"

#include "database/FieldInfo.h"
#include "database/RelationIds.h"

RGDBTemplate::RGDBTemplate(int iRelationID)
    : m_iRelationID(iRelationID)
{
}

RGDBTemplate::~RGDBTemplate()
{
    qDeleteAll(m_aFields);
}

void RGDBTemplate::AddField(int iIndex, int iSize, int iType, const QString& sDefaultValue,
    const QString& sDecorationName, int bCData, int bIndexable)
{
    if (iIndex < 0)
        return;

    auto* pField = new FieldInfo;
    pField->m_iFieldID = iIndex;
    pField->m_iSize = iSize;
    pField->m_iType = iType;
    pField->m_bCData = bCData;
    pField->m_bIndexable = bIndexable;
    pField->m_sDefaultValue = sDefaultValue;
    pField->m_sDecorationName = sDecorationName;
    // A starting edit style by type; kinds not listed here, such as FIELD_BOOL and FIELD_LONG,
    // keep what FieldInfo itself sets.
    switch (iType) {
    case FIELD_STRING:
        pField->m_iEditStyle = EDITSTYLE_TEXT;
        break;
    case FIELD_DOUBLE:
    case FIELD_INT:
        pField->m_iEditStyle = EDITSTYLE_NUMBER;
        break;
    case FIELD_DATE:
        pField->m_iEditStyle = EDITSTYLE_DATE;
        break;
    default:
        break;
    }

    // Declaring position 5 in a table of two appends null four times, for positions 2 to 5, and
    // the count becomes 6.
    while (m_aFields.size() <= iIndex)
        m_aFields.append(nullptr);
    // A second declaration replaces the first, so pointers GetField gave out for this position go
    // stale and a caption set earlier is lost.
    delete m_aFields[iIndex];
    m_aFields[iIndex] = pField;
}

void RGDBTemplate::SetFieldEditProperties(int iPosition, const QString& sCaption, int iStyle)
{
    FieldInfo* pField = GetField(iPosition);
    if (!pField)
        return;
    pField->m_sEditCaption = sCaption;
    pField->m_iEditStyle = iStyle;
}

FieldInfo* RGDBTemplate::GetField(int iPosition) const
{
    if (iPosition < 0 || iPosition >= m_aFields.size())
        return nullptr;
    return m_aFields[iPosition];
}

int RGDBTemplate::GetFieldID(int iPosition) const
{
    const FieldInfo* pField = GetField(iPosition);
    return pField ? pField->m_iFieldID : -1;
}

int RGDBTemplate::GetFieldType(int iPosition) const
{
    const FieldInfo* pField = GetField(iPosition);
    return pField ? pField->m_iType : -1;
}

int RGDBTemplate::GetFieldSize(int iPosition) const
{
    const FieldInfo* pField = GetField(iPosition);
    return pField ? pField->m_iSize : 0;
}

int RGDBTemplate::IsFieldIndexable(int iPosition) const
{
    const FieldInfo* pField = GetField(iPosition);
    return pField ? pField->m_bIndexable : 0;
}

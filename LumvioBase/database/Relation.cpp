/*
 * Declares the fields of a record kind through one helper per type, each passing its default as
 * text to AddField. The first such call creates the field table, so a relation without fields has
 * none and its lookups answer empty strings. The relation owns the table and deletes it.
 */
#include "database/Relation.h"

#include "database/FieldInfo.h"
#include "database/RGDBTemplate.h"
#include "database/RelationIds.h"

Relation::Relation(QString sName)
    : m_sName(std::move(sName))
{
}

Relation::~Relation()
{
    delete m_pTemplate;
}

void Relation::AddField(int iIndex, int iSize, int iType, const QString& sDefault,
    const QString& sDecorationName, int bCData, int bIndexable)
{
    if (!m_pTemplate) {
        m_pTemplate = new RGDBTemplate(-1);
        // Copied only when the table is created, not by later AddField calls, so m_iRelationID has
        // to be set before the first field is added.
        m_pTemplate->m_iRelationID = m_iRelationID;
    }
    m_pTemplate->AddField(iIndex, iSize, iType, sDefault, sDecorationName, bCData, bIndexable);
}

int Relation::AddFieldString(
    int iIndex, int iSize, int bIndexable, QString sDefault, QString sDecorationName, int bCData)
{
    AddField(iIndex, iSize, FIELD_STRING, sDefault, sDecorationName, bCData, bIndexable);
    return 1;
}

int Relation::AddFieldInt(int iIndex, int iSize, int iDefault, QString sDecorationName)
{
    AddField(iIndex, iSize, FIELD_INT, QString::number(iDefault), sDecorationName, 0, 0);
    return 1;
}

int Relation::AddFieldLong(int iIndex, int iSize, qint64 nDefault, QString sDecorationName)
{
    AddField(iIndex, iSize, FIELD_LONG, QString::number(nDefault), sDecorationName, 0, 0);
    return 1;
}

int Relation::AddFieldBool(int iIndex, int bDefault, QString sDecorationName)
{
    // Any non-zero default is stored as "1", so 5 and 1 give the same text.
    AddField(iIndex, FIELDSIZE_BOOL, FIELD_BOOL,
        bDefault ? QStringLiteral("1") : QStringLiteral("0"), sDecorationName, 0, 0);
    return 1;
}

int Relation::AddFieldDate(int iIndex, QString sDecorationName)
{
    AddField(iIndex, FIELDSIZE_DATE, FIELD_DATE, QString(), sDecorationName, 0, 0);
    return 1;
}

int Relation::AddFieldDouble(int iIndex, double dDefault, QString sDecorationName)
{
    // "%f" keeps six decimals: 0.5 becomes "0.500000" and 0.0000001 becomes "0.000000".
    AddField(iIndex, FIELDSIZE_DOUBLE, FIELD_DOUBLE, QString::asprintf("%f", dDefault),
        sDecorationName, 0, 0);
    return 1;
}

// Has to follow the call that adds the field; before that there is no entry to change and the
// caption is dropped.
void Relation::SetFieldEditProperties(int iIndex, QString sCaption, int iStyle)
{
    if (m_pTemplate)
        m_pTemplate->SetFieldEditProperties(iIndex, sCaption, iStyle);
}

QString Relation::GetFieldDecorationName(int iPosition) const
{
    const FieldInfo* pField = m_pTemplate ? m_pTemplate->GetField(iPosition) : nullptr;
    return pField ? pField->m_sDecorationName : QString();
}

// Gives the text of the default itself. An empty result can mean that there is no such field or,
// as with date fields, that the default is empty.
QString Relation::GetFieldDefaultValueName(int iPosition) const
{
    const FieldInfo* pField = m_pTemplate ? m_pTemplate->GetField(iPosition) : nullptr;
    return pField ? pField->m_sDefaultValue : QString();
}

/*
 * Turns the settings list of RelationIds.h into a constant table and declares its rows as fields
 * on a relation. Both functions work from that one table, so a setting added to the list reaches
 * the readers of the table and the declared fields together.
 */
#include "database/SettingsSchema.h"

#include "database/Relation.h"
#include "database/RelationIds.h"

namespace {
// Each row turns its name into text: the ProxyPort row becomes { 201, FIELD_INT, 10, "8080",
// "ProxyPort" }.
const SettingsSchemaField g_aSettingsFields[] = {
#define LUMVIO_SETTING_ROW(position, kind, size, defaultText, name)                                \
    { position, kind, size, defaultText, #name },
    LUMVIO_SETTINGS_SCHEMA(LUMVIO_SETTING_ROW)
#undef LUMVIO_SETTING_ROW
};
}

std::span<const SettingsSchemaField> SettingsSchema::Fields()
{
    // The span points into a static table, so it stays valid after the call.
    return g_aSettingsFields;
}

void SettingsSchema::DeclareFields(Relation* pRelation)
{
    for (const SettingsSchemaField& field : g_aSettingsFields) {
        // Defaults are kept as text and converted by kind below, so "8080" becomes the integer
        // 8080.
        const QString sDefault = QString::fromLatin1(field.sDefault);
        const QString sName = QString::fromLatin1(field.sName);
        switch (field.iKind) {
        case FIELD_INT:
            pRelation->AddFieldInt(field.iPosition, field.iSize, sDefault.toInt(), sName);
            break;
        case FIELD_LONG:
            pRelation->AddFieldLong(field.iPosition, field.iSize, sDefault.toLongLong(), sName);
            break;
        case FIELD_BOOL:
            pRelation->AddFieldBool(field.iPosition, sDefault.toInt(), sName);
            break;
        case FIELD_DATE:
            // Dates take neither the size nor the default text of their row.
            pRelation->AddFieldDate(field.iPosition, sName);
            break;
        case FIELD_DOUBLE:
            pRelation->AddFieldDouble(field.iPosition, sDefault.toDouble(), sName);
            break;
        default:
            pRelation->AddFieldString(field.iPosition, field.iSize, 0, sDefault, sName, 0);
            break;
        }
    }
}

/*
 * Keeps an editable copy of the current settings and merges it back setting by setting. A refresh
 * loads the values and remembers each one as a string; a later comparison with that string decides
 * what the sheet changed and so what may be written back. The static functions do the same job for
 * callers that hold plain Preferences pointers: they use this tracking when the edited record is a
 * working copy of the given reference, and otherwise treat it as an ordinary record.
 */
#include "dialogs/PreferencesWorkingCopy.h"

#include "database/RelationIds.h"
#include "database/SettingsSchema.h"

namespace {

// Searches the schema for the setting's kind. The -1 for an unknown setting matches no case in
// CopySetting, which then copies nothing.
int SettingKind(int setting)
{
    for (const SettingsSchemaField& field : SettingsSchema::Fields()) {
        if (field.iPosition == setting)
            return field.iKind;
    }
    return -1;
}

} // namespace

PreferencesWorkingCopy::PreferencesWorkingCopy(Preferences* current)
    : Preferences(current ? current->GetUserLogin() : QString(), QString(), RELATION_SETTINGS)
    , m_pCurrent(current)
{
    m_bNoSave = 1;
    SetSavable(0);
    Refresh();
}

void PreferencesWorkingCopy::Refresh()
{
    if (!m_pCurrent)
        return;
    SetPreferences(m_pCurrent, 1);
    m_mRefreshed.clear();
    // Must follow SetPreferences: remembering the strings earlier would make each value that has
    // just arrived look like an edit of the sheet.
    for (const SettingsSchemaField& field : SettingsSchema::Fields())
        m_mRefreshed.insert(field.iPosition, GetFieldString(field.iPosition, 1));
    FocusableSaved();
}

void PreferencesWorkingCopy::TakeCurrent(const QList<int>& settings)
{
    if (!m_pCurrent)
        return;
    // CopySetting marks the value changed, so the remembered string has to move along with it.
    // Otherwise the next CommitChanges would take the value for an edit made here.
    for (int setting : settings) {
        CopySetting(m_pCurrent, this, setting);
        m_mRefreshed.insert(setting, GetFieldString(setting, 1));
    }
}

// Compares values, not edit marks: a setting changed from 5 to 8 and back to 5 counts as
// unchanged.
bool PreferencesWorkingCopy::ChangedSinceRefresh(int setting)
{
    return GetFieldString(setting, 1) != m_mRefreshed.value(setting);
}

QList<int> PreferencesWorkingCopy::CommitChanges()
{
    QList<int> copied;
    if (!m_pCurrent)
        return copied;
    for (const SettingsSchemaField& field : SettingsSchema::Fields()) {
        if (ChangedSinceRefresh(field.iPosition))
            copied.append(field.iPosition);
    }
    // The list is complete before the first copy is made. If it is empty nothing is saved, but the
    // refresh below still runs and picks up values written elsewhere.
    for (int setting : std::as_const(copied))
        CopySetting(this, m_pCurrent, setting);
    if (!copied.isEmpty())
        m_pCurrent->SavePreferences();
    Refresh();
    return copied;
}

void PreferencesWorkingCopy::CopySetting(Preferences* from, Preferences* to, int setting)
{
    switch (SettingKind(setting)) {
    case FIELD_INT:
        to->SetValueInt(setting, from->GetFieldInt(setting), 1);
        break;
    case FIELD_BOOL:
        to->SetValueBOOL(setting, from->GetFieldBool(setting), 1);
        break;
    case FIELD_LONG:
        to->SetValueLong(setting, from->GetFieldLong(setting), 1);
        break;
    case FIELD_DOUBLE:
        to->SetValueDouble(setting, from->GetFieldDouble(setting), 1);
        break;
    case FIELD_DATE:
        to->SetValueDate(setting, from->GetFieldDate(setting), 1);
        break;
    case FIELD_STRING:
        to->SetValueStr(setting, from->GetFieldString(setting, 1), 1);
        break;
    default:
        break;
    }
}

void PreferencesWorkingCopy::CommitSettings(
    Preferences* edited, Preferences* reference, const QList<int>& settings)
{
    if (!edited || !reference)
        return;
    auto* copy = dynamic_cast<PreferencesWorkingCopy*>(edited);
    // For a plain record, or a copy of some other settings, there is nothing to compare with, so
    // each listed setting is copied.
    const bool tracked = copy && copy->m_pCurrent == reference;
    for (int setting : settings) {
        // A value the copy still holds from its refresh may be older than one a dialog
        // opened from the sheet wrote meanwhile: only the page's own changes go back.
        if (tracked && !copy->ChangedSinceRefresh(setting))
            continue;
        CopySetting(edited, reference, setting);
    }
    reference->SavePreferences();
    // This reloads the whole edited record, not just the listed settings, so pending edits outside
    // the list do not survive it.
    RefreshFrom(edited, reference);
}

void PreferencesWorkingCopy::RefreshFrom(Preferences* edited, Preferences* reference)
{
    if (!edited || !reference)
        return;
    if (auto* copy = dynamic_cast<PreferencesWorkingCopy*>(edited);
        copy && copy->m_pCurrent == reference) {
        copy->Refresh();
        return;
    }
    edited->SetPreferences(reference, 1);
}

void PreferencesWorkingCopy::TakeCurrentFrom(
    Preferences* edited, Preferences* reference, const QList<int>& settings)
{
    if (!edited || !reference)
        return;
    if (auto* copy = dynamic_cast<PreferencesWorkingCopy*>(edited);
        copy && copy->m_pCurrent == reference) {
        copy->TakeCurrent(settings);
        return;
    }
    for (int setting : settings)
        CopySetting(reference, edited, setting);
}

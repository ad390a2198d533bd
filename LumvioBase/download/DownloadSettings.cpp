/*
 * Each read checks for a current preferences record on every call and otherwise searches the
 * schema through DefaultText, while writes go straight to Preferences.
 */
#include "download/DownloadSettings.h"

#include "database/SettingsSchema.h"
#include "framework/Preferences.h"

namespace {

QString DefaultText(int setting)
{
    // Matched by iPosition, not by index in the list; the first match wins.
    for (const SettingsSchemaField& field : SettingsSchema::Fields()) {
        if (field.iPosition == setting)
            return QString::fromLatin1(field.sDefault);
    }
    return QString();
}

}

namespace DownloadSettings {

QString GetString(int setting)
{
    if (Preferences::GetCurrentPreferences())
        return Preferences::GetCurrentPreferencesStringValue(setting);
    return DefaultText(setting);
}

int GetInt(int setting)
{
    if (Preferences::GetCurrentPreferences())
        return Preferences::GetCurrentPreferencesIntValue(setting);
    // toInt gives 0 for text that is no whole number, so an unknown setting, whose default text is
    // empty, also reads as 0.
    return DefaultText(setting).toInt();
}

void SetString(int setting, const QString& value)
{
    Preferences::SetCurrentPreferencesStringValue(setting, value);
}

}

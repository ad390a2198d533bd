#pragma once

#include "framework/Preferences.h"

#include <QHash>
#include <QList>
#include <QString>

// A settings sheet's working copy of the current settings. It never writes the settings
// file itself, and it remembers every value as of its last refresh from the current
// settings, so that what goes back at the end is only what the sheet changed: settings
// that something else wrote meanwhile (a page applied alone, a dialog opened from a
// page, the keyboard shortcuts) are never overwritten with older values.
class PreferencesWorkingCopy : public Preferences {
public:
    explicit PreferencesWorkingCopy(Preferences* current);

    Preferences* GetCurrent() const { return m_pCurrent; }
    // Takes every value of the current settings again and forgets the changed mark.
    void Refresh();
    // Copies into the current settings each setting whose value differs from the last
    // refresh, saves them when any was copied, then refreshes. The settings copied.
    QList<int> CommitChanges();

    // Copies one setting's value, of its declared kind, marked changed.
    static void CopySetting(Preferences* from, Preferences* to, int setting);
    // Takes the current values of the settings as of a refresh, leaving the rest as they
    // are: for settings something else wrote while the sheet is open.
    void TakeCurrent(const QList<int>& settings);

    // Copies the settings from the edited record into the reference record, saves the
    // reference, and refreshes the edited one from it. A working copy of the reference
    // hands over only those of the settings it changed since its refresh.
    static void CommitSettings(
        Preferences* edited, Preferences* reference, const QList<int>& settings);
    // The edited record takes the reference's values of the settings.
    static void TakeCurrentFrom(
        Preferences* edited, Preferences* reference, const QList<int>& settings);
    // The edited record takes the reference's values again (a working copy forgets its
    // changed mark).
    static void RefreshFrom(Preferences* edited, Preferences* reference);

private:
    bool ChangedSinceRefresh(int setting);

    Preferences* m_pCurrent;
    QHash<int, QString> m_mRefreshed;
};

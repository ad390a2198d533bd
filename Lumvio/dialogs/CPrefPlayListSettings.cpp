/*
 * Builds a settings page of five check boxes, each tied to one boolean setting as it is created,
 * so the later steps need no code per box. Opening the page loads the boxes, every edit compares
 * them with the settings to decide whether the page counts as changed, and applying writes them
 * back and commits them. The pairs of box and setting that these steps share are kept by the base
 * class.
 */
#include "dialogs/CPrefPlayListSettings.h"

#include "database/RelationIds.h"
#include "dialogs/SettingsPagesConstants.h"

CPrefPlayListSettings::CPrefPlayListSettings()
    : PreferencesPage(IDD_PREF_PLAYLIST, QStringLiteral("Playlist"))
{
    AddGroup(QStringLiteral("Auto-Play at Add"), QRect(10, 10, 480, 110));
    AddText(QStringLiteral("When you add item into empty playlist, checking this box make Lumvio "
                           "start to play"),
        QRect(25, 30, 455, 30));
    AddSettingCheck(IDC_PL_PLAY_FIRST,
        QStringLiteral("Automatically start to play when first item is added into empty playlist"),
        QRect(25, 63, 455, 22), Setting::PlayFirstAddedInPlaylist);
    AddSettingCheck(IDC_PL_PLAY_ADDED,
        QStringLiteral("Automatically play newly added episode if player is stopped at the time"),
        QRect(25, 90, 455, 22), Setting::PlayAddedWhenPlayerIsStopped);
    AddGroup(QStringLiteral("Add to Playlist at Play"), QRect(10, 130, 480, 100));
    AddText(QStringLiteral("By default, when you want to play an episode, Lumvio removes all "
                           "existing items from playlist. If you like to keep the playlist, check "
                           "the box below."),
        QRect(25, 150, 455, 45));
    AddSettingCheck(IDC_PL_KEEP_AT_PLAY,
        QStringLiteral("Do not clear playlist when selecting 'play' option of an episode"),
        QRect(25, 200, 455, 22), Setting::NotClearPlaylistAtPlay);
    AddGroup(QStringLiteral("More on Playlist Automation"), QRect(10, 240, 480, 85));
    AddSettingCheck(IDC_PL_CLEAR_AT_START,
        QStringLiteral("Clear the playlist when Lumvio starts up"), QRect(25, 262, 455, 22),
        Setting::AutoCleanPlaylist);
    AddSettingCheck(IDC_PL_REMOVE_PLAYED,
        QStringLiteral("Remove item from the playlist right after it is played"),
        QRect(25, 290, 455, 22), Setting::AutoRemovePlayedInPlaylist);
}

int CPrefPlayListSettings::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    LoadSettingChecks();
    return 1;
}

void CPrefPlayListSettings::OnEdit(int)
{
    // Whichever box was clicked, the flag comes from a fresh comparison of the boxes, so ticking
    // one and unticking it again leaves nothing to apply.
    if (m_pEdited)
        SetChanged(SettingChecksDiffer());
}

int CPrefPlayListSettings::OnPrefApply()
{
    // Without an edit or a working copy nothing is written, and the result is 1 just as after a
    // real apply.
    if (m_bModified != 1 || !m_pEdited)
        return 1;
    WriteSettingChecks();
    // CommitToCurrent is given setting ids and no values, so the boxes have to be written first.
    CommitToCurrent(SettingCheckSettings());
    m_bModified = 0;
    return 1;
}

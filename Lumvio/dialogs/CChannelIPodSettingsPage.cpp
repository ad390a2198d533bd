/*
 * Lets the user name the playlist that receives a feed's downloaded episodes, or turn this off.
 * The name in the working copy doubles as the on/off state: empty means off. When the preference
 * for one playlist per podcast is set, an empty name is filled with the feed's title, so a
 * separate option bit records that the user opted out. Applying sets the name and, under that
 * preference, the bit, then writes the copy to the item.
 */
#include "dialogs/CChannelIPodSettingsPage.h"

#include "database/RelationIds.h"
#include "dialogs/ItemPagesConstants.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PlayListItem.h"
#include "media/ITunesCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

bool PlaylistPerPodcast()
{
    return Preferences::GetCurrentPreferencesBoolValue(Setting::IPodCreatePlaylistForEachPodcast)
        != 0;
}

// The titles of the library's playlists that episodes can be added to.
QStringList UserPlaylists()
{
    QStringList titles;
    ITunesCtrl* itunes = ITunesCtrl::GetInstance();
    // Without a library the list is simply empty, and the page still offers the feed's own title.
    if (!itunes)
        return titles;
    {
        // One read under the library's lock: a reload on the controller thread takes a
        // node out of the index under this lock before it lets the node go, so a node
        // found here is alive until the lock is given back.
        ResourceLock lock(itunes);
        QStringList all;
        itunes->GetPlayListsInStr(&all);
        for (const QString& title : std::as_const(all)) {
            PlayListItem* node = itunes->GetPlayListItem_wTitle(title);
            // A title may have no node in the index, and smart playlists are left out because
            // episodes cannot be added to them.
            if (node && !node->GetFieldBool(PLAYLIST_SMART))
                titles.append(title);
        }
    }
    // Sorted after the lock is given back, as only copied titles are handled from here on.
    titles.sort(Qt::CaseInsensitive);
    return titles;
}

} // namespace

CChannelIPodSettingsPage::CChannelIPodSettingsPage()
    : TreeItemSettingsPage(IDD_CHANNEL_IPOD, QStringLiteral("iPod"))
{
    AddText(QStringLiteral("Lumvio can automatically add downloaded episodes of this podcast into "
                           "specific playlist in your iPod. Otherwise, uncheck following "
                           "checkbox."),
        Units(10, 10, 270, 26));
    m_pOn = AddCheck(IDC_IPOD_PLAYLIST_ON,
        QStringLiteral("&Automatically add downloaded episodes into following playlist"),
        Units(10, 42, 270, 12));
    m_pPlaylist = AddList(IDC_IPOD_PLAYLIST, {}, Units(20, 58, 200, 14));
    m_pPlaylist->setEditable(true);
    // Pressing Enter on a typed name keeps it as the current text without adding it to the list.
    m_pPlaylist->setInsertPolicy(QComboBox::NoInsert);
    // textEdited fires for typing but not for text set by code, so a name that is not in the list
    // also counts as an edit.
    connect(m_pPlaylist->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!IsExchanging())
            OnEdit(IDC_IPOD_PLAYLIST);
    });
    AddText(QStringLiteral("(*) To customize this setting for all subscriptions at once, go to "
                           "your preferences"),
        Units(10, 80, 270, 20));
}

int CChannelIPodSettingsPage::OnInitDialog()
{
    TreeItemSettingsPage::OnInitDialog();
    if (!m_pCopy)
        return 1;
    const int stored = m_pCopy->GetFieldInt(TREEITEM_OPTIONS);
    // A stored -1 has every bit set and would look like an opt-out, so it is ruled out before the
    // bit is tested.
    const bool optedOut = stored != -1 && (stored & OPTION_NO_CHANNEL_PLAYLIST);
    // The default goes into the copy, not just the control. Unticking the box then differs from
    // the copy, and OnEdit sees a change.
    if (PlaylistPerPodcast() && m_pCopy->GetFieldString(TREEITEM_ITUNESPLAYLIST, 0).isEmpty()
        && !optedOut)
        m_pCopy->SetValueStr(TREEITEM_ITUNESPLAYLIST, m_pCopy->GetFocusableTitle(), 1);
    const QString playlist = m_pCopy->GetFieldString(TREEITEM_ITUNESPLAYLIST, 0);
    // The first entry is the stored name or, when the box is off, the feed's title as a
    // suggestion. It is added even if no such playlist exists.
    QStringList entries = { playlist.isEmpty() ? m_pCopy->GetFocusableTitle() : playlist };
    for (const QString& title : UserPlaylists()) {
        // Keeps the first entry from appearing twice when it is also a library playlist.
        if (!entries.contains(title))
            entries.append(title);
    }
    Exchange([&] {
        m_pOn->setChecked(!playlist.isEmpty());
        m_pPlaylist->clear();
        m_pPlaylist->addItems(entries);
        m_pPlaylist->setCurrentIndex(0);
        m_pPlaylist->setEnabled(m_pOn->isChecked());
    });
    return 1;
}

void CChannelIPodSettingsPage::OnEdit(int)
{
    Exchange([this] { m_pPlaylist->setEnabled(m_pOn->isChecked()); });
    if (!m_pCopy)
        return;
    const QString playlist = m_pCopy->GetFieldString(TREEITEM_ITUNESPLAYLIST, 0);
    // While the box is off the text does not matter: the page has changed only if a name was
    // stored.
    SetChanged(m_pOn->isChecked() ? m_pPlaylist->currentText() != playlist : !playlist.isEmpty());
}

int CChannelIPodSettingsPage::OnPrefApply()
{
    if (m_bModified != 1 || !m_pCopy)
        return 1;
    int bits = OptionBits(m_pCopy);
    if (m_pOn->isChecked()) {
        m_pCopy->SetValueStr(TREEITEM_ITUNESPLAYLIST, m_pPlaylist->currentText(), 1);
        bits &= ~OPTION_NO_CHANNEL_PLAYLIST;
    } else {
        m_pCopy->SetValueStr(TREEITEM_ITUNESPLAYLIST, QString(), 1);
        bits |= OPTION_NO_CHANNEL_PLAYLIST;
    }
    // Without the preference, OnInitDialog fills in no name, so the empty name alone keeps the
    // feature off and the options stay as they were.
    if (PlaylistPerPodcast())
        m_pCopy->SetValueInt(TREEITEM_OPTIONS, bits, 1);
    WriteCopyToItem(false);
    m_bModified = 0;
    return 1;
}

#pragma once

#include "PlayerWait.h"

#include "controller/ControllerRelations.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "media/SoundCtrl.h"
#include "media/SoundCtrlConstants.h"
#include "platform/MessageBox.h"
#include "player/PlayerConstants.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "player/widgets/PlayListConstants.h"
#include "player/widgets/PlayListCtrl.h"

#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// The middle of a row of the panel (the rows lie in the list beside the video).
inline QPoint RowPoint(PlayListCtrl* panel, int index)
{
    using namespace PlayListConstants;
    const QRect list = panel->GetListRect();
    const int y = list.top() + ROW_TOP + (index - panel->GetFirstVisibleRow()) * ROW_PITCH + 7;
    return QPoint(list.left() + ROW_LEFT + 20, y);
}

// The playlist controller running on its own thread in the test's data folder, the
// playlist panel on top of it (filled as the program fills it) and the position bar that
// shows the panel's notices. No engine runs unless a test starts one.
class PlayerWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_sOldHome = qgetenv("LUMVIO_HOME");
        qputenv("LUMVIO_HOME", m_dir.path().toUtf8());
        m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
        RegisterControllerRelations();
        QDir().mkpath(UserFolder());
        m_pSettings = std::make_unique<Preferences>(
            QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
        m_pSettings->SetDefaultPreferencesValues();
        m_pSettings->SetUserRunningPath(UserFolder());
        Preferences::SetGlobalPreferences(m_pSettings.get());
        m_pBoxes = std::make_unique<ScriptedMessageBox>();
        PlayListCtrl::SetTimerScale(0.01);
        LumvioPositionSeekerWnd::SetTimerScale(0.01);
        SoundCtrl::Start();
        m_pSound = SoundCtrl::GetInstance();
        ASSERT_NE(m_pSound, nullptr);
        m_pBar = std::make_unique<LumvioPositionSeekerWnd>();
        MakePanel();
    }
    void TearDown() override
    {
        m_pPanel.reset();
        m_pBar.reset();
        if (m_pSound) {
            QPointer<QThread> thread = m_pSound->GetQThread();
            m_pSound->CloseResourceCtrl();
            EXPECT_TRUE(WaitFor([&] { return thread.isNull(); }, 30000));
        }
        PlayListCtrl::SetTimerScale(1.0);
        LumvioPositionSeekerWnd::SetTimerScale(1.0);
        m_pBoxes.reset();
        Preferences::SetGlobalPreferences(nullptr);
        m_pSettings.reset();
        m_pRegistry->ClearDBRegisteries();
        delete m_pRegistry;
        QCoreApplication::processEvents();
        qputenv("LUMVIO_HOME", m_sOldHome);
    }

    QString UserFolder() const { return m_dir.path() + QStringLiteral("/LumvioUser"); }

    void MakePanel(QSize size = QSize(400, 300))
    {
        m_pPanel = std::make_unique<PlayListCtrl>();
        m_pPanel->resize(size);
        // A hidden window lays itself out when it is first painted.
        m_pPanel->grab();
        // The controller answers the registration with the fill, on its thread or ours.
        PumpFor(20);
    }

    // A new entry in the playlist controller, announced to the panels as the controller
    // announces what it adds; with play it carries the play request.
    Focusable* AddEntry(const QString& title, int duration = 0, bool play = false,
        const QString& enclosure = QString())
    {
        Focusable* entry = NewEntry(title, duration, enclosure);
        if (play)
            entry->ReSetFocusableStatus(SoundCtrlConstants::PLAYABLE_STATUS_PLAY, 0);
        GlobalResourceCtrl::SendRC2PanelMessage(m_pSound, PVNM_ITEM_ADDED, PVNK_ADDED, entry);
        return entry;
    }
    // Several new entries announced in one message.
    QList<Focusable*> AddEntries(const QStringList& titles)
    {
        QList<Focusable*> entries;
        for (const QString& title : titles)
            entries.append(NewEntry(title, 0, QString()));
        GlobalResourceCtrl::SendRC2PanelMessage_Multi(
            m_pSound, PVNM_ITEM_ADDED, PVNK_ADDED, &entries);
        return entries;
    }
    Focusable* NewEntry(const QString& title, int duration, const QString& enclosure)
    {
        auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        entry->SetValueStr(SoundCtrlConstants::PLAYABLE_TITLE, title, 1);
        entry->SetValueStr(SoundCtrlConstants::PLAYABLE_PATH,
            m_dir.path() + u'/' + QString(title).replace(u' ', u'_') + QStringLiteral(".mp3"), 1);
        entry->SetValueInt(SoundCtrlConstants::PLAYABLE_DURATION, duration, 1);
        entry->SetValueStr(SoundCtrlConstants::PLAYABLE_ENCLOSURE, enclosure, 1);
        Focusable* added = m_pSound->AddPlayable(entry, 0);
        EXPECT_EQ(added, entry);
        return added;
    }
    QStringList RowTitles() const
    {
        QStringList titles;
        for (Focusable* entry : m_pPanel->GetRowEntries())
            titles.append(entry->GetFieldString(SoundCtrlConstants::PLAYABLE_TITLE, 0));
        return titles;
    }
    int ControllerCount() const
    {
        m_pSound->LockResource();
        const int count = int(m_pSound->GetFocusables().size());
        m_pSound->UnLockResource();
        return count;
    }
    void SetBool(int setting, bool value)
    {
        Preferences::SetCurrentPreferencesBoolValue(setting, value ? 1 : 0);
    }

    QTemporaryDir m_dir;
    QByteArray m_sOldHome;
    GlobalResourceCtrl* m_pRegistry = nullptr;
    std::unique_ptr<Preferences> m_pSettings;
    std::unique_ptr<ScriptedMessageBox> m_pBoxes;
    SoundCtrl* m_pSound = nullptr;
    std::unique_ptr<LumvioPositionSeekerWnd> m_pBar;
    std::unique_ptr<PlayListCtrl> m_pPanel;
};

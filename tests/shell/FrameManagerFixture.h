#pragma once

#include "ShellTestSupport.h"

#include "database/RelationIds.h"

#include "platform/ThreadMessage.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"
#include "shell/CMainFrame.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"

#include <gtest/gtest.h>

#include <memory>

// A rectangle from its four edges, right and bottom exclusive.
inline QRect Ltrb(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// A playlist panel without rows whose video area is shown or not, as the test says.
class VideoPlayList : public MessageWindow, public IPlayListCtrl {
public:
    bool m_bVideo = false;
    QList<int> m_aModes;

    ~VideoPlayList() override { PlayerEngine::DetachPlayListCtrl(this); }
    QPointer<QObject> GetCWnd() override { return this; }
    Focusable* GetCurrentItem() override { return nullptr; }
    Focusable* GetFirstItem() override { return nullptr; }
    Focusable* GetLastItem() override { return nullptr; }
    Focusable* GetNextItem(int) override { return nullptr; }
    Focusable* GetPreviousItem() override { return nullptr; }
    bool AreAllItemsFailed() override { return true; }
    void RemoveItem(Focusable*) override { }
    void SetItemStatus(Focusable*, int) override { }
    int GetRowCount() override { return 0; }
    void SetDuration(int) override { }
    void SetPlayTime(int, int) override { }
    bool IsVideoAreaShown() override { return m_bVideo; }
    void OnViewModeChanged(int mode, int) override { m_aModes.append(mode); }

protected:
    void OnWindowMessage(unsigned, WPARAM, LPARAM, std::unique_ptr<MessageRecord>) override { }
};

// The program's main frame with its frame manager, on settings of its own, over the real
// player engine with a stand-in playlist.
class FrameManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings.SetBool(Setting::DeskbarIntroduced, 1);
        ASSERT_NE(PlayerEngine::Start(&m_playList), nullptr);
    }

    void TearDown() override
    {
        m_frame.reset();
        PlayerEngine::End();
        LumvioFrameManager::SetScreensForTesting({});
    }

    LumvioFrameManager* CreateFrame(int mode = VIEWMODE_FULL, QSize size = { 800, 600 })
    {
        m_frame = std::make_unique<CMainFrame>();
        EXPECT_EQ(m_frame->Create(), 0);
        LumvioFrameManager* manager = m_frame->GetFrameManager();
        manager->SwitchViewMode(mode, 1, 1);
        m_frame->resize(size);
        return manager;
    }

    ShellSettings m_settings;
    VideoPlayList m_playList;
    std::unique_ptr<CMainFrame> m_frame;
};

/*
 * Gives the download controller tests their common ground: a polling wait, a thread that plays the
 * owner of requests, and a fixture that starts a real controller and takes it down again. A test
 * builds a request, hands it over through the global command dispatcher, and then polls until the
 * controller's own thread has brought about the state it expects. The fixture holds one reference
 * to each request handed over through it, so tests can still read counts and flags after the
 * controller has let go. The controller must be gone before those references, the activity list
 * and the settings are given up.
 */
#pragma once

#include "database/GlobalRelationsCtrl.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/CommunicationCtrl.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/ActivityCtrl.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "platform/ControllerThread.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

template <typename F> bool WaitFor(F condition, int ms = 10000)
{
    // The condition is tested before the deadline, so it is tried at least once even with ms 0.
    // Running events in between delivers what other threads post to the test's thread, such as a
    // thread object's end.
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The owner of requests: counts the completions it gets, notes the thread they came on
// and gives back one reference for each, as every owner does.
class OwnerThread : public ControllerThread {
public:
    OwnerThread() { StartThread(); }
    ~OwnerThread() override
    {
        // The thread must end before the members go, because OnThreadMessage uses the lock and the
        // list from that thread.
        PostThreadMessage(WM_QUIT);
        WaitForThreadEnd();
    }
    int Completions()
    {
        QMutexLocker locker(&m_lock);
        return m_nCompletions;
    }
    bool AllOnOwnThread()
    {
        QMutexLocker locker(&m_lock);
        return m_bAllOnOwnThread;
    }
    // The requests in the order their completions came.
    QList<ComRequest*> Completed()
    {
        QMutexLocker locker(&m_lock);
        return m_aCompleted;
    }

protected:
    void OnThreadMessage(
        unsigned message, WPARAM, LPARAM lParam, std::unique_ptr<MessageRecord>) override
    {
        if (message != WM_NETWORK_ACTIVITY_FINISHED)
            return;
        {
            // The count rises before the reference is given back below, so a test that needs both
            // the completion and the lower count must wait for both.
            QMutexLocker locker(&m_lock);
            ++m_nCompletions;
            m_aCompleted.append(reinterpret_cast<ComRequest*>(lParam));
            // Once false it stays false, so a single completion on a wrong thread shows at the
            // end.
            m_bAllOnOwnThread = m_bAllOnOwnThread && QThread::currentThread() == GetQThread();
        }
        reinterpret_cast<ComRequest*>(lParam)->Release();
    }

private:
    QMutex m_lock;
    int m_nCompletions = 0;
    // Bare pointers without a reference: good for comparing, but to be read through only while the
    // test holds its own look.
    QList<ComRequest*> m_aCompleted;
    bool m_bAllOnOwnThread = true;
};

// A running download controller with its settings and an activity list in memory.
// Subclasses choose the workers before the controller starts.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommunicationCtrl::SetTimerScale(TimerScale());
        GlobalResourceCtrl::GetGlobalResourceCtrl();
        GlobalResourceCtrl::SetRavlinClosing(0);
        GlobalRelationsCtrl::FreezeAllActivities(0);
        m_pSettings = std::make_unique<Preferences>(
            QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
        Preferences::SetGlobalPreferences(m_pSettings.get());
        // A threshold of 0 keeps the free-space limit out of tests that don't set one themselves.
        Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 0);
        m_pActivities = new ActivityCtrl;
        ChooseWorkers();
        CommunicationCtrl::Start();
        m_pCtrl = CommunicationCtrl::GetInstance();
        ASSERT_NE(m_pCtrl, nullptr);
    }
    void TearDown() override
    {
        // The controller is gone once its thread object is (a test may have seen it go).
        if (m_pCtrl) {
            bool gone = false;
            // Connected before the close, or the signal could pass unnoticed and the wait below
            // would run out.
            QObject::connect(m_pCtrl->GetQThread(), &QObject::destroyed, [&gone] { gone = true; });
            if (CommunicationCtrl::GetInstance())
                CommunicationCtrl::GetInstance()->CloseResourceCtrl();
            EXPECT_TRUE(WaitFor([&gone] { return gone; }));
        }
        // These settings are static and would reach the next test. They are reset after the wait
        // for the controller's end, and the factory in particular may hold a pointer to this
        // fixture.
        CommunicationCtrl::SetTimerScale(1.0);
        CommunicationCtrl::SetWorkerFactory(nullptr);
        CommunicationCtrl::SetClock(nullptr);
        CommunicationCtrl::SetFreeSpaceProvider(nullptr);
        GlobalRelationsCtrl::FreezeAllActivities(0);
        for (ComRequest* request : m_aHeld)
            request->Release();
        for (Focusable* episode : m_aEpisodes)
            episode->Release(nullptr);
        m_pActivities->CloseResourceCtrl();
        // The global pointer is taken from m_pSettings, which dies with the fixture.
        Preferences::SetGlobalPreferences(nullptr);
    }

    virtual void ChooseWorkers() { }
    virtual double TimerScale() const { return 1.0; }

    // An episode record in memory whose enclosure is the address.
    Focusable* MakeEpisode(const QString& address)
    {
        auto* episode = new Focusable(RELATION_EPISODE, nullptr);
        episode->SetFullyLoaded(1);
        episode->Reserve();
        // The number comes from the list before the append, so the first episode is R7_G1000 and
        // the second R7_G1001.
        episode->SetGUID(QStringLiteral("R7_G%1").arg(1000 + m_aEpisodes.size()));
        episode->SetValueStr(EPISODE_TITLE, QStringLiteral("Show"), 1);
        episode->SetValueStr(EPISODE_ENCLOSURE, address, 1);
        m_aEpisodes.append(episode);
        return episode;
    }

    // Hands the request over with command 29676, as every creator does; the test keeps
    // a look of its own besides the owner's reference (count 3 once queued).
    int Hand(ComRequest* request)
    {
        request->Reserve();
        request->Reserve();
        // TearDown gives back this second reference; the first goes along with the request as the
        // owner's.
        m_aHeld.append(request);
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_COM_QUEUE_REQUEST;
        message.m_nAttachedObject = quintptr(request);
        return GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    }

    // A request without an activity record, or an episode download with one.
    ComRequest* Queue(const QString& url, int kind = REQUEST_KIND_EPISODE, int* result = nullptr)
    {
        auto* request = new ComRequest;
        request->m_sURL = url;
        request->m_nKind = kind;
        // Without an activity record Status gives an empty string and State gives -1.
        request->m_bNoActivity = 1;
        const int accepted = Hand(request);
        if (result)
            *result = accepted;
        return request;
    }
    ComRequest* QueueEpisode(Focusable* episode, OwnerThread* owner = nullptr)
    {
        auto* request = new ComRequest;
        request->m_sURL = episode->GetFieldString(EPISODE_ENCLOSURE, 0);
        request->m_nKind = REQUEST_KIND_EPISODE;
        // Copied here, so a test must set m_sIncomplete before it queues the episode.
        request->m_sIncompleteFolder = m_sIncomplete;
        request->m_pNotifyThread = owner;
        request->SetResponsibleFocusable(episode);
        Hand(request);
        return request;
    }

    static int Command(int code, Focusable* record = nullptr, int param = 0)
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = code;
        message.m_pFocusable = record;
        message.m_nParam = param;
        return GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    }

    static QString Status(ComRequest* request)
    {
        return request->m_pActivity ? request->m_pActivity->GetFieldString(ACTIVITY_STATUSTEXT, 0)
                                    : QString();
    }
    static int State(ComRequest* request)
    {
        return request->m_pActivity ? request->m_pActivity->GetFieldInt(ACTIVITY_STATE) : -1;
    }

    std::unique_ptr<Preferences> m_pSettings;
    ActivityCtrl* m_pActivities = nullptr;
    CommunicationCtrl* m_pCtrl = nullptr;
    QString m_sIncomplete;
    QList<ComRequest*> m_aHeld;
    QList<Focusable*> m_aEpisodes;
};

#pragma once

#include "common/ScriptedHttpServer.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadThread.h"
#include "download/HttpSession.h"
#include "framework/Focusable.h"
#include "platform/ControllerThread.h"
#include "platform/Locks.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

// How one run of the worker ended, read on the controller's thread when its report came.
struct RunResult {
    bool m_bReported = false;
    int m_bRetrySoon = 0;
    int m_bRetryLater = 0;
    int m_nStatus = -1;
    QString m_sStatusText;
    int m_nOwnerNotices = 0;
};

// Plays the download controller and the request's owner on one thread: it receives the
// worker's WM_DOWNLOAD_FINISHED and the owner's WM_NETWORK_ACTIVITY_FINISHED and keeps
// the reference rules of both.
class HarnessThread : public ControllerThread {
public:
    HarnessThread() { StartThread(); }
    ~HarnessThread() override
    {
        PostThreadMessage(WM_QUIT);
        WaitForThreadEnd();
    }

    RunResult WaitForReport(unsigned milliseconds)
    {
        if (!m_finished.Wait(milliseconds))
            return RunResult {};
        QMutexLocker locker(&m_lock);
        return m_last;
    }

protected:
    void OnThreadMessage(
        unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord>) override
    {
        auto* request = reinterpret_cast<ComRequest*>(lParam);
        if (message == WM_NETWORK_ACTIVITY_FINISHED) {
            {
                QMutexLocker locker(&m_lock);
                ++m_nNotices;
            }
            request->Release();
            return;
        }
        if (message != WM_DOWNLOAD_FINISHED)
            return;
        auto* worker = reinterpret_cast<DownloadThread*>(wParam);
        RunResult result;
        result.m_bReported = true;
        result.m_bRetrySoon = worker->m_bRetrySoon;
        result.m_bRetryLater = worker->m_bRetryLater;
        result.m_nStatus = request->m_nStatus;
        result.m_sStatusText = worker->m_sStatusText;
        // The controller's reference: a retry-soon run gave it back already; a run that
        // waits for a retry timer or is paused keeps it for its restart.
        if (!worker->m_bRetrySoon && !worker->m_bRetryLater && !request->m_bPaused)
            request->Release();
        {
            QMutexLocker locker(&m_lock);
            result.m_nOwnerNotices = m_nNotices;
            m_last = result;
        }
        m_finished.Set();
    }

private:
    QMutex m_lock;
    RunResult m_last;
    int m_nNotices = 0;
    WaitableEvent m_finished { false, false };
};

// A worker, a harness, a folder of partial files and a scripted server per test.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_sIncomplete = m_folder.path() + "/Incomplete Downloads";
        ASSERT_TRUE(m_server.Start());
        m_pWorker = std::make_unique<DownloadThread>(&m_harness);
        ASSERT_TRUE(m_pWorker->StartThread());
        DownloadThread::SetRetryWaitMilliseconds(50);
    }
    void TearDown() override
    {
        m_pWorker.reset();
        for (const ScriptedMessageBox::Asked& box : m_boxes.AskedBoxes())
            ADD_FAILURE() << "message box: " << box.text.toStdString();
        m_server.Stop();
        // A request left waiting for a restart still holds the owner's reference, and one
        // waiting for a retry timer the controller's too; then the test's hold is the last.
        for (ComRequest* request : m_aRequests) {
            const RunResult last = m_mLastResults.value(request);
            const int left = last.m_bRetrySoon ? 1 : last.m_bRetryLater ? 2 : 0;
            for (int i = 0; i < left; ++i)
                request->Release();
            EXPECT_EQ(request->Release(), 1) << "a reference was lost or kept";
        }
        for (Focusable* episode : m_aEpisodes)
            episode->Release(nullptr);
        DownloadThread::SetAuthenticationHandler(nullptr);
        DownloadThread::SetLimits(DownloadThread::DefaultLimits());
        HttpSession::SetTimeouts(
            DOWNLOAD_CONNECT_TIMEOUT_MS, DOWNLOAD_RECEIVE_TIMEOUT_MS, DOWNLOAD_SEND_TIMEOUT_MS);
        HttpSession::SetCAFile(QString());
    }

    // A request as its creator hands it over, held by the test and by its owner.
    ComRequest* MakeRequest(const QString& url, int kind, Focusable* responsible = nullptr)
    {
        auto* request = new ComRequest;
        request->m_sURL = url;
        request->m_nKind = kind;
        request->m_sIncompleteFolder = m_sIncomplete;
        request->m_pNotifyThread = &m_harness;
        request->m_bNoActivity = 1;
        request->SetResponsibleFocusable(responsible);
        request->Reserve(); // the test's own hold, given back in TearDown
        request->Reserve(); // the owner's
        m_aRequests.append(request);
        return request;
    }

    // An episode record kept in memory, with its announced size, saved-file field and the
    // length its partial file holds for sure (what an earlier run stored).
    Focusable* MakeEpisode(
        qint64 announced = 0, const QString& savedFile = QString(), qint64 stored = 0)
    {
        auto* episode = new Focusable(RELATION_EPISODE, nullptr);
        episode->SetFullyLoaded(1);
        episode->Reserve();
        episode->SetValueStr(EPISODE_TITLE, QStringLiteral("Show"), 1);
        episode->SetValueLong(EPISODE_ANNOUNCEDSIZE, announced, 1);
        if (!savedFile.isEmpty())
            episode->SetValueStr(EPISODE_SAVEDFILE, savedFile, 1);
        episode->SetValueLong(EPISODE_DOWNLOADEDSIZE, stored, 1);
        m_aEpisodes.append(episode);
        return episode;
    }

    // One start of the request on the worker, as the controller's dispatch makes it.
    RunResult RunOnce(ComRequest* request, bool takeControllerReference = true)
    {
        if (takeControllerReference)
            request->Reserve();
        m_pWorker->Reset();
        m_pWorker->StartRequest(request);
        m_pWorker->PostThreadMessage(WM_START_DOWNLOAD);
        const RunResult result = m_harness.WaitForReport(60000);
        m_mLastResults.insert(request, result);
        return result;
    }

    // Starts the request again while the worker asks for a retry, as the controller does.
    RunResult RunToEnd(ComRequest* request, int maxStarts = 4)
    {
        RunResult result = RunOnce(request);
        for (int start = 1; start < maxStarts && (result.m_bRetrySoon || result.m_bRetryLater);
             ++start) {
            request->m_bPaused = 0;
            result = RunOnce(request, !result.m_bRetryLater);
        }
        return result;
    }

    QByteArray ReadPartial(const QString& name) const
    {
        QFile file(m_sIncomplete + '/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WritePartial(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(m_sIncomplete);
        QFile file(m_sIncomplete + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Answers boxes the worker would show, so that none waits for the test's thread.
    ScriptedMessageBox m_boxes;
    QTemporaryDir m_folder;
    QString m_sIncomplete;
    ScriptedHttpServer m_server;
    HarnessThread m_harness;
    std::unique_ptr<DownloadThread> m_pWorker;
    QList<ComRequest*> m_aRequests;
    QHash<ComRequest*, RunResult> m_mLastResults;
    QList<Focusable*> m_aEpisodes;
};

// A body of the given size whose bytes tell their offset apart.
inline QByteArray PatternBody(int size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return body;
}

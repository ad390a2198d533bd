/*
 * Keeps a table of advised sinks keyed by cookie and hands events to them, directly or through the
 * event loop of the thread each was advised on. The table sits in a shared state block that queued
 * deliveries refer to only weakly, so one still waiting when this object is destroyed does
 * nothing. Raise walks a copy of the table but looks each cookie up again just before delivering,
 * which skips a sink unadvised in between.
 */
#include "ITunesEventSinks.h"

#include "IiTunesEvents.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QThread>

using namespace ITunesConstants;

struct ITunesEventSinks::State {
    struct Sink {
        IiTunesEvents* pSink = nullptr;
        QThread* pThread = nullptr;
    };

    mutable QMutex lock;
    QMap<quint32, Sink> mSinks;
    quint32 dwNextCookie = 1;

    // An unknown cookie gives null, because value() then returns a default Sink. The lock is
    // released on return, so the handler runs unlocked and may call Advise or Unadvise itself.
    IiTunesEvents* Find(quint32 dwCookie) const
    {
        QMutexLocker locker(&lock);
        return mSinks.value(dwCookie).pSink;
    }
};

namespace {

void Deliver(IiTunesEvents* pSink, int nDispID)
{
    // Only the kind of event travels: arguments are empty variants or 0, and an id without a case
    // is ignored.
    switch (nDispID) {
    case ITEventDatabaseChanged:
        pSink->OnDatabaseChangedEvent(QVariant(), QVariant());
        break;
    case ITEventPlayerPlay:
        pSink->OnPlayerPlayEvent(QVariant());
        break;
    case ITEventPlayerStop:
        pSink->OnPlayerStopEvent(QVariant());
        break;
    case ITEventPlayerPlayingTrackChanged:
        pSink->OnPlayerPlayingTrackChangedEv(QVariant());
        break;
    case ITEventUserInterfaceEnabled:
        pSink->OnUserInterfaceEnabledEvent();
        break;
    case ITEventCOMCallsDisabled:
        pSink->OnCOMCallsDisabledEvent(0);
        break;
    case ITEventCOMCallsEnabled:
        pSink->OnCOMCallsEnabled();
        break;
    case ITEventQuitting:
        pSink->OnQuittingEvent();
        break;
    case ITEventAboutToPromptUserToQuit:
        pSink->OnAboutToPromptUserToQuitEvent();
        break;
    case ITEventSoundVolumeChanged:
        pSink->OnSoundVolumeChangedEvent(0);
        break;
    default:
        break;
    }
}

} // namespace

ITunesEventSinks::ITunesEventSinks()
    : m_pState(std::make_shared<State>())
{
}

ITunesEventSinks::~ITunesEventSinks() = default;

HRESULT ITunesEventSinks::Advise(IiTunesEvents* pSink, quint32& dwCookie)
{
    dwCookie = 0;
    if (!pSink)
        return E_INVALIDARG;
    QMutexLocker locker(&m_pState->lock);
    // Counting starts at 1, so the first sink gets 1 and the next 2, while 0 is left to mean not
    // connected.
    dwCookie = m_pState->dwNextCookie++;
    m_pState->mSinks.insert(dwCookie, { pSink, QThread::currentThread() });
    return S_OK;
}

HRESULT ITunesEventSinks::Unadvise(quint32 dwCookie)
{
    QMutexLocker locker(&m_pState->lock);
    return m_pState->mSinks.remove(dwCookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

int ITunesEventSinks::Count() const
{
    QMutexLocker locker(&m_pState->lock);
    return int(m_pState->mSinks.size());
}

void ITunesEventSinks::Raise(int nDispID)
{
    QMap<quint32, State::Sink> mSinks;
    {
        QMutexLocker locker(&m_pState->lock);
        // The loop runs on a copy without the lock: QMutex is not recursive, so a handler calling
        // Unadvise would otherwise deadlock.
        mSinks = m_pState->mSinks;
    }
    for (auto it = mSinks.cbegin(); it != mSinks.cend(); ++it) {
        const quint32 dwCookie = it.key();
        if (it->pThread == QThread::currentThread()) {
            // An earlier sink's handler may have disconnected this one.
            if (IiTunesEvents* pSink = m_pState->Find(dwCookie))
                Deliver(pSink, nDispID);
            continue;
        }
        QAbstractEventDispatcher* pLoop = QAbstractEventDispatcher::instance(it->pThread);
        if (!pLoop) {
            qWarning() << "iTunes event" << nDispID << "dropped: its sink's thread has no loop";
            continue;
        }
        // The queued call carries the cookie, not the sink pointer, as the sink may be gone by the
        // time it runs.
        const std::weak_ptr<State> pWeak = m_pState;
        QMetaObject::invokeMethod(
            pLoop,
            [pWeak, dwCookie, nDispID] {
                const std::shared_ptr<State> pState = pWeak.lock();
                if (!pState)
                    return;
                if (IiTunesEvents* pSink = pState->Find(dwCookie))
                    Deliver(pSink, nDispID);
            },
            Qt::QueuedConnection);
    }
}

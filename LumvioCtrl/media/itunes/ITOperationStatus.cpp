/*
 * Reports an AddFile as running for a set number of polls, then as done, and hands out the added
 * tracks.
 */
#include "ITOperationStatus.h"

#include "ITCollection.h"

using namespace ITunesConstants;

ITOperationStatus::ITOperationStatus(QList<std::shared_ptr<IITTrack>> aTracks, int nPolls)
    : m_aTracks(std::move(aTracks))
    , m_nPollsLeft(nPolls)
{
}

HRESULT ITOperationStatus::InProgress(qint32& bInProgress)
{
    int nLeft = m_nPollsLeft.load();
    // Counts down without passing 0: from 2 the answers are 1, 1, 0, while -1 skips the loop and
    // stays 1.
    while (nLeft > 0 && !m_nPollsLeft.compare_exchange_weak(nLeft, nLeft - 1)) { }
    bInProgress = nLeft != 0 ? 1 : 0;
    return S_OK;
}

HRESULT ITOperationStatus::Tracks(std::shared_ptr<IITTrackCollection>& pTracks)
{
    pTracks = ITCollection<IITTrack>::FromList(m_aTracks);
    return S_OK;
}

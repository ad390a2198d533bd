#pragma once

#include "IITOperationStatus.h"
#include "LumvioCtrlExport.h"

#include <QList>
#include <atomic>

class IITTrack;

// The status of an added file: in progress for a given number of polls (-1: for ever),
// then done, with the tracks that were added.
class LUMVIOCTRL_EXPORT ITOperationStatus final : public IITOperationStatus {
public:
    static constexpr int PollsForever = -1;

    explicit ITOperationStatus(QList<std::shared_ptr<IITTrack>> aTracks, int nPolls = 0);

    ITunesConstants::HRESULT InProgress(qint32& bInProgress) override;
    ITunesConstants::HRESULT Tracks(std::shared_ptr<IITTrackCollection>& pTracks) override;

private:
    QList<std::shared_ptr<IITTrack>> m_aTracks;
    std::atomic<int> m_nPollsLeft;
};

/*
 * Hands out the application object, from a replaceable creator when one is set and otherwise by
 * connecting GpodITunes through the volume provider. Both settings live in one static guarded by a
 * mutex.
 */
#include "ITunesFactory.h"

#include "GpodITunes.h"
#include "MountedVolumeProvider.h"

#include <QMutex>

namespace {

struct FactoryState {
    QMutex lock;
    ITunesFactory::Creator creator;
    std::shared_ptr<MountedVolumeProvider> pProvider;
};

FactoryState& State()
{
    static FactoryState state;
    return state;
}

} // namespace

std::shared_ptr<IiTunes> ITunesFactory::CreateITunes()
{
    Creator creator;
    {
        QMutexLocker locker(&State().lock);
        // Copied so that it runs after the lock is released; a creator calling back into this
        // class would otherwise deadlock.
        creator = State().creator;
    }
    if (creator)
        return creator();
    return GpodITunes::Connect(VolumeProvider());
}

void ITunesFactory::SetCreator(Creator creator)
{
    QMutexLocker locker(&State().lock);
    State().creator = std::move(creator);
}

void ITunesFactory::SetVolumeProvider(std::shared_ptr<MountedVolumeProvider> pProvider)
{
    QMutexLocker locker(&State().lock);
    State().pProvider = std::move(pProvider);
}

std::shared_ptr<MountedVolumeProvider> ITunesFactory::VolumeProvider()
{
    QMutexLocker locker(&State().lock);
    // Made on first need and kept, so later callers share it until it is replaced.
    if (!State().pProvider)
        State().pProvider = std::make_shared<MountedVolumeProvider>();
    return State().pProvider;
}

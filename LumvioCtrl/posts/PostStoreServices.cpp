/*
 * Gives access to bins, new and unread counts and statistics through one replaceable object: Get
 * returns the one given to Set, or else a built-in default, and the methods here forward to
 * MainResourcesCtrl and LumvioStatistics.
 */
#include "posts/PostStoreServices.h"

#include "controller/LumvioStatistics.h"
#include "controller/MainResourcesCtrl.h"

#include <atomic>

namespace {
PostStoreServices s_Default;
std::atomic<PostStoreServices*> s_pServices { nullptr };
}

PostStoreServices::~PostStoreServices() = default;

PostStoreServices* PostStoreServices::Get()
{
    PostStoreServices* services = s_pServices.load();
    return services ? services : &s_Default;
}

// Only the pointer is stored and nothing is deleted here, so the caller keeps the object alive
// while it is set. Null brings the default back.
void PostStoreServices::Set(PostStoreServices* services)
{
    s_pServices = services;
}

BinItem* PostStoreServices::GetBin_wID(int id)
{
    return MainResourcesCtrl::GetBin_wID(id);
}

int PostStoreServices::IsBuildInBin(int id)
{
    return MainResourcesCtrl::IsBuildInBin(id);
}

int PostStoreServices::IsThisFirstUpdateRun()
{
    return MainResourcesCtrl::IsThisFirstUpdateRun();
}

void PostStoreServices::UpdateNewCount(int newCount, int oldCount, int kind, int treeType)
{
    MainResourcesCtrl::UpdateNewCount(newCount, oldCount, kind, treeType);
}

void PostStoreServices::UpdateUnreadCount(int newCount, int oldCount, int kind)
{
    MainResourcesCtrl::UpdateUnreadCount(newCount, oldCount, kind);
}

void PostStoreServices::UpdateStat(int kind, int delta)
{
    LumvioStatistics::UpdateStat(kind, delta);
}

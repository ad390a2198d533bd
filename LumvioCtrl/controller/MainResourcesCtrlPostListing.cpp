#include "controller/MainResourcesCtrl.h"

void MainResourcesCtrl::SaveRetrievedPostListing(const QString& listing)
{
    Q_UNUSED(listing);
}

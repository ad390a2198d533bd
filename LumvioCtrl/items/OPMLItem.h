#pragma once

#include "LumvioCtrlExport.h"
#include "items/ChannelItem.h"

#include <QList>
#include <QStringList>

class OPML;
class OPMLOutline;

// A dynamic OPML list: a tree node that reads an OPML reading list on its sync cycle
// and turns every feed outline not seen before into an outline record of its store.
// Its channel description's GUID list holds the feed addresses of the current document.
class LUMVIOCTRL_EXPORT OPMLItem : public ChannelItem {
public:
    OPMLItem(ResourceController* origin, int relation);
    ~OPMLItem() override;

    int GetFocusableImage() override;
    int IsResourceItem() override;
    // Reads the finished request's OPML document; owns the request from then on.
    void ProcessFeedDownload(ComRequest* request) override;
    void BuildContextMenu(CLumvioMenu* menu, int last) override;

    // The new outline records of a document, in document order, each reserved once.
    void GetOutlines(OPML* document, QList<Focusable*>* outlines);
    void GetOPMLOutline(OPMLOutline* outline, QList<Focusable*>* outlines);

private:
    // Also lists the feed addresses of every outline taken, known or new.
    void CollectOutline(OPMLOutline* outline, QList<Focusable*>* outlines, QStringList* addresses);
    void ReadDocument(ComRequest* request, QList<Focusable*>* outlines, bool* cancelled);
    void StoreOutlines(ComRequest* request, const QList<Focusable*>& outlines);
};

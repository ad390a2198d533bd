#pragma once

#include "feeds/ChannelDescription.h"
#include "feeds/RSSContentParser.h"
#include "framework/ResourceController.h"
#include "items/ChannelItem.h"
#include "platform/OleDateTime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ComRequest;
class PostCtrl;

// The working state of one feed refresh, local to it: nothing of it outlives the refresh
// except what the store and the records keep.
struct ChannelItem::RefreshState {
    ComRequest* m_pRequest = nullptr;
    PostCtrl* m_pStore = nullptr;
    std::unique_ptr<RSSContentParser> m_pReader;
    std::unique_ptr<ChannelDescription> m_pNewDescription;

    OleDateTime m_dtStart;
    OleDateTime m_dtRead;
    OleDateTime m_dtLastModified = OleDateTime::Invalid();
    OleDateTime m_dtEarliest = OleDateTime::Invalid();
    int m_bTrashActive = 0;
    int m_nOptions = -1;
    // The stored description had no first-posts date when the refresh began.
    bool m_bFirstPostsUnset = false;

    // Every identity met in this document, in both forms; for a GUID met once, the
    // index of its item, so that its fingerprint can be read when a second one comes.
    QHash<QString, int> m_mSeen;
    int m_nItemsSeen = 0;
    // The posts found new, in document order, then the episodes made from them.
    QList<Focusable*> m_aNew;
    QList<Focusable*> m_aTrash;
    // Episodes the filters rejected, into the Trash Bin or deleted.
    int m_nRejected = 0;
    // Identities the store's cache took in for posts of this refresh; the ones whose
    // post is not stored are given back.
    QStringList m_aEnteredGUIDs;
    // The store's records were read before the first identity was taken in (see
    // IsKnownPost).
    bool m_bStoreRead = false;

    // The document was no feed: field 14 is written empty.
    bool m_bParseFailed = false;
    // The document was a feed cut short: the items before the cut are stored, but nothing
    // may let the next refresh take the document for read.
    bool m_bCut = false;
    bool m_bNoStore = false;
    // The closing steps run only when the walk finished.
    bool m_bWalkEnded = false;

    // The store's GUID cache generation and the description's set count when the
    // refresh began: a change while it ran means something of it may be lost.
    quint64 m_nStoreGeneration = 0;
    quint64 m_nDescriptionsSet = 0;
    // The description's changes could not be saved.
    bool m_bDescriptionUnsaved = false;
    // The description's changes are saved with the channel's record after the refresh.
    bool m_bDescriptionWaits = false;
    // A post of this document that the store's cache cannot know (an items list entry
    // without identity): the document would bring it again.
    bool m_bNewAgain = false;
    // The answer was the known document; its digest, once computed.
    bool m_bKnownDocument = false;
    bool m_bDigestComputed = false;
    quint64 m_nDigest = 0;
    // The answer's body as the worker received it (length 0: not measured), kept past
    // the request for RememberDocument.
    qint64 m_nBodyLength = 0;
    quint64 m_nBodyDigest = 0;
    quint32 m_nBodyMode = 0;
};

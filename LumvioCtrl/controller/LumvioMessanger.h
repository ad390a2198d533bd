#pragma once

#include "LumvioCtrlExport.h"

#include <QList>
#include <QString>
#include <QStringList>

class ComRequest;
class PrintTemplate;
class Tag;

// The maker's messages for the home page: fetched now and then from the maker's
// service, kept in a cache file with the files they name, handed to the home page as
// templates. One instance, made at the subscriptions controller's start; its network
// work runs on that controller's thread, the home page reads it from the GUI thread.
// The templates, the cached document and the file lists sit behind one lock, so a
// reader sees the old messages or the new ones, whole.
class LUMVIOCTRL_EXPORT LumvioMessanger {
public:
    ~LumvioMessanger();
    LumvioMessanger(const LumvioMessanger&) = delete;
    LumvioMessanger& operator=(const LumvioMessanger&) = delete;

    // Makes the one messenger and loads its cache; at once when there is one.
    static void Initialize();
    // Ends the messenger (at the controller's close).
    static void Destroy();
    // The one messenger; null when there is none. Only on the controller thread.
    static LumvioMessanger* GetInstance();

    // Asks the maker's service for its message list (the controller's message timer).
    void CheckRemoteServerForNewMessages();
    // A finished message list request (the caller releases it).
    void ProcessMessanges(ComRequest* request);
    // A finished message file request (the caller releases it).
    void ProcessDownloadedComponent(ComRequest* request);

    // Copies of the messages in use appended to the home page's template, in order.
    static void GetLumvioMessagesInTemplates(PrintTemplate* page);
    // The user closed the message of that id on the home page: it goes for good.
    static void HideLumvioMessage(const QString& id);

    // ---- Tests ----
    // The addresses of the message files still to fetch, and of those in use.
    QStringList GetPendingItems() const;
    QStringList GetCachedItems() const;

private:
    LumvioMessanger();

    void CacheExistingMessages();
    void DownloadMessageComponent(const QString& address);
    // The next file of the document, or with none left the document goes into use.
    void FetchNextOrShow(const QString& next);
    // 1 when the address is a file of the cached document and its file is on disk.
    int IsItemDownloaded(const QString& address);
    void InformHomeTab();

    // The message files' folder, and where a message file address is kept; empty when
    // the address is no file of the maker's message folder.
    static QString TmpFolder();
    static QString ItemPath(const QString& address);
    static void DeleteItemFile(const QString& address);
    void WriteCache(const QString& document);
    void AddDocumentItems(Tag* message, QStringList* items) const;

    int m_bCacheLoaded = 0;
    int m_bCDATAOff = 0;
    QStringList m_aPendingItems;
    QString m_sLastModified;
    QString m_sCachedDocument;
    QString m_sCachePath;
    QStringList m_aPresentItems;
    QStringList m_aCachedItems;
    QList<PrintTemplate*> m_aShownTemplates;
    QList<PrintTemplate*> m_aNewTemplates;
};

#pragma once

#include "controls/WizardPage.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class BinItem;
class ChannelItem;
class CWizardLocateOPMLFile;
class CWizardNewFeedFromBloglines;
class FocusableTreeListCtrl;
class OPML;
class OPMLOutline;
class QLabel;
class RowItem;

// The selection page of the OPML and Bloglines imports: the list's outlines as a
// check-box tree. Every feed is offered once (its address compared trimmed, completed and
// in lower case); feeds already subscribed and addresses the tree would refuse cannot be
// checked. Finish turns the checked folders and feeds into new items for the host.
class CWizardPodcastSelection : public WizardPage {
    Q_OBJECT
public:
    enum : int {
        IDD = 4028,
        IDC_PODCAST_LIST = 4121,
        IDC_INFO = 5014,
        IDC_INVERT = 1115,
    };
    // Images of the rows.
    enum : int { IMAGE_FOLDER = 0, IMAGE_FEED = 1, IMAGE_OPML = 9 };

    explicit CWizardPodcastSelection(QWidget* parent = nullptr);
    ~CWizardPodcastSelection() override;

    int OnInitDialog() override;
    // Next never leaves the last page.
    int OnWizardNext() override { return 2; }
    int OnWizardFinish() override;
    void OnSetActive() override;

    // The key an address is offered under: trimmed, "http://" before "www.", lower case.
    static QString AddressKey(const QString& address);
    // The temporary parent id of the new folder at that position of m_aNewFolders.
    static int TemporaryFolderID(int index) { return -2 - index; }

    // Exactly one is set by the host.
    CWizardLocateOPMLFile* m_pLocatePage = nullptr;
    CWizardNewFeedFromBloglines* m_pBloglinesPage = nullptr;

    QString m_sLoadedPath;
    QString m_sLoadedContent;
    QHash<RowItem*, OPMLOutline*> m_mRowOutlines;
    QHash<QString, int> m_mListedAddresses;
    // The result of Finish, handed to the host: folders first (the n-th has the
    // temporary id TemporaryFolderID(n)), then feeds; parents given by those ids or -1.
    QList<BinItem*> m_aNewFolders;
    QList<ChannelItem*> m_aNewChannels;
    std::unique_ptr<OPML> m_pOPML;
    QString m_sInfoText;
    FocusableTreeListCtrl* m_ctrlPodcastList = nullptr;

protected:
    bool event(QEvent* e) override;

private:
    bool NeedsRebuild() const;
    void Rebuild();
    void AddOutline(OPMLOutline* outline, RowItem* parentRow);
    void OnInvertSelection();
    void UpdateFinish();
    QString FeedAddress(OPMLOutline* outline) const;

    QLabel* m_pInfo = nullptr;
};

#pragma once

#include "dialogs/TreeItemSettingsPage.h"

class CStaticLink;
class QLabel;

// "Feed Info": what the feed tells about itself, read-only, with its homepage as a link.
class CPodcastChannelInfoSettingsPage : public TreeItemSettingsPage {
    Q_OBJECT
public:
    CPodcastChannelInfoSettingsPage();

    int OnInitDialog() override;

    // The text a feed's description shows: markup dropped and entities decoded once.
    static QString DescriptionText(const QString& description);

private:
    QLabel* m_pTitle = nullptr;
    QLabel* m_pHomepage = nullptr;
    QLabel* m_pContact = nullptr;
    QLabel* m_pDescription = nullptr;
    // Goes with the label.
    CStaticLink* m_pLink = nullptr;
};

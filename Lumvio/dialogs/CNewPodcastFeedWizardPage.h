#pragma once

#include "controls/WizardPage.h"

#include <QString>

class ChannelItem;
class QLabel;
class QLineEdit;
class QPushButton;

// The one page of the wizards that subscribe by hand to a feed or, in the OPML mode, to
// a dynamic OPML list: takes the address (prefilled from the clipboard when it holds an
// address or a podcast link), refuses one already subscribed, and writes the accepted
// address into the host's item. Its second button hands the address to the directory
// service's page instead.
class CNewPodcastFeedWizardPage : public WizardPage {
    Q_OBJECT
public:
    enum : int {
        IDD = 4006,
        IDC_EXPLANATION = 1062,
        IDC_ADDRESS_LABEL = 1060,
        IDC_ADDRESS = 4010,
        IDC_EXAMPLE = 1061,
        IDC_CHECK_DIRECTORY = 1158,
    };

    explicit CNewPodcastFeedWizardPage(QWidget* parent = nullptr);

    int OnInitDialog() override;
    int OnWizardFinish() override;
    void DoDataExchange(bool saveAndValidate);

    // The address a clipboard text gives: podcast link schemes turned into web
    // addresses; empty when the text leads to no "http" or "www" address.
    static QString AddressFromClipboardText(const QString& text);

    // Set by the host before the wizard runs; may be null.
    ChannelItem* m_pChannelItem = nullptr;
    int m_bOPMLMode = 0;
    QString m_sFeedAddress;

protected:
    // Enter inside the page never finishes or closes the wizard.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnAddressChanged();
    void OnCheckDirectory();

    QLabel* m_pExplanation = nullptr;
    QLabel* m_pAddressLabel = nullptr;
    QLineEdit* m_pAddress = nullptr;
    QLabel* m_pExample = nullptr;
    QPushButton* m_pCheckDirectory = nullptr;
};

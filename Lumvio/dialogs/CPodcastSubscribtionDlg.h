#pragma once

#include <QDialog>
#include <QHash>
#include <QList>

class ChannelItem;
class FocusableTreeListCtrl;
class QCheckBox;
class QPushButton;
class RowItem;

// "Select Podcasts to Add": the feeds a page or program offers, each shown with its
// title and its feed address, since this is the question asked before a link
// subscribes. The checked ones are the result; the items stay the launcher's.
class CPodcastSubscribtionDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDD = 4030, IDC_PODCAST_LIST = 4122, IDC_AUTO_SUBSCRIBE = 1012 };

    explicit CPodcastSubscribtionDlg(QWidget* parent = nullptr);

    int DoModal();
    void accept() override;

    // Filled by the launcher before the dialog runs.
    QList<ChannelItem*> m_aOfferedItems;
    // The items of the checked rows, in list order, after "Add".
    QList<ChannelItem*> m_aChosenItems;
    QHash<RowItem*, ChannelItem*> m_mRowItems;
    FocusableTreeListCtrl* m_ctrlPodcastList = nullptr;
    QPushButton* m_ctrlOKButton = nullptr;
    int m_bAutoSubscribe = 0;
    QCheckBox* m_ctrlAutoSubscribeCheck = nullptr;

protected:
    bool event(QEvent* e) override;

private:
    void OnInitDialog();
    void UpdateAddButton();
};

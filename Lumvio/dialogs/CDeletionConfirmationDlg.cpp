/*
 * Settles what happens to the downloaded files of a set of episodes: each file is either deleted
 * or its episode is unlinked from it. SetEpisodes comes first, then DoModal, which tries the
 * remembered answer and only without one fills the list and opens the dialog. The choice is
 * carried out inside accept or reject, so the work is done when DoModal returns. m_aEpisodes holds
 * the reserved episodes and m_mRowEpisodes leads from a list row back to its episode;
 * ReleaseEpisodes empties both together with the rows.
 */
#include "dialogs/CDeletionConfirmationDlg.h"

#include "controls/FocusableTreeListCtrl.h"
#include "controls/RowItem.h"
#include "controls/TreeListCtrlConstants.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrl.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "utilities/Utility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// List style: check descendants, no header shade, text margin, edge, row images.
constexpr quint32 EpisodeListStyle = 0x25a0;
constexpr int EpisodeRowHeight = 20;
constexpr unsigned EpisodeImagesBitmap = 186;
constexpr int EpisodeImageWidth = 21;
constexpr int TitleColumnWidth = 450;
constexpr int SizeColumnWidth = 80;

// Empties the episode's saved-file field without asking for the file to be deleted.
void Unlink(PodcastItem* episode)
{
    episode->SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
}

} // namespace

CDeletionConfirmationDlg::CDeletionConfirmationDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(
        this, IDD, QStringLiteral("Confirmation to Delete Downloaded Episode File(s)"), 380, 230);
    auto* text = units.AddStatic(this,
        QStringLiteral("While deleting episodes, Lumvio detected that following deleted "
                       "episodes have downloaded media files on your computer. If you like "
                       "Lumvio to delete them as well, select the ones you like to delete and "
                       "continue."),
        { 7, 7, 366, 26 });
    text->setWordWrap(true);
    // This empty label marks the area of the list. Its object name is the id that CreateFromStatic
    // is given further down, so the two must stay the same.
    auto* placeholder = units.AddStatic(this, QString(), { 7, 36, 366, 140 });
    placeholder->setObjectName(QString::number(IDC_EPISODE_LIST));
    auto* invert = new QPushButton(QStringLiteral("&Invert Selection"), this);
    invert->setObjectName(QString::number(IDC_INVERT));
    invert->setGeometry(units.Rect(7, 180, 70, 14));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise invert the selection.
    invert->setAutoDefault(false);
    m_pDoNotAsk = new QCheckBox(QStringLiteral("Do &not ask for confirmation again and"), this);
    m_pDoNotAsk->setObjectName(QString::number(IDC_DO_NOT_ASK));
    m_pDoNotAsk->setGeometry(units.Rect(7, 211, 150, 10));
    m_ctrlRememberCombo = new QComboBox(this);
    m_ctrlRememberCombo->setObjectName(QString::number(IDC_REMEMBER));
    m_ctrlRememberCombo->setGeometry(units.Rect(160, 209, 90, 12));
    // The order counts: accept reads index 0 as "never delete" and the other entry as "always
    // delete".
    m_ctrlRememberCombo->addItems(
        { QStringLiteral("never delete"), QStringLiteral("always delete") });
    units.AddButton(this, IDOK, QStringLiteral("&Continue"), { 323, 209, 50, 14 });

    m_ctrlEpisodeList = new FocusableTreeListCtrl();
    m_ctrlEpisodeList->m_bNotifyParent = 1;
    // Rows stay in the order of the deleted episodes.
    m_ctrlEpisodeList->m_dwStyle |= EpisodeListStyle | TLS_UNSORTED;
    m_ctrlEpisodeList->SetRowHeight(EpisodeRowHeight);
    m_ctrlEpisodeList->SetListImage(EpisodeImagesBitmap, EpisodeImageWidth, 1);
    m_ctrlEpisodeList->InsertHeaderColumn(
        0, TitleColumnWidth, QStringLiteral("Title"), TLCF_TREE_COLUMN | TLCF_CHECKBOX, 0, 0, 0);
    m_ctrlEpisodeList->InsertHeaderColumn(
        1, SizeColumnWidth, QStringLiteral("Size"), TLCF_LEFT, 0, 0, 0);
    m_ctrlEpisodeList->CreateFromStatic(IDC_EPISODE_LIST, this);

    connect(invert, &QPushButton::clicked, this,
        [this] { m_ctrlEpisodeList->InvertCheckBoxSelections(); });
    connect(m_pDoNotAsk, &QCheckBox::toggled, this,
        [this](bool on) { m_ctrlRememberCombo->setEnabled(on); });
}

CDeletionConfirmationDlg::~CDeletionConfirmationDlg()
{
    ReleaseEpisodes();
}

void CDeletionConfirmationDlg::SetEpisodes(const QList<PodcastItem*>& episodes)
{
    // The previous set is given back first, so the dialog can be handed a new one.
    ReleaseEpisodes();
    for (PodcastItem* episode : episodes) {
        // Null entries are dropped here, which lets the later loops use each pointer without a
        // test. An episode listed twice is reserved twice and also released twice.
        if (!episode)
            continue;
        episode->Reserve();
        m_aEpisodes.append(episode);
    }
}

void CDeletionConfirmationDlg::ReleaseEpisodes()
{
    m_ctrlEpisodeList->DeleteAllRows();
    // The keys are pointers to the rows just deleted, so the map must be emptied along with them.
    m_mRowEpisodes.clear();
    for (PodcastItem* episode : std::as_const(m_aEpisodes))
        episode->Release(nullptr);
    m_aEpisodes.clear();
}

int CDeletionConfirmationDlg::ApplyRememberedAnswer()
{
    const int answer
        = Preferences::GetCurrentPreferencesIntValue(Setting::AutoConfirmedDeleteFiles);
    // Zero, and also a negative value, means that the user is to be asked. From here on 1 deletes
    // the files, while 2 or more only unlinks them.
    if (answer < CONFIRM_ALWAYS_DELETE)
        return 0;
    for (PodcastItem* episode : std::as_const(m_aEpisodes)) {
        if (answer == CONFIRM_ALWAYS_DELETE)
            episode->DeletePodcastFile(1, 0);
        else
            Unlink(episode);
    }
    return 1;
}

void CDeletionConfirmationDlg::FillList()
{
    for (PodcastItem* episode : std::as_const(m_aEpisodes)) {
        if (!episode->IsFullyLoaded(1))
            episode->LoadFocusable(nullptr, 1);
        // Title, size and address are read into locals before the Release below, so building the
        // row does not depend on the episode's loaded data.
        const QString title = episode->GetFocusableTitle();
        const qint64 size = episode->GetFieldLong(PODCAST_FILESIZE);
        const QString address = episode->GetFieldString(PODCAST_ENCLOSURE, 0);
        episode->Release(nullptr);

        RowItem* row = m_ctrlEpisodeList->CreateRow();
        // The picture follows from the enclosure address: 0 if it is judged to be a video file,
        // otherwise 1.
        row->SetTextColumn(
            0, title, SoundCtrl::IsVideoFile(address) ? IMAGE_VIDEO : IMAGE_AUDIO, 1, 0);
        // A size of zero or below leaves the column blank instead of showing a zero size.
        row->SetTextColumn(1, size > 0 ? Utility::Int2ByteSize(size) : QString(), -1, 0, 0);
        m_ctrlEpisodeList->InsertRow(row, nullptr, 0);
        // accept gets only rows from the list and needs this map to find their episodes.
        m_mRowEpisodes.insert(row, episode);
    }
}

int CDeletionConfirmationDlg::DoModal()
{
    if (ApplyRememberedAnswer())
        return IDCANCEL;
    FillList();
    m_pDoNotAsk->setChecked(false);
    m_ctrlRememberCombo->setCurrentIndex(0);
    // Needed in addition to the toggled handler: Qt emits toggled only when the state changes, so
    // clearing a box that is already clear would leave the combo enabled.
    m_ctrlRememberCombo->setEnabled(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDeletionConfirmationDlg::accept()
{
    QList<RowItem*> checked;
    m_ctrlEpisodeList->GetCheckedRows(&checked);
    QList<PodcastItem*> deleted;
    for (RowItem* row : std::as_const(checked)) {
        PodcastItem* episode = m_mRowEpisodes.value(row);
        // Only a successful deletion is noted. With three episodes, two of them checked and one
        // deletion failing, one file is deleted, and the loop below unlinks the failed and the
        // unchecked episode.
        if (episode && episode->DeletePodcastFile(1, 0))
            deleted.append(episode);
    }
    for (PodcastItem* episode : std::as_const(m_aEpisodes)) {
        if (!deleted.contains(episode))
            Unlink(episode);
    }
    m_bDoNotAskAgain = m_pDoNotAsk->isChecked() ? 1 : 0;
    // An unticked box leaves the stored setting as it is. A ticked one is saved at once and lets
    // the next DoModal skip the dialog.
    if (m_bDoNotAskAgain) {
        Preferences::SetCurrentPreferencesIntValue(Setting::AutoConfirmedDeleteFiles,
            m_ctrlRememberCombo->currentIndex() == 0 ? CONFIRM_NEVER_DELETE
                                                     : CONFIRM_ALWAYS_DELETE);
        if (Preferences* current = Preferences::GetCurrentPreferences())
            current->SavePreferences();
    }
    QDialog::accept();
}

// Escape and the window's close button end here as well, since QDialog routes both to reject.
// Every file is then kept and every episode unlinked.
void CDeletionConfirmationDlg::reject()
{
    for (PodcastItem* episode : std::as_const(m_aEpisodes))
        Unlink(episode);
    QDialog::reject();
}

#include "posts/CPostSweeperDlg.h"

#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/TreeItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "platform/OleDateTime.h"
#include "posts/CSweeperSettingsDlg.h"
#include "posts/PostCtrl.h"
#include "utilities/Utility.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

constexpr int ProgressSteps = 10;
constexpr int ProgressStep = 10;

int IntSetting(int setting)
{
    return Preferences::GetCurrentPreferencesIntValue(setting);
}

// The rating bits in the order they are honoured: the first set one decides, and the
// lowest rating it keeps.
struct RatingRule {
    int m_nBit;
    int m_nLowest;
    bool m_bExactly;
};
constexpr RatingRule RatingRules[] = {
    { CPostSweeperDlg::SWEEP_KEEP_RATED_5, 5, true },
    { CPostSweeperDlg::SWEEP_KEEP_RATED_4, 4, false },
    { CPostSweeperDlg::SWEEP_KEEP_RATED_3, 3, false },
    { CPostSweeperDlg::SWEEP_KEEP_RATED_2, 2, false },
    { CPostSweeperDlg::SWEEP_KEEP_RATED_1, 1, false },
};

bool IsKeptByRating(Focusable* post, int params)
{
    for (const RatingRule& rule : RatingRules) {
        if (!(params & rule.m_nBit))
            continue;
        const int rating = static_cast<int>(post->GetFieldDouble(PODCAST_RATING));
        return rule.m_bExactly ? rating == rule.m_nLowest : rating >= rule.m_nLowest;
    }
    return false;
}

} // namespace

CPostSweeperDlg::CPostSweeperDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
    , m_sDialogTitle(QStringLiteral("Sweep unnecessary items inside Lumvio"))
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("Sweep Unnecessary Items inside Lumvio"), 284, 188);

    auto* group = new QGroupBox(QStringLiteral("Sweep Criteria"), this);
    group->setGeometry(units.Rect(7, 7, 270, 152));
    QLabel* intro = units.AddStatic(this,
        QStringLiteral("Sweeper helps you delete retrieved items based on defined filter below. "
                       "You can easily delete posts published earlier than given time range and "
                       "quickly clear unnecessary posts from your system."),
        { 15, 19, 255, 34 });
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    units.AddStatic(
        this, QStringLiteral("Define which posts you like to delete :"), { 15, 57, 200, 8 });

    m_pNoTimeRange
        = new QRadioButton(QStringLiteral("Do not use any time range while deleting"), this);
    m_pNoTimeRange->setObjectName(QString::number(IDC_NO_TIME_RANGE));
    m_pNoTimeRange->setGeometry(units.Rect(22, 71, 200, 10));
    m_pOlderThan = new QRadioButton(QStringLiteral("Delete posts older than"), this);
    m_pOlderThan->setObjectName(QString::number(IDC_OLDER_THAN));
    m_pOlderThan->setGeometry(units.Rect(22, 86, 96, 10));
    m_pTimeRangeGroup = new QButtonGroup(this);
    m_pTimeRangeGroup->addButton(m_pNoTimeRange, 0);
    m_pTimeRangeGroup->addButton(m_pOlderThan, 1);
    connect(m_pNoTimeRange, &QRadioButton::clicked, this, [this] { OnTimeRangeChoice(); });
    connect(m_pOlderThan, &QRadioButton::clicked, this, [this] { OnTimeRangeChoice(); });

    m_pAmountEdit = new QLineEdit(this);
    m_pAmountEdit->setObjectName(QString::number(IDC_TIME_AMOUNT));
    m_pAmountEdit->setGeometry(units.Rect(120, 84, 40, 13));
    m_pAmountEdit->setAlignment(Qt::AlignCenter);
    m_pAmountEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), m_pAmountEdit));
    m_pUnitCombo = new QComboBox(this);
    m_pUnitCombo->setObjectName(QString::number(IDC_TIME_UNIT));
    m_pUnitCombo->setGeometry(units.Rect(166, 84, 60, 13));

    m_pReadOnly = new QCheckBox(QStringLiteral("Delete played/read ones only"), this);
    m_pReadOnly->setObjectName(QString::number(IDC_READ_ONLY));
    m_pReadOnly->setGeometry(units.Rect(22, 103, 200, 10));

    auto* more = new QPushButton(QStringLiteral("More Sweeper Settings"), this);
    more->setObjectName(QString::number(IDC_MORE_SETTINGS));
    more->setGeometry(units.Rect(22, 119, 90, 14));
    more->setAutoDefault(false);
    connect(more, &QPushButton::clicked, this, [this] { OnMoreSettings(); });
    m_pMoreButton = more;

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
    m_pProgress->setGeometry(units.Rect(15, 142, 255, 10));
    m_pProgress->setRange(0, ProgressSteps * ProgressStep);
    m_pProgress->setTextVisible(false);
    m_pProgress->hide();

    m_pSweepButton = units.AddButton(this, IDOK, QStringLiteral("Sweep"), { 170, 167, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 227, 167, 50, 14 });
}

CPostSweeperDlg::~CPostSweeperDlg() = default;

void CPostSweeperDlg::AddItemToSweep(TreeItem* item)
{
    if (!item)
        return;
    m_aItemHolds.push_back(std::make_unique<UseHold>(item));
    m_aItemsToSweep.append(item);
}

int CPostSweeperDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CPostSweeperDlg::OnInitDialog()
{
    setWindowTitle(m_sDialogTitle);
    m_pUnitCombo->clear();
    m_pUnitCombo->addItems(
        { QStringLiteral("minute(s)"), QStringLiteral("hour(s)"), QStringLiteral("day(s)") });
    const int unit = IntSetting(Setting::SweeperTimeRange);
    m_pUnitCombo->setCurrentIndex(unit >= UNIT_MINUTES && unit <= UNIT_DAYS ? unit : UNIT_DAYS);
    m_nAmount = IntSetting(Setting::SweeperTimeAmount);
    const int params = IntSetting(Setting::SweeperParams);
    m_nTimeRangeChoice = (params & SWEEP_TIME_RANGE) ? 1 : 0;
    m_bReadPostsOnly = (params & SWEEP_READ_ONLY) ? 1 : 0;
    UpdateData(false);
    EnableTimeControls();
    m_pProgress->setValue(0);
    m_pProgress->hide();
}

bool CPostSweeperDlg::UpdateData(bool save)
{
    if (!save) {
        m_pReadOnly->setChecked(m_bReadPostsOnly != 0);
        m_pAmountEdit->setText(QString::number(m_nAmount));
        (m_nTimeRangeChoice ? m_pOlderThan : m_pNoTimeRange)->setChecked(true);
        return true;
    }
    m_bReadPostsOnly = m_pReadOnly->isChecked() ? 1 : 0;
    m_nTimeRangeChoice = m_pOlderThan->isChecked() ? 1 : 0;
    bool parsed = false;
    const qlonglong amount = m_pAmountEdit->text().trimmed().toLongLong(&parsed);
    if (!parsed || amount < MinAmount || amount > MaxAmount) {
        LumMessageBox(QStringLiteral("Please enter an integer between %1 and %2.")
                          .arg(MinAmount)
                          .arg(MaxAmount),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        m_pAmountEdit->setFocus();
        m_pAmountEdit->selectAll();
        return false;
    }
    m_nAmount = static_cast<int>(amount);
    return true;
}

void CPostSweeperDlg::EnableTimeControls()
{
    const bool olderThan = m_pOlderThan->isChecked();
    m_pAmountEdit->setEnabled(olderThan);
    m_pUnitCombo->setEnabled(olderThan);
}

void CPostSweeperDlg::OnTimeRangeChoice()
{
    EnableTimeControls();
}

void CPostSweeperDlg::OnMoreSettings()
{
    CSweeperSettingsDlg settings(this);
    settings.DoModal();
}

void CPostSweeperDlg::OnOK()
{
    if (m_bRunning || !UpdateData(true))
        return;
    m_pProgress->show();
    m_bRunning = 1;
    m_bStop = 0;
    m_pSweepButton->setEnabled(false);
    // A settings change in the middle of a sweep would not be used by it.
    m_pMoreButton->setEnabled(false);

    const int unit = m_pUnitCombo->currentIndex();
    const bool useTimeRange = m_nTimeRangeChoice != 0;
    OleDateTime cutOff = OleDateTime::Invalid();
    if (useTimeRange) {
        const int amount = m_nAmount;
        const OleDateTimeSpan span = unit == UNIT_MINUTES ? OleDateTimeSpan(0, 0, amount, 0)
            : unit == UNIT_HOURS                          ? OleDateTimeSpan(0, amount, 0, 0)
                                                          : OleDateTimeSpan(amount, 0, 0, 0);
        cutOff = OleDateTime::GetCurrentTime() - span;
    }

    int params = IntSetting(Setting::SweeperParams);
    params = (params & ~(SWEEP_TIME_RANGE | SWEEP_READ_ONLY))
        | (useTimeRange ? SWEEP_TIME_RANGE : 0) | (m_bReadPostsOnly ? SWEEP_READ_ONLY : 0);
    Preferences::SetCurrentPreferencesIntValue(Setting::SweeperParams, params);
    Preferences::SetCurrentPreferencesIntValue(Setting::SweeperTimeRange, unit);
    Preferences::SetCurrentPreferencesIntValue(Setting::SweeperTimeAmount, m_nAmount);
    // Kilobytes to bytes in 64 bits: a limit above 2,097,151 KB would wrap in 32 and turn
    // "keep the large ones" into "keep the small ones".
    const qint64 sizeLimit = qint64(IntSetting(Setting::SweeperFileSizeLimit)) * 1024;

    if (!useTimeRange && params == 0 && sizeLimit == 0)
        SweepEverything();
    else
        SweepByCriteria(params, sizeLimit, useTimeRange, cutOff);

    // The choices were read when the sweep began; reading them again could only refuse a
    // value edited meanwhile and keep a finished sweep's window open.
    m_bRunning = 0;
    QDialog::accept();
}

void CPostSweeperDlg::OnCancel()
{
    if (m_bRunning) {
        m_bStop = 1;
        return;
    }
    QDialog::reject();
}

void CPostSweeperDlg::accept()
{
    OnOK();
}

void CPostSweeperDlg::reject()
{
    OnCancel();
}

void CPostSweeperDlg::closeEvent(QCloseEvent* event)
{
    if (m_bRunning) {
        m_bStop = 1;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool CPostSweeperDlg::IsNeverSwept(TreeItem* item)
{
    return (std::max(item->GetFieldInt(TREEITEM_OPTIONS), 0) & OPTION_NO_SWEEPER) != 0;
}

bool CPostSweeperDlg::IsGone(TreeItem* item)
{
    if (item->IsFocusableDeleted())
        return true;
    PostCtrl* store = item->GetPostCtrl(1);
    return store && store->IsResourceCtrlClosed();
}

PostCtrl* CPostSweeperDlg::OpenStoreOf(TreeItem* item)
{
    if (IsGone(item))
        return nullptr;
    PostCtrl* store = item->GetPostCtrl(0);
    return store && !store->IsResourceCtrlClosed() ? store : nullptr;
}

void CPostSweeperDlg::SweepEverything()
{
    m_nTotal = int(m_aItemsToSweep.size());
    const QList<TreeItem*> items = m_aItemsToSweep;
    for (TreeItem* item : items) {
        if (m_bStop)
            break;
        if (IsNeverSwept(item))
            continue;
        Utility::PeekAndPump();
        // What ran in the pump may have stopped the sweep or deleted the item.
        if (!m_bStop && !IsGone(item)) {
            const int answer
                = LumMessageBox(QStringLiteral("Are you sure you want to delete all posts?"),
                    QStringLiteral("Lumvio"), MB_YESNO | MB_ICONWARNING);
            if (answer == IDYES && !IsGone(item)) {
                PANELVIEWMESSAGE command;
                command.m_nCommand = CMD_SUBS_DELETE_RECORDS;
                command.m_pFocusable = item;
                GlobalResourceCtrl::InterpretGUICommand(&command, nullptr);
            }
        }
        ++m_nProcessed;
        AdvanceProgress();
    }
}

void CPostSweeperDlg::SweepByCriteria(
    int params, qint64 sizeLimit, bool useTimeRange, const OleDateTime& cutOff)
{
    const QList<TreeItem*> items = m_aItemsToSweep;
    m_nTotal = 0;
    for (TreeItem* item : items) {
        if (PostCtrl* store = OpenStoreOf(item))
            m_nTotal += store->GetTotalPostCount();
        Utility::PeekAndPump();
    }

    for (TreeItem* item : items) {
        if (IsNeverSwept(item))
            continue;
        if (m_bStop)
            break;
        Utility::PeekAndPump();
        PostCtrl* store = OpenStoreOf(item);
        if (!store)
            continue;

        // The walk's own snapshot, each post held: whatever a handler does to the store
        // meanwhile, the posts stay until they are let go below.
        QList<Focusable*> posts;
        store->GetFocusables_wFilter(&posts, nullptr);
        QList<Focusable*> selection;
        for (Focusable* post : std::as_const(posts)) {
            if (!post->IsFullyLoaded(1))
                post->LoadFocusable(nullptr, 1);
            ++m_nProcessed;
            AdvanceProgress();
            if (m_bStop) {
                post->Release(nullptr);
                break;
            }
            if (IsPostKept(post, params, sizeLimit, useTimeRange, cutOff)) {
                post->Release(nullptr);
                continue;
            }
            selection.append(post);
        }
        if (!m_bStop && !selection.isEmpty() && !IsGone(item))
            SweepSelection(selection, params);
        for (Focusable* post : std::as_const(selection))
            post->Release(nullptr);
        for (Focusable* post : std::as_const(posts))
            post->Release(nullptr);
    }
}

bool CPostSweeperDlg::IsPostKept(
    Focusable* post, int params, qint64 sizeLimit, bool useTimeRange, const OleDateTime& cutOff)
{
    if (useTimeRange && cutOff.IsValid()) {
        const OleDateTime published = post->GetPublicationDateTime();
        if (published.IsValid() && published > cutOff)
            return true;
    }
    if (sizeLimit != 0) {
        const qint64 size = post->GetFieldLong(PODCAST_FILESIZE);
        if (sizeLimit < 0 ? size < -sizeLimit : size > sizeLimit)
            return true;
    }
    if ((params & SWEEP_READ_ONLY) && !(post->GetFocusableStatus() & FOCUSABLE_STATUS_READ))
        return true;
    if ((params & SWEEP_KEEP_ENCLOSURES) && !post->GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty())
        return true;
    if ((params & SWEEP_KEEP_DOWNLOADED) && !post->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty())
        return true;
    return IsKeptByRating(post, params);
}

void CPostSweeperDlg::SweepSelection(const QList<Focusable*>& selection, int params)
{
    if (params & SWEEP_DELETE_FILES) {
        for (Focusable* post : selection) {
            if (auto* episode = dynamic_cast<PodcastItem*>(post))
                episode->DeletePodcastFile(1, 0);
        }
    } else if (params & SWEEP_KEEP_FILES) {
        for (Focusable* post : selection) {
            auto* episode = dynamic_cast<PodcastItem*>(post);
            if (episode && !episode->GetSavedFileFullPath().isEmpty())
                episode->SetValueStr(PODCAST_SAVEDFILE, QString(), 1);
        }
    }
    QList<Focusable*> records = selection;
    PostCtrl::DeleteFocusables(nullptr, &records, (params & SWEEP_NO_TRASH) ? 0 : 1, 0);
}

void CPostSweeperDlg::AdvanceProgress()
{
    if (m_nTotal <= 0)
        return;
    const int shown
        = int(std::min<qint64>(qint64(m_nProcessed) * ProgressSteps / m_nTotal, ProgressSteps));
    for (; m_nProgressPos < shown; ++m_nProgressPos)
        m_pProgress->setValue(m_pProgress->value() + ProgressStep);
}

/*
 * Edits the commands for episode files, either one set for all file types or one set for each
 * type, and writes them to the preferences on OK. It holds the shared rows and the bookkeeping;
 * the dialogs built on it add their own rows and handle the values shown in them. DoModal loads
 * the settings through OnInitDialog; after that Refresh stores the type shown and then shows the
 * next. The combo's entries and m_aFileTypes run in parallel by index, and m_bShowing holds back
 * the combo's signal while code changes it.
 */
#include "dialogs/EpisodeHandlerDlg.h"

#include "dialogs/CAddFileTypeDlg.h"
#include "dialogs/SettingsPageCalls.h"
#include "framework/Preferences.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Dialog units of the common rows; the dialogs' own rows sit at the group's top.
constexpr int DLG_WIDTH = 300;
constexpr int DLG_HEIGHT = 252;
constexpr int GROUP_TOP = 114;
static_assert(GROUP_TOP + 12 == 126, "the own rows start one row into the commands group");
// The run row is at 158, the edit at 170, the hint at 184 and the playlist box at 210 to 220,
// inside the group that ends at 226; the buttons follow at 232.
constexpr int RUN_ROW = GROUP_TOP + 44;

QString CommandHint()
{
    return QStringLiteral(
        "Blanks separate arguments and double quotes group them; a placeholder becomes its "
        "value inside its argument. \"|\", \">\", \";\" and \"$\" are plain text: no shell runs.");
}

} // namespace

EpisodeHandlerDlg::EpisodeHandlerDlg(
    const Texts& texts, int listSetting, int reloadCommand, QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
    , m_nListSetting(listSetting)
    , m_nReloadCommand(reloadCommand)
{
    const DialogUnits units(font());
    units.SetUpDialog(this, texts.dialogId, texts.caption, DLG_WIDTH, DLG_HEIGHT);

    auto* intro = new QGroupBox(texts.groupCaption, this);
    intro->setGeometry(units.Rect(7, 4, 286, 106));
    auto* explanation = units.AddStatic(this, texts.explanation, { 14, 14, 272, 26 });
    explanation->setWordWrap(true);
    auto* perType = units.AddStatic(this,
        QStringLiteral("Since these episode files may have in different formats (eg .mp3, .mov "
                       "etc.), you may want to apply certain commands on certain file types. If "
                       "so, you can adjust commands for each specific file type."),
        { 14, 40, 272, 26 });
    perType->setWordWrap(true);
    m_pAllTypes = new QRadioButton(
        QStringLiteral("Apply following commands on &all types of episode files"), this);
    m_pAllTypes->setObjectName(QString::number(IDC_MODE_ALL_TYPES));
    m_pAllTypes->setGeometry(units.Rect(14, 66, 272, 10));
    m_pPerType = new QRadioButton(
        QStringLiteral("Apply commands defined for each &selected file type"), this);
    m_pPerType->setObjectName(QString::number(IDC_MODE_PER_TYPE));
    m_pPerType->setGeometry(units.Rect(14, 78, 272, 10));
    units.AddStatic(this, QStringLiteral("Select File Type:"), { 24, 94, 60, 8 });
    m_ctrlFileTypeCombo = new QComboBox(this);
    m_ctrlFileTypeCombo->setObjectName(QString::number(IDC_FILE_TYPE));
    m_ctrlFileTypeCombo->setGeometry(units.Rect(87, 92, 80, 12));
    m_pAddType = new QPushButton(QStringLiteral("Add &Type"), this);
    m_pAddType->setObjectName(QString::number(IDC_ADD_TYPE));
    m_pAddType->setGeometry(units.Rect(173, 91, 50, 14));
    // Qt makes push buttons in a dialog auto-default, and Enter could then press this one instead
    // of OK.
    m_pAddType->setAutoDefault(false);
    m_pRemoveType = new QPushButton(QStringLiteral("&Remove"), this);
    m_pRemoveType->setObjectName(QString::number(IDC_REMOVE_TYPE));
    m_pRemoveType->setGeometry(units.Rect(229, 91, 50, 14));
    m_pRemoveType->setAutoDefault(false);

    m_pCommandsGroup = new QGroupBox(this);
    m_pCommandsGroup->setObjectName(QString::number(texts.groupId));
    m_pCommandsGroup->setGeometry(units.Rect(7, GROUP_TOP, 286, 112));
    m_pRunCommand = new QCheckBox(texts.runCheckText, this);
    m_pRunCommand->setObjectName(QString::number(texts.runCheckId));
    m_pRunCommand->setGeometry(units.Rect(14, RUN_ROW, 272, 10));
    m_ctrlCommandEdit = new QLineEdit(this);
    m_ctrlCommandEdit->setObjectName(QString::number(texts.commandEditId));
    m_ctrlCommandEdit->setGeometry(units.Rect(24, RUN_ROW + 12, 262, 12));
    auto* hint = units.AddStatic(this, CommandHint(), { 24, RUN_ROW + 26, 262, 24 });
    hint->setWordWrap(true);
    m_pAddToPlaylist = new QCheckBox(texts.playlistText, this);
    m_pAddToPlaylist->setObjectName(QString::number(IDC_ADD_TO_PLAYLIST));
    m_pAddToPlaylist->setGeometry(units.Rect(14, RUN_ROW + 52, 272, 10));

    units.AddButton(this, IDOK, QStringLiteral("OK"), { 189, 232, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 243, 232, 50, 14 });

    connect(m_pAllTypes, &QRadioButton::clicked, this, [this] { OnModeChanged(); });
    connect(m_pPerType, &QRadioButton::clicked, this, [this] { OnModeChanged(); });
    // currentIndexChanged also fires when code fills or empties the combo; m_bShowing keeps
    // Refresh out until the list is whole again.
    connect(m_ctrlFileTypeCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bShowing)
            Refresh();
    });
    connect(m_pAddType, &QPushButton::clicked, this, [this] { OnAddType(); });
    connect(m_pRemoveType, &QPushButton::clicked, this, [this] { OnRemoveType(); });
    connect(m_pRunCommand, &QCheckBox::toggled, this,
        [this](bool on) { m_ctrlCommandEdit->setEnabled(on); });
}

QStringList EpisodeHandlerDlg::DefaultFileTypes()
{
    return { QStringLiteral("*.mp3"), QStringLiteral("*.mpg"), QStringLiteral("*.mov"),
        QStringLiteral("*.avi"), QStringLiteral("*.mp4"), QStringLiteral("*.mpeg"),
        QStringLiteral("*.wmv"), QStringLiteral("*.ogg"), QStringLiteral("*.m4a"),
        QStringLiteral("*.asf"), QStringLiteral("*.asx"), QStringLiteral("*.wav"),
        QStringLiteral("*.rm"), QStringLiteral("*.torrent"), QStringLiteral("*.flv") };
}

int EpisodeHandlerDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void EpisodeHandlerDlg::OnInitDialog()
{
    m_bShowing = true;
    // The mode has no setting of its own: accept empties the list for the all-types mode, so an
    // empty list means that mode and a filled one means per type.
    m_aFileTypes
        = EpisodeCommandList::Decode(Preferences::GetCurrentPreferencesStringValue(m_nListSetting));
    if (m_aFileTypes.isEmpty()) {
        m_nApplyMode = MODE_ALL_TYPES;
        for (const QString& type : DefaultFileTypes())
            m_aFileTypes.append({ type, QString(), QString(), 0 });
    } else {
        m_nApplyMode = MODE_PER_TYPE;
    }
    m_ctrlFileTypeCombo->clear();
    for (const EpisodeCommandRecord& record : std::as_const(m_aFileTypes))
        m_ctrlFileTypeCombo->addItem(record.m_sFileType);
    m_ctrlFileTypeCombo->setCurrentIndex(0);
    (m_nApplyMode == MODE_PER_TYPE ? m_pPerType : m_pAllTypes)->setChecked(true);
    m_bShowing = false;
    Refresh();
}

void EpisodeHandlerDlg::PlaceOwnControls(QWidget* first, QWidget* last)
{
    // The caller's controls from first to last must already follow each other in tab order; only
    // the two ends are joined here, after Remove and before the run check box.
    QWidget::setTabOrder(m_pRemoveType, first);
    QWidget::setTabOrder(last, m_pRunCommand);
}

void EpisodeHandlerDlg::StoreCurrentType()
{
    // -1 stands for no type shown, as in the all-types mode or after a removal, and then nothing
    // is stored.
    if (m_nCurrentType >= 0 && m_nCurrentType < m_aFileTypes.size())
        StoreShownValues(m_aFileTypes[m_nCurrentType]);
}

QString EpisodeHandlerDlg::ShownCommand() const
{
    // An unchecked box gives an empty command, and ShowCommand turns an empty command back into an
    // unchecked box. The text in a disabled edit is thus not kept.
    return m_pRunCommand->isChecked() ? m_ctrlCommandEdit->text() : QString();
}

void EpisodeHandlerDlg::ShowCommand(const QString& command)
{
    m_ctrlCommandEdit->setText(command);
    m_pRunCommand->setChecked(!command.isEmpty());
}

void EpisodeHandlerDlg::Refresh()
{
    m_bShowing = true;
    // Must come before m_nCurrentType changes. With type 2 shown and 5 just picked, the controls
    // still hold the values of 2; they go to record 2, and then record 5 is shown.
    StoreCurrentType();
    m_nApplyMode = m_pPerType->isChecked() ? MODE_PER_TYPE : MODE_ALL_TYPES;
    if (m_nApplyMode == MODE_ALL_TYPES) {
        m_nCurrentType = -1;
        ShowAllTypesValues();
    } else {
        m_nCurrentType = m_ctrlFileTypeCombo->currentIndex();
        if (m_nCurrentType >= 0 && m_nCurrentType < m_aFileTypes.size())
            ShowTypeValues(m_aFileTypes[m_nCurrentType]);
    }
    UpdateModeControls();
    // toggled fires only on a change, so the edit is set here for the case that the box kept its
    // state.
    m_ctrlCommandEdit->setEnabled(m_pRunCommand->isChecked());
    UpdateOwnControls();
    m_bShowing = false;
}

void EpisodeHandlerDlg::UpdateModeControls()
{
    const bool perType = m_pPerType->isChecked();
    m_ctrlFileTypeCombo->setEnabled(perType);
    m_pAddType->setEnabled(perType);
    m_pRemoveType->setEnabled(perType);
    if (perType && m_ctrlFileTypeCombo->currentIndex() >= 0)
        m_sCommandsCaption = QStringLiteral("Commands for files with extension ")
            + m_ctrlFileTypeCombo->currentText();
    else
        m_sCommandsCaption = QStringLiteral("Commands for all types of files");
    m_pCommandsGroup->setTitle(m_sCommandsCaption);
}

void EpisodeHandlerDlg::OnModeChanged()
{
    if (RadioRefreshes()) {
        Refresh();
        return;
    }
    // Without a refresh the values shown and m_nCurrentType stay as they are; only the mode and
    // the controls that depend on it change.
    m_nApplyMode = m_pPerType->isChecked() ? MODE_PER_TYPE : MODE_ALL_TYPES;
    UpdateModeControls();
}

void EpisodeHandlerDlg::OnAddType()
{
    CAddFileTypeDlg ask(this);
    if (ask.DoModal() != IDOK)
        return;
    for (const EpisodeCommandRecord& record : std::as_const(m_aFileTypes)) {
        // Compared exactly, letter case included: "*.MP3" and "*.mp3" count as two types here.
        if (record.m_sFileType == ask.m_sFileType) {
            LumMessageBox(QStringLiteral("This file type is already defined"),
                QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
            return;
        }
    }
    // Appended to both the list and the combo, so the indexes still match and the record shown
    // before keeps its place for the store in Refresh.
    m_aFileTypes.append({ ask.m_sFileType, QString(), QString(), 0 });
    m_bShowing = true;
    m_ctrlFileTypeCombo->addItem(ask.m_sFileType);
    m_ctrlFileTypeCombo->setCurrentIndex(m_ctrlFileTypeCombo->count() - 1);
    m_bShowing = false;
    Refresh();
}

void EpisodeHandlerDlg::OnRemoveType()
{
    const int index = m_ctrlFileTypeCombo->currentIndex();
    if (index < 0 || index >= m_aFileTypes.size())
        return;
    m_bShowing = true;
    // Later records move down by one: of three types with the second removed, the third takes
    // index 1, and a store with the old m_nCurrentType would overwrite it with the removed type's
    // values.
    m_ctrlFileTypeCombo->removeItem(index);
    m_aFileTypes.removeAt(index);
    // The values still shown belonged to the removed type: they are stored nowhere.
    m_nCurrentType = -1;
    m_ctrlFileTypeCombo->setCurrentIndex(m_ctrlFileTypeCombo->count() ? 0 : -1);
    m_bShowing = false;
    Refresh();
}

void EpisodeHandlerDlg::accept()
{
    m_nApplyMode = m_pPerType->isChecked() ? MODE_PER_TYPE : MODE_ALL_TYPES;
    // Only one of the two kinds of rules is left set: this mode empties the type list, the other
    // clears the all-types settings.
    if (m_nApplyMode == MODE_ALL_TYPES) {
        WriteAllTypesSettings();
        Preferences::SetCurrentPreferencesStringValue(m_nListSetting, QString());
    } else {
        ClearAllTypesSettings();
        // Edits to the type shown reach its record only when Refresh leaves it, so they are stored
        // here before the list is encoded.
        StoreCurrentType();
        Preferences::SetCurrentPreferencesStringValue(
            m_nListSetting, EpisodeCommandList::Encode(m_aFileTypes));
    }
    // The rules are settings of their own: saved now, whatever the program does next.
    if (Preferences* current = Preferences::GetCurrentPreferences())
        current->SavePreferences();
    // Sent after the save, so that a reload finds the new settings, and before accept ends the
    // dialog that is passed along.
    SettingsPageCalls::Get()->SendGUICommand(m_nReloadCommand, QString(), this);
    QDialog::accept();
}

/*
 * Gives settings page tests their environment: a recorder in place of the pages' calls to the
 * program, helpers that edit controls as a user would, and a fixture with settings in a temporary
 * folder. A test stores values into the current settings, opens a page on a working copy or runs a
 * whole sheet, edits it, then reads back the log, the message boxes and the saved file. The
 * current settings are reached through a global pointer, so setup and teardown must install and
 * clear it in order.
 */
#pragma once

#include "common/RecordingHotKeys.h"
#include "common/ScriptedCommandDialogs.h"
#include "controls/SettingsManager.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RelationIds.h"
#include "database/SettingsSchema.h"
#include "dialogs/PreferencesWorkingCopy.h"
#include "dialogs/SettingsPageCalls.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "platform/ControlId.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The page calls as a test sees them: what each page started, in order, with scripted
// answers for what the running program would report.
class RecordingPageCalls : public SettingsPageCalls {
public:
    RecordingPageCalls()
        : m_pPrevious(SettingsPageCalls::Set(this))
    {
    }
    ~RecordingPageCalls() override { SettingsPageCalls::Set(m_pPrevious); }
    RecordingPageCalls(const RecordingPageCalls&) = delete;
    RecordingPageCalls& operator=(const RecordingPageCalls&) = delete;

    int SendGUICommand(int command, const QString& text, QWidget*) override
    {
        // Trimming drops the blank that an empty text leaves behind, so command 7 without text
        // logs as "command 7". The entry is written before the callback, which may cause further
        // entries.
        m_aLog.append(QStringLiteral("command %1 %2").arg(command).arg(text).trimmed());
        if (m_fnOnCommand)
            m_fnOnCommand(command, text);
        return 1;
    }
    // Commands about a record are kept with it, and carried out when asked to.
    int SendRecordCommand(
        int command, Focusable* record, const QString& text, QWidget* window) override
    {
        // Each "record" entry in the log has its record at the same position among such entries in
        // m_aRecords.
        m_aLog.append(QStringLiteral("record %1 %2").arg(command).arg(text).trimmed());
        m_aRecords.append(record);
        if (m_bForwardRecordCommands)
            return SettingsPageCalls::SendRecordCommand(command, record, text, window);
        return 1;
    }
    int RunningDownloads() override { return m_nRunningDownloads; }
    bool UpdateConnections() override
    {
        m_aLog.append(QStringLiteral("UpdateConnections"));
        return true;
    }
    bool HasSubscriptionsCtrl() override { return m_bSubscriptions; }
    bool UpdateDownloadSettingsOfBins(int bits, int flag) override
    {
        // Without subscriptions the call fails and leaves no trace in the log.
        if (!m_bSubscriptions)
            return false;
        // The bits are logged in hexadecimal and the flag in decimal: bits 26 with flag 1 give
        // "bins 0x1a 1".
        m_aLog.append(QStringLiteral("bins 0x%1 %2").arg(bits, 0, 16).arg(flag));
        return true;
    }
    void ResetSynchTimers() override { m_aLog.append(QStringLiteral("ResetSynchTimers")); }
    void UpdateFramePanel() override { m_aLog.append(QStringLiteral("UpdatePanel")); }
    void AddStartupEntry() override
    {
        // The attempt is logged even when the entry cannot be written; only the state then stays
        // as it was, which lets a test play a failed write. Removal works the same way.
        m_aLog.append(QStringLiteral("AddStartupEntry"));
        if (m_bStartupWritable)
            m_bStartupEntry = true;
    }
    void RemoveStartupEntry() override
    {
        m_aLog.append(QStringLiteral("RemoveStartupEntry"));
        if (m_bStartupWritable)
            m_bStartupEntry = false;
    }
    bool StartupEntryExists() override { return m_bStartupEntry; }
    void PlaySoundFile(const QString& path) override
    {
        m_aLog.append(QStringLiteral("play ") + path);
    }
    int FreeSpaceInMB(const QString& path) override
    {
        // Only the path is recorded; the figure itself comes from the base class.
        m_aFreeSpacePaths.append(path);
        return SettingsPageCalls::FreeSpaceInMB(path);
    }
    void RunEpisodeHandlerDialog(int dialogID, QWidget*) override
    {
        m_aLog.append(QStringLiteral("dialog %1").arg(dialogID));
        if (m_fnOnDialog)
            m_fnOnDialog(dialogID);
    }

    QStringList m_aLog;
    QStringList m_aFreeSpacePaths;
    QList<Focusable*> m_aRecords;
    bool m_bForwardRecordCommands = false;
    int m_nRunningDownloads = 0;
    bool m_bSubscriptions = true;
    bool m_bStartupEntry = false;
    bool m_bStartupWritable = true;
    std::function<void(int, const QString&)> m_fnOnCommand;
    std::function<void(int)> m_fnOnDialog;

private:
    SettingsPageCalls* m_pPrevious;
};

// User edits of a page's controls.
template <typename W> W* Control(QWidget* page, int id)
{
    // The result is null both when the ID is unknown and when the widget is of another type. The
    // expectation records a failure but does not stop the test, so callers have to cope with null
    // or rely on the control being there.
    auto* widget = qobject_cast<W*>(ControlId::FindControl(page, id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
}
// Works for push buttons, check boxes and radio buttons alike. Qt ignores click() on a disabled
// button, so the call then changes nothing.
inline void Click(QWidget* page, int id)
{
    if (auto* button = Control<QAbstractButton>(page, id))
        button->click();
}
inline void Type(QWidget* page, int id, const QString& text)
{
    auto* edit = Control<QLineEdit>(page, id);
    if (!edit)
        return;
    if (text.isEmpty()) {
        // What a user's erasing of the whole box reports.
        edit->clear();
        emit edit->textEdited(QString());
        return;
    }
    // Selecting first makes the keys replace the old text: typing 12 over 5 gives 12 and not 512.
    // Real key events also emit textEdited.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}
inline void Choose(QWidget* page, int id, int item)
{
    auto* list = Control<QComboBox>(page, id);
    if (!list)
        return;
    // Setting the index from code does not emit activated, so that follows by hand. It is sent
    // even when the index stays the same, as when a user picks the current item again.
    list->setCurrentIndex(item);
    emit list->activated(item);
}
inline bool Checked(QWidget* page, int id)
{
    auto* check = Control<QAbstractButton>(page, id);
    return check && check->isChecked();
}

// Settings pages on a working copy of current settings that live in a temporary global
// folder; the settings file is read back to see what a page saved.
class SettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs; it copes because
        // the pointers are then null or already set.
        ASSERT_TRUE(m_dir.isValid());
        m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        ASSERT_NE(GlobalRelationsCtrl::GetGlobalRelationsCtrl(), nullptr);
        // The folder has to be set before the settings are created and saved, so that the settings
        // file lands in the temporary directory.
        GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
        NewCurrent();
    }
    // Fresh current settings holding every default, as the program starts with.
    void NewCurrent()
    {
        // The global pointer is cleared first because the assignment below destroys the old
        // settings, which it would otherwise still point to.
        Preferences::SetGlobalPreferences(nullptr);
        m_pCurrent = std::make_unique<Preferences>(
            QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
        m_pCurrent->SetDefaultPreferencesValues();
        Preferences::SetGlobalPreferences(m_pCurrent.get());
    }
    void TearDown() override
    {
        // Objects go in reverse order of dependence: the sheet, the working copy made from the
        // current settings, then those settings once the global pointer has let go of them, and
        // the registry last.
        m_pSheet.reset();
        m_pWorkingCopy.reset();
        Preferences::SetGlobalPreferences(nullptr);
        m_pCurrent.reset();
        delete m_pRegistry;
    }

    // Stores values into the current settings as a settings file held them.
    void Store(int setting, int value)
    {
        Preferences::SetCurrentPreferencesIntValue(setting, value);
    }
    void StoreBool(int setting, bool value)
    {
        Preferences::SetCurrentPreferencesBoolValue(setting, value ? 1 : 0);
    }
    void StoreText(int setting, const QString& value)
    {
        Preferences::SetCurrentPreferencesStringValue(setting, value);
    }

    // Puts the page in a sheet on a fresh working copy and loads it as its first showing
    // would; the page stays the test's.
    template <typename Page> Page* Open(Page* page, bool withContext = true)
    {
        // The context is set before OnInitDialog so that the page can load from the working copy.
        // Passing false for withContext leaves the page without one.
        m_pWorkingCopy = std::make_unique<PreferencesWorkingCopy>(m_pCurrent.get());
        m_pSheet = std::make_unique<SettingsManager>();
        if (withContext)
            page->SetSettingsPageContext(m_pWorkingCopy.get(), m_pCurrent.get());
        m_pSheet->AddPage(page, page->GetDialogID());
        page->OnInitDialog();
        return page;
    }

    // The settings file as saved, read into a record of its own.
    std::unique_ptr<Preferences> Saved() const
    {
        auto saved = std::make_unique<Preferences>(
            QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
        // Defaults go in before the file is read, so a field that the read does not touch shows
        // its default.
        saved->SetDefaultPreferencesValues();
        Preferences::ReadPreferencesFile(Preferences::GetPreferencesFilePath(), saved.get());
        return saved;
    }
    int SavedInt(int setting) const
    {
        auto saved = Saved();
        // Bool fields have their own getter, so the schema decides which one applies. Tests can
        // then compare either kind of setting with a plain number, 0 or 1 for a bool. Each call
        // reads the file again.
        for (const SettingsSchemaField& field : SettingsSchema::Fields()) {
            if (field.iPosition == setting && field.iKind == FIELD_BOOL)
                return saved->GetFieldBool(setting);
        }
        return saved->GetFieldInt(setting);
    }
    QString SavedText(int setting) const { return Saved()->GetFieldString(setting, 1); }
    // Tells only that some save has happened in this test's folder, not which one or what it
    // wrote.
    bool FileSaved() const { return QFile::exists(Preferences::GetPreferencesFilePath()); }

    QTemporaryDir m_dir;
    GlobalResourceCtrl* m_pRegistry = nullptr;
    std::unique_ptr<Preferences> m_pCurrent;
    std::unique_ptr<PreferencesWorkingCopy> m_pWorkingCopy;
    std::unique_ptr<SettingsManager> m_pSheet;
    RecordingPageCalls m_calls;
    ScriptedCommandDialogs m_dialogs;
    ScriptedMessageBox m_boxes { IDYES };
};

// Once a modal window with the caption is up, hands it to the function.
inline void WhenModal(const QString& caption, const std::function<void(QWidget*)>& act)
{
    // A modal run blocks its caller, so this has to be called beforehand; the timer then fires
    // inside the dialog's own event loop. Caption and function are captured by value because this
    // function has returned by then.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, caption, act] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->windowTitle() == caption) {
            // Stopped before the function runs, since that may open another modal dialog whose
            // event loop would fire the timer again. deleteLater keeps the timer, and with it the
            // running function, alive until control is back in the loop.
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start(5);
}

/*
 * Stands in for the command dialogs: a test scripts answers through the setters, the code under
 * test calls the ICommandDialogs overrides, and the test then reads back what was asked. Answers
 * and records share one mutex, so the two sides may be on different threads. The getters return
 * copies, which later dialogs do not change. The constructor installs the object and keeps the one
 * it replaced, so nested instances must go in reverse order of creation.
 */
#pragma once

#include "controller/CMoveBaseDownloadPathDlg.h"
#include "controller/CommandDialogs.h"
#include "framework/Focusable.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/TreeItem.h"
#include "platform/MessageBox.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// The test's command dialogs, installed while it lives: answers as scripted and keeps
// what each dialog was asked to show. The move dialog may run for real (SetRunMoves).
class ScriptedCommandDialogs : public ICommandDialogs {
public:
    struct SaveFileAsk {
        QString m_sFilter;
        QString m_sDefaultSuffix;
        QString m_sName;
    };
    // A move as the command handed it over: the record and selection by GUID, read
    // while the command still holds them.
    struct Move {
        int m_nCode = 0;
        QString m_sLinkText;
        // A plain pointer that does not keep the record alive; the GUID strings stay readable
        // after the command is gone.
        Focusable* m_pRecord = nullptr;
        QStringList m_aSelectionGUIDs;
    };
    struct OpenFileAsk {
        QString m_sFilter;
        QString m_sFolder;
        QString m_sTitle;
    };
    struct Sweep {
        QList<int> m_aIDs;
        QString m_sCaption;
    };

    ScriptedCommandDialogs()
        : m_pPrevious(SetCommandDialogs(this))
    {
    }
    ~ScriptedCommandDialogs() override { SetCommandDialogs(m_pPrevious); }
    // A copy would restore the previous dialogs a second time when it went.
    ScriptedCommandDialogs(const ScriptedCommandDialogs&) = delete;
    ScriptedCommandDialogs& operator=(const ScriptedCommandDialogs&) = delete;

    // ---- Answers (empty path or folder: Cancel) ----
    void SetSavePath(const QString& path)
    {
        Locked([&] { m_sSavePath = path; });
    }
    void SetFolder(const QString& folder)
    {
        Locked([&] { m_sFolder = folder; });
    }
    void SetOpenFile(const QString& path)
    {
        Locked([&] { m_sOpenFile = path; });
    }
    // IDOK with the text, or IDCANCEL.
    void SetTorrentAnswer(int answer, const QString& text = {})
    {
        Locked([&] {
            m_nTorrentAnswer = answer;
            m_sTorrentText = text;
        });
    }
    // With run, the real move dialog does the move; else it answers IDOK at once.
    void SetRunMoves(bool run)
    {
        Locked([&] { m_bRunMoves = run; });
    }
    // Edits the episode's copy as the tag page would and gives the sheet's result.
    void SetEpisodeEditor(std::function<int(Focusable*)> editor)
    {
        Locked([&] { m_fnEditor = std::move(editor); });
    }

    // ---- What was asked ----
    QList<SaveFileAsk> SaveFileAsks() const { return Copy(m_aSaveFileAsks); }
    QStringList FolderTitles() const { return Copy(m_aFolderTitles); }
    QList<OpenFileAsk> OpenFileAsks() const { return Copy(m_aOpenFileAsks); }
    QList<Move> Moves() const { return Copy(m_aMoves); }
    int TorrentAsks() const { return Copy(m_nTorrentAsks); }
    QList<Sweep> Sweeps() const { return Copy(m_aSweeps); }
    // The GUIDs of the copies handed to the episode sheet.
    QStringList EditedCopies() const { return Copy(m_aEditedCopies); }

    // ---- ICommandDialogs ----
    QString AskSaveFile(
        const QString& filter, const QString& defaultSuffix, const QString& name) override
    {
        // The question is recorded and the answer read under one lock, so a setter on another
        // thread falls wholly before or after this ask.
        QMutexLocker locker(&m_mutex);
        m_aSaveFileAsks.append({ filter, defaultSuffix, name });
        return m_sSavePath;
    }
    QString AskFolder(const QString& title) override
    {
        QMutexLocker locker(&m_mutex);
        m_aFolderTitles.append(title);
        return m_sFolder;
    }
    QString AskOpenFile(const QString& filter, const QString& folder, const QString& title) override
    {
        QMutexLocker locker(&m_mutex);
        m_aOpenFileAsks.append({ filter, folder, title });
        return m_sOpenFile;
    }
    int RunMoveDialog(const PANELVIEWMESSAGE& command) override
    {
        Move move { command.m_nCommand, command.m_sFirstText, command.m_pFocusable, {} };
        // A null record adds an empty string, so positions in the list still match the command's
        // selection.
        for (Focusable* record : command.m_aSelection)
            move.m_aSelectionGUIDs.append(record ? record->GetGUID() : QString());
        bool run = false;
        {
            QMutexLocker locker(&m_mutex);
            m_aMoves.append(move);
            run = m_bRunMoves;
        }
        // The lock is released by now, because a real dialog can run for long and the getters must
        // not block meanwhile.
        if (!run)
            return IDOK;
        CMoveBaseDownloadPathDlg::SetStartDelay(0);
        CMoveBaseDownloadPathDlg dialog;
        dialog.SetCommand(command);
        return dialog.DoModal();
    }
    int AskTorrentRunTemplate(QString* runTemplate) override
    {
        QMutexLocker locker(&m_mutex);
        ++m_nTorrentAsks;
        // The caller's text is touched only for IDOK, so after a cancel it keeps what it held
        // before.
        if (m_nTorrentAnswer == IDOK && runTemplate)
            *runTemplate = m_sTorrentText;
        return m_nTorrentAnswer;
    }
    int RunSweeper(const QList<TreeItem*>& items, const QString& caption) override
    {
        Sweep sweep { {}, caption };
        // Keeps the ids, not the item pointers, so the record does not depend on the items living
        // on. Items must not be null here, unlike records in a move's selection.
        for (TreeItem* item : items)
            sweep.m_aIDs.append(item->GetFocusableID());
        QMutexLocker locker(&m_mutex);
        m_aSweeps.append(sweep);
        return IDOK;
    }
    int EditEpisode(Focusable* copy) override
    {
        std::function<int(Focusable*)> editor;
        {
            QMutexLocker locker(&m_mutex);
            m_aEditedCopies.append(copy ? copy->GetGUID() : QString());
            // The editor is copied out and called without the lock, since it may use this object's
            // getters or setters and the mutex is not recursive. With no editor set, the sheet
            // counts as cancelled.
            editor = m_fnEditor;
        }
        return editor ? editor(copy) : SHEET_CANCELLED;
    }

private:
    // Work runs with the mutex held, so it must not call the getters or setters, which would lock
    // it again and hang.
    template <typename F> void Locked(F work)
    {
        QMutexLocker locker(&m_mutex);
        work();
    }
    // The reference is bound before the lock is taken, but the value is read only in the return,
    // which makes the copy before the locker is destroyed.
    template <typename T> T Copy(const T& value) const
    {
        QMutexLocker locker(&m_mutex);
        return value;
    }

    ICommandDialogs* m_pPrevious;
    // Mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    QString m_sSavePath;
    QString m_sFolder;
    QString m_sOpenFile;
    // Until a test scripts something else, the torrent question is cancelled, just as the empty
    // paths stand for Cancel.
    int m_nTorrentAnswer = IDCANCEL;
    QString m_sTorrentText;
    bool m_bRunMoves = false;
    std::function<int(Focusable*)> m_fnEditor;
    QList<SaveFileAsk> m_aSaveFileAsks;
    QStringList m_aFolderTitles;
    QList<OpenFileAsk> m_aOpenFileAsks;
    QList<Move> m_aMoves;
    int m_nTorrentAsks = 0;
    QList<Sweep> m_aSweeps;
    QStringList m_aEditedCopies;
};

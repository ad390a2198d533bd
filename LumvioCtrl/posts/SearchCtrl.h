#pragma once

#include "LumvioCtrlExport.h"
#include "framework/ResourceController.h"
#include "platform/OleDateTime.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class ABrixDB;
class ContentFilter;
class Focusable;
class PostCtrl;
struct PANELVIEWMESSAGE;

// The search inside the subscriptions (controller id 2, no thread of its own): given a
// text of keywords it walks the post stores that announced themselves as indexers, and
// hands the matching posts, newest first, as links to the frame manager (command 29835).
// A search runs inside the dispatch of its command on the GUI thread and pumps messages
// between stores, so handlers running there may abort it, start another search, or close
// stores; the walk holds what it works on and gives every hold back.
//
// The result links stay in the controller's own record list until it is destroyed: the
// home page keeps their pointers between result pages.
class LUMVIOCTRL_EXPORT SearchCtrl : public ResourceController {
public:
    SearchCtrl();
    ~SearchCtrl() override;

    // The registered search controller, made and registered first when there is none.
    static SearchCtrl* Start();

    // 29650 only: runs the search and answers 1.
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    void CloseResourceCtrl() override;

    // The first store registered under a key keeps it.
    static void RegisterIndexer(int indexerID, PostCtrl* store);
    static void UnRegisterIndexer(int indexerID, int unused = 0);
    // Removes every key of a store that goes away without closing.
    static void ForgetIndexer(PostCtrl* store);
    static void AbortSearch();
    // 1 from the start of a search command to the return of the outermost one.
    static int IsSearching();

    static int m_bAbortSearch;
    // 0.0 to 100.0 while a search runs, 0.0 when idle.
    static double m_dSearchProgressLevel;

private:
    struct Run;
    struct PlainTexts;

    void Search(PANELVIEWMESSAGE* message);
    // The stores to search, each held for the walk.
    QList<PostCtrl*> CollectStores();
    // Searches one store; answers the records examined, without those found again.
    int FindAndLoadFocusablesInPostCtrl(PostCtrl* store, ContentFilter* filter,
        QList<Focusable*>* results, QHash<QString, int>* keys, Run* run);
    // The search's answer for each record that is only in the store's file, from its texts
    // as stored: 1 or 0, and -1 where the record itself must be read and checked. The
    // records are all of a store's in a pass over it (wholeStore), or some of them. Dates,
    // when given, receive the publication date as stored of records found, where their
    // head slot holds it whole.
    static QList<qint8> StoredVerdicts(ABrixDB* database, const QList<Focusable*>& records,
        Run* run, bool wholeStore, QList<std::optional<OleDateTime>>* dates = nullptr);
    // Which results still pass the filter, their posts read again file by file; dates
    // receives the publication date of each result whose post has it only in its file,
    // as the file holds it now.
    QList<bool> CheckResultsAgain(const QList<Focusable*>& results, ContentFilter* filter, Run* run,
        int generation, QList<std::optional<OleDateTime>>* dates);
    // Takes the link out of the own list and gives back the search's hold on it.
    void DropResult(Focusable* link);
    // True when the search of that generation must stop: aborted, or overtaken by a
    // newer search started inside its pump.
    static bool IsStopped(int generation);

    QMap<int, PostCtrl*> m_mIndexers;
    int m_bSearching = 0;
    // Searches on the stack (nested ones run inside the outer one's pump).
    int m_iSearchDepth = 0;
    // Raised by every new search; a search whose number is not the latest is over.
    int m_iGeneration = 0;
    // What the last search learnt of the stores' texts, for the next one.
    std::unique_ptr<PlainTexts> m_pPlainTexts;
};

#pragma once

#include "LumvioBaseExport.h"
#include "framework/ResourceController.h"

#include <QList>
#include <QStringList>

class ABrixDB;
class Focusable;
class HelpItem;

// The help controller, controller 13: loads the help store "HelpSections" once at start
// and answers the help pages with sub-sections, topics, tags, items by tag and how-tos.
// It takes no command; help navigation runs through panel messages.
class LUMVIOBASE_EXPORT LumlpRC : public ResourceController {
public:
    // Creates the controller and opens its store.
    static void Start();
    // The running controller, or null.
    static LumlpRC* GetHelpCtrl();

    ~LumlpRC() override;

    void LoadDB();
    void LoadResources(const QString& ignored) override;
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    Focusable* GetFocusable_wID(int id) override;
    void UpdateFocusable(Focusable* record, int notify) override;
    void DeleteFocusable(Focusable* record, int notify) override;
    void CloseResourceCtrl() override;

    static void GetHelpSectionsUnder(Focusable* section, QList<HelpItem*>* sections);
    static void GetHelpTopicsUnder(Focusable* section, QList<HelpItem*>* topics);
    static void GetHowTos(QList<Focusable*>* records);
    static void GetAllTags(QStringList* tags);
    static void GetHelpItems_wTag(QList<Focusable*>* records, const QString& tag);
    // Always empty: no tips store is opened.
    QList<Focusable*>* GetTips();

    int AddHelpItem(Focusable* record);
    int RemoveHelpItem(Focusable* record);
    int AddTip(Focusable* record);
    void IndexHelpDB();

private:
    LumlpRC();

    static void GetItemsUnder(Focusable* section, int relation, QList<HelpItem*>* items);
    // Puts the help store shipped beside the program into the data folder on first start.
    void ProvideHelpStore();
    void DeRegisterStores();
    // Lets go of every record: its reservation and its registration.
    void ReleaseRecords();

    ABrixDB* m_pTipsDB = nullptr;
    ABrixDB* m_pHelpDB = nullptr;
    QList<Focusable*> m_aTips;
};

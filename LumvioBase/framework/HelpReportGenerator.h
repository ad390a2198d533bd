#pragma once

#include "LumvioBaseExport.h"
#include "framework/PANELVIEWMESSAGE.h"

#include <QList>
#include <QString>

class Focusable;
class IIPanel;
class PrintTemplate;

// Turns a help request (command 20000) into the XML tree of a help page, gives the
// navigation path of the current item, and interprets the links clicked in help pages.
class LUMVIOBASE_EXPORT HelpReportGenerator {
public:
    HelpReportGenerator(const PANELVIEWMESSAGE* request, IIPanel* panel);
    ~HelpReportGenerator();
    HelpReportGenerator(const HelpReportGenerator&) = delete;
    HelpReportGenerator& operator=(const HelpReportGenerator&) = delete;

    void ReSetPVNM(const PANELVIEWMESSAGE* request);
    // A new "helpcenter" tree, nested into the parent when one is given. The caller
    // owns the result (or the parent does).
    PrintTemplate* GeneratePage(PrintTemplate* parent);
    PrintTemplate* GenerateHelpItemPage(PrintTemplate* page);
    PrintTemplate* GenerateAllHowtos(PrintTemplate* page);
    PrintTemplate* GenerateAllTags(PrintTemplate* page);
    PrintTemplate* GenerateTag(PrintTemplate* page);
    // Appends one new request per item from the top section down to the current item;
    // the caller owns them.
    void GenerateHelpPagePath(QList<PANELVIEWMESSAGE*>* path);
    // 1 when the link was a help command and was handled.
    int InterpretPageRequest(const QString& link, int ignored, const QString& formData);

    QString GetDecorationCaption();
    QString GetDecorationFileName();

    static QString GetTagValue(PrintTemplate* page, const QString& name);
    static int GetTagValue_wInt(PrintTemplate* page, const QString& name);
    static QString GetTagAttribute(
        PrintTemplate* page, const QString& name, const QString& attribute);

    // Pages in the owner's help navigation history; bound for forward navigation.
    int m_nHistoryLength = 0;

    const PANELVIEWMESSAGE& GetRequest() const { return m_Request; }

private:
    void AddItemReference(PrintTemplate* page, const QString& element, Focusable* record);
    void AddRelatedItems(PrintTemplate* page);
    void SendToPanel(PANELVIEWMESSAGE* request);
    void ShowPage(int parameter, const QString& firstText = QString());

    PANELVIEWMESSAGE m_Request;
    Focusable* m_pCurrent = nullptr;
    QString m_sCaption;
    QString m_sFileName;
    IIPanel* m_pPanel = nullptr;
};

/*
 * Builds, copies and hands over panel messages. A message starts with null dates, and a copy
 * starts from the same defaults before taking over the source's fields. PanelMessageRecord owns a
 * heap copy until TakeMessage moves it out to the receiver.
 */
#include "framework/PANELVIEWMESSAGE.h"

PANELVIEWMESSAGE::PANELVIEWMESSAGE()
    : m_dtFirst(OleDateTime::Null())
    , m_dtSecond(OleDateTime::Null())
{
}

PANELVIEWMESSAGE::PANELVIEWMESSAGE(const PANELVIEWMESSAGE& other)
    : PANELVIEWMESSAGE()
{
    *this = other;
}

PANELVIEWMESSAGE::~PANELVIEWMESSAGE() = default;

PANELVIEWMESSAGE& PANELVIEWMESSAGE::operator=(const PANELVIEWMESSAGE& other)
{
    // Needed because clearing m_aSelection below would also empty the source when both are the
    // same object.
    if (this == &other)
        return *this;
    m_nResourceCtrlID = other.m_nResourceCtrlID;
    m_nParam = other.m_nParam;
    m_nCommand = other.m_nCommand;
    m_nFollowUpCommand = other.m_nFollowUpCommand;
    m_pFocusable = other.m_pFocusable;
    m_pFocusables = other.m_pFocusables;
    m_nOption1 = other.m_nOption1;
    m_nOption2 = other.m_nOption2;
    m_bPosted = other.m_bPosted;
    m_pFilter = other.m_pFilter;
    // With an inactive source filter, the target's own filter stays as it was.
    if (other.m_Filter.IsFilterActive())
        m_Filter.SetContentFilter(&other.m_Filter, 0);
    m_pPanel = other.m_pPanel;
    m_sFirstText = other.m_sFirstText;
    m_sSecondText = other.m_sSecondText;
    m_sThirdText = other.m_sThirdText;
    m_nAttachedObject = other.m_nAttachedObject;
    m_dtFirst = other.m_dtFirst;
    m_dtSecond = other.m_dtSecond;
    m_nHistoryIndex = other.m_nHistoryIndex;
    m_nOption5 = other.m_nOption5;
    m_nOption6 = other.m_nOption6;
    m_nOption7 = other.m_nOption7;
    m_aSelection.clear();
    for (Focusable* record : other.m_aSelection)
        m_aSelection.append(record);
    return *this;
}

PanelMessageRecord::PanelMessageRecord(std::unique_ptr<PANELVIEWMESSAGE> message)
    : m_pMessage(std::move(message))
{
}

PanelMessageRecord::~PanelMessageRecord() = default;

std::unique_ptr<PANELVIEWMESSAGE> PanelMessageRecord::TakeMessage(
    std::unique_ptr<MessageRecord> record)
{
    // The cast gives null both for a null record and for one of another class.
    auto* panelRecord = dynamic_cast<PanelMessageRecord*>(record.get());
    if (!panelRecord)
        return nullptr;
    // The record dies when this method returns; moving the message out first lets it outlive the
    // record.
    return std::move(panelRecord->m_pMessage);
}

/*
 * Reads and edits help records through the general field operations of Focusable, keeping no data
 * of its own. The record's kind picks the field positions: the instance accessors pass it to the
 * static lookups, which code holding a plain Focusable can call directly. Related items and tags
 * are single texts of words separated by bars, split on reading and joined again on writing. The
 * properties menu changes no field; it posts the chosen command to the panel.
 */
#include "framework/HelpItem.h"

#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/IIPanel.h"

#include <QMenu>
#include <QWidget>

HelpItem::HelpItem(int topic)
    : Focusable(topic ? RELATION_HELPTOPIC : RELATION_HELPSECTION, nullptr)
{
}

HelpItem::~HelpItem() = default;

int HelpItem::IsHelpTopic()
{
    return GetFocusableRelation() == RELATION_HELPTOPIC ? 1 : 0;
}

int HelpItem::IsHelpSection()
{
    return GetFocusableRelation() == RELATION_HELPSECTION ? 1 : 0;
}

// Any kind other than a topic gets the section's position, so a wrong kind is not reported here.
int HelpItem::ParentFieldOf(int relation)
{
    return relation == RELATION_HELPTOPIC ? int(HELPTOPIC_PARENT) : int(HELPSECTION_PARENT);
}

int HelpItem::RelatedFieldOf(int relation)
{
    return relation == RELATION_HELPTOPIC ? int(HELPTOPIC_RELATED) : int(HELPSECTION_RELATED);
}

int HelpItem::TagsFieldOf(int relation)
{
    return relation == RELATION_HELPTOPIC ? int(HELPTOPIC_TAGS) : int(HELPSECTION_TAGS);
}

int HelpItem::ParentField()
{
    return ParentFieldOf(GetFocusableRelation());
}

int HelpItem::RelatedField()
{
    return RelatedFieldOf(GetFocusableRelation());
}

int HelpItem::TagsField()
{
    return TagsFieldOf(GetFocusableRelation());
}

int HelpItem::GetFocusableImage()
{
    return IsHelpTopic() ? HELP_TOPIC_IMAGE : 0;
}

int HelpItem::GetParentFocusableID()
{
    const QString parent = GetParentHelpItemGUID();
    int controllerID = -1;
    int recordID = -1;
    // A text that does not yield both the controller and the record number counts as no parent.
    if (parent.isEmpty() || ScanGUIDNumbers(parent, &controllerID, &recordID) < 2)
        return -1;
    return recordID;
}

QString HelpItem::GetParentHelpItemGUID()
{
    return GetFieldString(ParentField(), 0);
}

void HelpItem::SetParentHelpItemGUID(const QString& guid)
{
    SetValueStr(ParentField(), guid, 1);
}

QString HelpItem::GetHelpItemTitle()
{
    // Topics use the section's title position too, unlike the parent, related and tag fields.
    return GetFieldString(HELPSECTION_TITLE, 0);
}

void HelpItem::SetHelpItemTitle(const QString& title)
{
    SetValueStr(HELPSECTION_TITLE, title, 1);
}

void HelpItem::GetAssociatedTags(QStringList* tags)
{
    if (!tags)
        return;
    const QStringList words = GetFieldString(TagsField(), 0).split(u'|', Qt::SkipEmptyParts);
    tags->append(words);
}

int HelpItem::IsAssociated_wTag(const QString& tag)
{
    const QStringList words = GetFieldString(TagsField(), 0).split(u'|');
    // The split above keeps empty parts, so "a|b|" also yields an empty word; the second test
    // stops an empty tag from matching it.
    return words.contains(tag) && !tag.isEmpty() ? 1 : 0;
}

int HelpItem::RelatedHelpItem(const QString& guid, int add)
{
    const int field = RelatedField();
    QStringList members = GetFieldString(field, 0).split(u'|', Qt::SkipEmptyParts);
    const bool member = members.contains(guid);
    if (add) {
        if (member)
            return 0;
        members.append(guid);
    } else {
        if (!member)
            return 0;
        members.removeAll(guid);
    }
    // A bar follows each member, including the last: removing R13_G7 from "R13_G7|R13_G9|" stores
    // "R13_G9|", and removing the only member stores an empty text.
    QString text;
    for (const QString& each : std::as_const(members))
        text += each + u'|';
    SetValueStr(field, text, 1);
    return 1;
}

// Answers 1 once the menu was shown, even if it was dismissed without a choice, and 0 when there
// is no window to show it on.
int HelpItem::OpenFocusableProperties(QPoint point, IIPanel* panel, int, int)
{
    if (!panel)
        return 0;
    auto* window = qobject_cast<QWidget*>(panel->GetCWnd().data());
    if (!window)
        return 0;
    const int status = GetFocusableStatus();
    struct Entry {
        int command;
        int bit;
        const char* set;
        const char* clear;
    };
    static constexpr Entry Entries[] = {
        { RC_COMMAND_HELP_HOWTO, HELP_STATUS_HOWTO, "UnSet How-To Status", "Set How-To Status" },
        { RC_COMMAND_HELP_NEW, HELP_STATUS_NEW, "UnSet as Not-New", "Set as New" },
        { RC_COMMAND_HELP_UPDATED, HELP_STATUS_UPDATED, "UnSet as Not-Updated", "Set as Updated" },
    };
    QMenu menu(window);
    for (const Entry& entry : Entries) {
        // The caption names the change the command would make: with the bit set it offers to unset
        // the status.
        QAction* action
            = menu.addAction(QString::fromLatin1((status & entry.bit) ? entry.set : entry.clear));
        action->setData(entry.command);
    }
    // Right-aligned at the point, as the panel's own menus are.
    QPoint at = window->mapToGlobal(point);
    // The size hint depends on the captions, so the entries must be added before this.
    at.rx() -= menu.sizeHint().width();
    if (QAction* chosen = menu.exec(at))
        panel->PostPanelMessage(WM_COMMAND, static_cast<WPARAM>(chosen->data().toInt()), 0);
    return 1;
}

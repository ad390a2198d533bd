#pragma once

#include "LumvioBaseExport.h"
#include "framework/Focusable.h"

#include <QStringList>

// A help section (kind 16) or help topic (kind 17) of the help centre; tips read from
// the help store are help items too. Sections and topics keep their parent, related
// items and tags at different positions; these operations hide that.
class LUMVIOBASE_EXPORT HelpItem : public Focusable {
public:
    explicit HelpItem(int topic = 1);
    ~HelpItem() override;

    int GetFocusableImage() override;
    // The record number of the parent GUID ("R13_G7" gives 7); -1 without one.
    int GetParentFocusableID() override;
    int OpenFocusableProperties(QPoint point, IIPanel* panel, int flag, int ignored) override;

    QString GetParentHelpItemGUID();
    void SetParentHelpItemGUID(const QString& guid);
    QString GetHelpItemTitle();
    void SetHelpItemTitle(const QString& title);
    void GetAssociatedTags(QStringList* tags);
    // Exact, case-sensitive match of one tag word.
    int IsAssociated_wTag(const QString& tag);
    // Adds (flag set) or removes a member of the related items; 1 when it changed.
    int RelatedHelpItem(const QString& guid, int add);

    int IsHelpTopic();
    int IsHelpSection();
    // Field positions of this item's kind, and of a kind (topics differ from the rest).
    int ParentField();
    int RelatedField();
    int TagsField();
    static int ParentFieldOf(int relation);
    static int RelatedFieldOf(int relation);
    static int TagsFieldOf(int relation);
};

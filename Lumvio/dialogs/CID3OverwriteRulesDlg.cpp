/*
 * Edits one overwrite rule per tag through a single set of controls. OnInitDialog loads the item's
 * rules into m_aRules; after that, every tag change first stores the controls into the rule of the
 * tag shown so far and then loads the rule of the tag selected now. m_nShownTag ties the two
 * halves together, as it names the rule that the controls belong to. accept stores the last shown
 * tag by the same path before it hands all slots to the item.
 */
#include "dialogs/CID3OverwriteRulesDlg.h"

#include "dialogs/ItemPagesConstants.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "platform/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

// The entries of the post-value list, by the rule mode they stand for.
enum : int { POST_VALUE_TITLE = 0, POST_VALUE_CONTENT = 1 };
// RADIO_NONE matches the -1 that QButtonGroup::checkedId returns when no button is checked, so
// Radio() can be compared with these values directly.
enum : int { RADIO_NONE = -1, RADIO_WITH_POST = 0, RADIO_WITH_TEXT = 1 };

} // namespace

const QStringList& CID3OverwriteRulesDlg::TagNames()
{
    // The position in this list is the list index in m_pTag, the index into m_aRules and the slot
    // number given to the item: "Album" is 2 in all three. Reordering the names would attach
    // stored rules to other tags.
    static const QStringList names = { QStringLiteral("Title"), QStringLiteral("Artist"),
        QStringLiteral("Album"), QStringLiteral("Genre"), QStringLiteral("Comment"),
        QStringLiteral("Composer"), QStringLiteral("Publisher"), QStringLiteral("Language"),
        QStringLiteral("Year"), QStringLiteral("URL") };
    return names;
}

CID3OverwriteRulesDlg::CID3OverwriteRulesDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
    , m_units(font())
{
    m_units.SetUpDialog(
        this, IDD_ID3_OVERWRITE_RULES, QStringLiteral("Automated Overwrite"), 270, 206);
    auto* group = new QGroupBox(QStringLiteral("Overwrite Tags"), this);
    group->setGeometry(m_units.Rect(7, 7, 256, 170));
    QLabel* intro = m_units.AddStatic(this,
        QStringLiteral("First select tag to overwrite its value and then decide whether you want "
                       "to overwrite it with fixed text or value based on its associated post"),
        QRect(15, 20, 240, 28));
    intro->setWordWrap(true);
    QLabel* tagLabel
        = m_units.AddStatic(this, QStringLiteral("&Select the tag :"), QRect(15, 54, 70, 10));
    m_pTag = new QComboBox(this);
    m_pTag->setObjectName(QString::number(IDC_ID3_TAG));
    m_pTag->setGeometry(m_units.Rect(90, 52, 100, 14));
    m_pTag->addItems(TagNames());
    tagLabel->setBuddy(m_pTag);
    m_pOn = new QCheckBox(QStringLiteral("&Overwrite selected tag :"), this);
    m_pOn->setObjectName(QString::number(IDC_ID3_ON));
    m_pOn->setGeometry(m_units.Rect(15, 74, 150, 12));
    m_pWithPost = new QRadioButton(QStringLiteral("&with"), this);
    m_pWithPost->setObjectName(QString::number(IDC_ID3_WITH_POST));
    m_pWithPost->setGeometry(m_units.Rect(25, 92, 40, 12));
    m_pPostValue = new QComboBox(this);
    m_pPostValue->setObjectName(QString::number(IDC_ID3_POST_VALUE));
    m_pPostValue->setGeometry(m_units.Rect(68, 90, 70, 14));
    m_pPostValue->addItems({ QStringLiteral("Title"), QStringLiteral("Content") });
    m_pPostText = m_units.AddStatic(
        this, QStringLiteral("of its associated post"), QRect(142, 92, 100, 10));
    m_pPostText->setObjectName(QString::number(IDC_ID3_POST_TEXT));
    m_pWithText = new QRadioButton(QStringLiteral("with &given text"), this);
    m_pWithText->setObjectName(QString::number(IDC_ID3_WITH_TEXT));
    m_pWithText->setGeometry(m_units.Rect(25, 110, 100, 12));
    m_pText = new QPlainTextEdit(this);
    m_pText->setObjectName(QString::number(IDC_ID3_TEXT));
    m_pText->setGeometry(m_units.Rect(35, 124, 220, 46));
    m_pText->setTabChangesFocus(true);
    // The explicit ids are what Radio() returns; without them Qt would number the buttons itself.
    m_pRadios = new QButtonGroup(this);
    m_pRadios->addButton(m_pWithPost, RADIO_WITH_POST);
    m_pRadios->addButton(m_pWithText, RADIO_WITH_TEXT);
    m_units.AddButton(this, IDOK, QStringLiteral("OK"), QRect(152, 184, 50, 14));
    m_units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), QRect(210, 184, 50, 14));

    // activated and clicked are emitted for user actions only, so the setters called in ShowTag
    // don't re-enter these handlers; ShowTag calls EnableControls itself for that reason.
    connect(m_pTag, &QComboBox::activated, this, [this] { OnChangeTag(); });
    connect(m_pOn, &QCheckBox::clicked, this, [this] { EnableControls(); });
    connect(m_pWithPost, &QRadioButton::clicked, this, [this] { EnableControls(); });
    connect(m_pWithText, &QRadioButton::clicked, this, [this] { EnableControls(); });
}

int CID3OverwriteRulesDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

int CID3OverwriteRulesDlg::OnInitDialog()
{
    m_aRules.clear();
    for (int slot = 0; slot < MP3_RULE_SLOTS; ++slot) {
        Rule rule;
        // Without an item, each slot keeps the defaults of Rule: off, mode 0, no text.
        if (m_pItem)
            m_pItem->GetMP3FieldOverwriteRule(slot, &rule.m_bOn, &rule.m_nMode, &rule.m_sText);
        m_aRules.append(rule);
    }
    // Must precede OnChangeTag: with -1, StoreShownTag returns at once, and what the controls
    // still show is not stored into the freshly loaded rules.
    m_nShownTag = -1;
    m_bChanged = 0;
    m_pTag->setCurrentIndex(0);
    OnChangeTag();
    return 1;
}

void CID3OverwriteRulesDlg::SetRadio(int radio)
{
    // An exclusive group doesn't let its checked button be unchecked, so RADIO_NONE only works
    // while exclusivity is lifted.
    m_pRadios->setExclusive(false);
    m_pWithPost->setChecked(radio == RADIO_WITH_POST);
    m_pWithText->setChecked(radio == RADIO_WITH_TEXT);
    m_pRadios->setExclusive(true);
}

int CID3OverwriteRulesDlg::Radio() const
{
    return m_pRadios->checkedId();
}

void CID3OverwriteRulesDlg::StoreShownTag()
{
    if (m_nShownTag < 0 || m_nShownTag >= m_aRules.size())
        return;
    // Starts from the stored rule, so parts the controls don't set survive. A rule with
    // MP3_RULE_TEXT and the text "News" that is switched to the post's title gets MP3_RULE_TITLE
    // but still holds "News", though ShowTag no longer displays it. With the box checked and no
    // radio button chosen, mode and text both stay as they were.
    Rule rule = m_aRules[m_nShownTag];
    if (m_pOn->isChecked()) {
        rule.m_bOn = 1;
        if (Radio() == RADIO_WITH_POST) {
            const int entry = m_pPostValue->currentIndex();
            if (entry == POST_VALUE_TITLE)
                rule.m_nMode = MP3_RULE_TITLE;
            else if (entry == POST_VALUE_CONTENT)
                rule.m_nMode = MP3_RULE_DESCRIPTION;
        } else if (Radio() == RADIO_WITH_TEXT) {
            rule.m_nMode = MP3_RULE_TEXT;
            rule.m_sText = m_pText->toPlainText();
        }
    } else {
        // Unchecking the box discards mode and text too; showing the tag again brings up empty
        // controls.
        rule = Rule();
    }
    Rule& stored = m_aRules[m_nShownTag];
    // Compared before the rule is replaced. The flag is only ever raised here, so a rule changed
    // and later changed back still counts as a change.
    if (rule.m_bOn != stored.m_bOn || rule.m_nMode != stored.m_nMode
        || rule.m_sText != stored.m_sText)
        m_bChanged = 1;
    stored = rule;
}

void CID3OverwriteRulesDlg::ShowTag(int index)
{
    m_nShownTag = index;
    // value() gives a default Rule for an index outside the list.
    const Rule rule = m_aRules.value(index);
    m_pOn->setChecked(rule.m_bOn);
    // Everything is cleared first, since each mode below fills only its own controls and the
    // previous tag's text or choice would otherwise stay visible.
    m_pText->clear();
    SetRadio(RADIO_NONE);
    m_pPostValue->setCurrentIndex(-1);
    switch (rule.m_nMode) {
    case MP3_RULE_TEXT:
        m_pText->setPlainText(rule.m_sText);
        SetRadio(RADIO_WITH_TEXT);
        break;
    case MP3_RULE_TITLE:
        SetRadio(RADIO_WITH_POST);
        m_pPostValue->setCurrentIndex(POST_VALUE_TITLE);
        break;
    case MP3_RULE_DESCRIPTION:
        SetRadio(RADIO_WITH_POST);
        m_pPostValue->setCurrentIndex(POST_VALUE_CONTENT);
        break;
    default:
        break;
    }
    EnableControls();
}

void CID3OverwriteRulesDlg::OnChangeTag()
{
    StoreShownTag();
    ShowTag(m_pTag->currentIndex());
}

void CID3OverwriteRulesDlg::EnableControls()
{
    const bool on = m_pOn->isChecked();
    m_pWithPost->setEnabled(on);
    m_pWithText->setEnabled(on);
    m_pPostText->setEnabled(on);
    // The value list and the text field need both the check box and their own radio button; at
    // most one of them is enabled at a time.
    m_pPostValue->setEnabled(on && Radio() == RADIO_WITH_POST);
    m_pText->setEnabled(on && Radio() == RADIO_WITH_TEXT);
}

void CID3OverwriteRulesDlg::accept()
{
    // The edits of the tag on display are not in m_aRules yet; this stores them, then merely shows
    // the same tag again.
    OnChangeTag();
    if (m_pItem) {
        for (int slot = 0; slot < m_aRules.size(); ++slot) {
            const Rule& rule = m_aRules[slot];
            m_pItem->SetMP3FieldOverwriteRule(slot, rule.m_bOn, rule.m_nMode, rule.m_sText);
        }
        // Called once, after all slots have been set.
        m_pItem->SaveMP3FieldOverwriteRules();
    }
    QDialog::accept();
}

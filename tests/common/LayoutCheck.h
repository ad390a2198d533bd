#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

// What a user sees cut or covered in a shown window, checked over its real widgets: a
// text of a label, check box, radio button, push button or group box that needs more room
// than its control has, a control that overlaps another one of the same window, a
// control that runs over the border or under the title of the group box it stands in,
// and a control that reaches past the window that holds it. Each fault is one readable
// line; none means every text is whole.
namespace LayoutCheck {

inline QString Describe(const QWidget* widget)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (auto* group = qobject_cast<const QGroupBox*>(widget))
        text = group->title();
    text = text.simplified();
    if (text.size() > 40)
        text = text.left(37) + QStringLiteral("...");
    const QRect r = widget->geometry();
    return QStringLiteral("%1 \"%2\" [%3,%4 %5x%6]")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text)
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

inline QString PlainText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

inline QString TooSmall(const QWidget* widget, const QSize& needed)
{
    return QStringLiteral("%1 needs %2x%3")
        .arg(Describe(widget))
        .arg(needed.width())
        .arg(needed.height());
}

// The room a label's text needs, or nothing when it fits.
inline QString LabelFault(const QLabel* label)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return {};
    if (!label->wordWrap()) {
        const QSize hint = label->sizeHint();
        if (hint.width() > label->width() || hint.height() > label->height())
            return TooSmall(label, hint);
        return {};
    }
    // A wrapped text needs its longest word on one line and all its lines in height.
    const QFontMetrics metrics(label->font());
    const QString plain = Qt::mightBeRichText(label->text()) ? QString() : label->text();
    int widest = 0;
    for (const QString& word : plain.split(QRegularExpression(QStringLiteral("\\s+"))))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    const int height = label->heightForWidth(label->width());
    if (widest > label->contentsRect().width() || height > label->height())
        return TooSmall(label, QSize(qMax(widest, label->width()), height));
    return {};
}

// A push button's text with the style's margins around it; the style's least button
// width is a look, not a need.
inline QSize PushButtonNeed(const QPushButton* button)
{
    const QFontMetrics metrics(button->font());
    const QStyle* style = button->style();
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
        + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull())
        text.rwidth() += button->iconSize().width() + 4;
    return QSize(text.width() + 2 * margin, metrics.height() + 4);
}

inline QString TextFault(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return LabelFault(label);
    if (auto* push = qobject_cast<const QPushButton*>(widget)) {
        if (push->text().isEmpty())
            return {};
        const QSize need = PushButtonNeed(push);
        if (need.width() > push->width() || need.height() > push->height())
            return TooSmall(push, need);
        return {};
    }
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget)
        || qobject_cast<const QToolButton*>(widget)) {
        auto* button = static_cast<const QAbstractButton*>(widget);
        if (button->text().isEmpty())
            return {};
        // The hint's width is the box and the text side by side; its height holds a
        // margin of the style's that a box of the text's own height does without.
        const QSize hint = button->sizeHint();
        const int height = qMax(QFontMetrics(button->font()).height(),
            button->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, button));
        if (hint.width() > button->width() || height > button->height())
            return TooSmall(button, QSize(hint.width(), height));
        return {};
    }
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
        if (group->title().isEmpty())
            return {};
        const int need = QFontMetrics(group->font()).horizontalAdvance(PlainText(group->title()))
            + 2 * QFontMetrics(group->font()).averageCharWidth();
        if (need > group->width())
            return TooSmall(group, QSize(need, group->height()));
    }
    return {};
}

// The controls a user reads or works; containers are not among them.
inline bool IsControl(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)
        || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QSlider*>(widget) || qobject_cast<const QProgressBar*>(widget);
}

// The part of a group box that its controls may take: inside the frame, below the title.
inline QRect GroupInside(const QGroupBox* group)
{
    const int title = group->title().isEmpty() ? 1 : QFontMetrics(group->font()).height();
    return group->geometry().adjusted(1, title, -1, -1);
}

inline QStringList Faults(QWidget* window)
{
    QStringList faults;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* parent : std::as_const(widgets)) {
        if (parent != window && !parent->isVisibleTo(window))
            continue;
        // The parent's own visible children, in creation order.
        QList<QWidget*> controls;
        QList<QGroupBox*> groups;
        // A tab bar's scroll arrows are its own business.
        if (qobject_cast<QTabBar*>(parent))
            continue;
        for (QObject* object : parent->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || !child->isVisibleTo(window))
                continue;
            const QString text = TextFault(child);
            if (!text.isEmpty())
                faults.append(QStringLiteral("cut: ") + text);
            if (auto* group = qobject_cast<QGroupBox*>(child))
                groups.append(group);
            else if (IsControl(child))
                controls.append(child);
            else
                continue;
            if (!parent->rect().contains(child->geometry()))
                faults.append(QStringLiteral("past its window (%1x%2): %3")
                                  .arg(parent->width())
                                  .arg(parent->height())
                                  .arg(Describe(child)));
        }
        for (qsizetype i = 0; i < controls.size(); ++i) {
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                if (controls[i]->geometry().intersects(controls[j]->geometry()))
                    faults.append(QStringLiteral("overlap: %1 and %2")
                                      .arg(Describe(controls[i]), Describe(controls[j])));
            }
            for (const QGroupBox* group : std::as_const(groups)) {
                const QRect place = controls[i]->geometry();
                if (group->geometry().intersects(place) && !GroupInside(group).contains(place))
                    faults.append(QStringLiteral("over the border of %1: %2")
                                      .arg(Describe(group), Describe(controls[i])));
            }
        }
    }
    return faults;
}

} // namespace LayoutCheck

/*
 * Builds small reusable widgets and marks them with object names and dynamic properties that a
 * style sheet can select on. The hint card creates its labels and action row once; the constructor
 * and later updates both fill them through setContent, which hides what is empty and swaps the
 * action to run. The subject row pairs a label that cuts its own text on each resize with tag
 * labels of natural width. The add row, the scrolling body and the delegate's panel painting each
 * adjust one standard Qt behaviour and keep little or no state.
 */
#include "ui/acct/subjects/acct_controls.h"

#include "ui/acct/acct_tap_row.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/material_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// The tone's name in the style sheet (the card's colours) and its title colour, which the action's
// icon is drawn in.
const char* toneName(AcctHintTone tone) {
    switch (tone) {
    case AcctHintTone::error:
        return "error";
    case AcctHintTone::info:
        return "info";
    // Warning leaves the switch for the return below it, which also answers a value outside the
    // enum. With no default label, a compiler can still warn when a new tone is not handled here.
    case AcctHintTone::warning:
        break;
    }
    return "warning";
}

QColor toneTitleColour(AcctHintTone tone) {
    switch (tone) {
    case AcctHintTone::error:
        return QColor(0xD3, 0x2F, 0x2F);
    case AcctHintTone::info:
        return QColor(0x15, 0x65, 0xC0);
    case AcctHintTone::warning:
        break;
    }
    return QColor(0xEF, 0x6C, 0x00);
}

// A label that shows at most `lines` lines of its text, the last cut with an ellipsis.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, int lines) : full_(std::move(text)), lines_(lines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(lines > 1);
        // Ignored horizontally, so a long text neither widens the row nor sets a minimum width:
        // the layout decides the width and resizeEvent cuts the text to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(full_);
        setText(full_);
    }

protected:
    // Cuts again from full_ on each resize, because the label's own text may already be a
    // shortened one; starting from that, a row made wider could not show its lost characters
    // again.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QFontMetrics metrics(font());
        if (lines_ <= 1) {
            setText(metrics.elidedText(full_, Qt::ElideRight, width()));
            return;
        }
        // Two lines: what fits on the first, the rest elided on the second.
        QString rest = full_;
        // Counts the characters that fit on the first line, so the break may fall inside a word.
        // With characters 10 px wide and a width of 100, a text of 25 gets 10 on the first line,
        // and the other 15 are elided to 100 px on the second.
        int fit = 0;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width()) ++fit;
        if (fit >= rest.size()) {
            setText(full_);
            return;
        }
        setText(rest.left(fit) + u'\n' + metrics.elidedText(rest.mid(fit), Qt::ElideRight, width()));
    }

private:
    // The whole text, also shown as the tooltip; the label's text() may be the cut form.
    QString full_;
    int lines_;
};

}  // namespace

AcctDebitCreditHintCard::AcctDebitCreditHintCard(Content content, QWidget* parent) : QFrame(parent) {
    setObjectName(u"acctDebitCreditHintCard"_s);
    // Styled by class and tone, so a screen may name the card as it likes.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    // Makes one wrapping line and appends it to the layout, so the order of the calls below is the
    // order on screen.
    const auto line = [layout](const char* role) {
        auto* label = new QLabel();
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setProperty("hintRole", QString::fromLatin1(role));
        label->setProperty("hintLine", true);
        layout->addWidget(label);
        return label;
    };
    title_ = line("title");
    body_ = line("text");
    second_ = line("text");
    subjects_ = line("text");
    // A text that wraps like the lines above it, however long, and taps as a button.
    auto* action = new AcctTapRow();
    action->setObjectName(u"acctHintAction"_s);
    auto* actionLayout = new QHBoxLayout(action);
    actionLayout->setContentsMargins(0, 2, 0, 2);
    actionLayout->setSpacing(4);
    actionIcon_ = new QLabel();
    actionLayout->addWidget(actionIcon_, 0, Qt::AlignTop);
    actionText_ = new QLabel();
    actionText_->setTextFormat(Qt::PlainText);
    actionText_->setWordWrap(true);
    actionText_->setProperty("hintLine", true);
    actionText_->setProperty("hintRole", u"action"_s);
    actionLayout->addWidget(actionText_, 1);
    // Looks up onAction_ at the moment of the tap, so setContent can replace the action without
    // connecting again. An empty function makes the tap do nothing.
    connect(action, &AcctTapRow::tapped, this, [this] {
        if (onAction_) onAction_();
    });
    layout->addWidget(action);
    action_ = action;
    // Tone and property are set before setContent, which then finds the tone unchanged and skips
    // the restyling. Both must read content before it is moved from.
    setProperty("tone", QString::fromLatin1(toneName(content.tone)));
    tone_ = content.tone;
    setContent(std::move(content));
}

void AcctDebitCreditHintCard::setContent(Content content) {
    // A style sheet does not follow a changed dynamic property by itself, so a new tone needs the
    // unpolish and polish below; content in the same tone skips that work.
    if (content.tone != tone_) {
        tone_ = content.tone;
        setProperty("tone", QString::fromLatin1(toneName(tone_)));
        // The lines take their colours from the card's tone: each is styled again.
        for (QWidget* widget : std::initializer_list<QWidget*>{this, title_, body_, second_, subjects_, actionText_}) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
    }
    const auto show = [](QLabel* label, const QString& text) {
        label->setText(text);
        // A hidden label takes no room in the layout, so an absent part leaves no gap.
        label->setVisible(!text.isEmpty());
    };
    show(title_, content.title);
    show(body_, content.body);
    show(second_, content.secondText);
    show(subjects_, content.subjectLabel.isEmpty()
                        ? QString()
                        : acctHintSubjectsText(content.subjectLabel, content.side, content.partnerLabels,
                                               content.reversedLabels));
    // The icon is a drawn pixmap that no style rule recolours, so it is made again here in the
    // current tone.
    actionIcon_->setPixmap(material_icons::icon(u"playlist_add", toneTitleColour(tone_)).pixmap(18, 18));
    actionText_->setText(content.actionText);
    action_->setVisible(!content.actionText.isEmpty());
    onAction_ = std::move(content.action);
}

QStringList AcctDebitCreditHintCard::shownTexts() const {
    QStringList out;
    // isVisibleTo asks whether a label would show if the card did, so the answer also holds before
    // the card is on screen. The action's text drops out when its enclosing row is hidden.
    for (QLabel* label : {title_, body_, second_, subjects_, actionText_}) {
        if (label->isVisibleTo(this)) out.append(label->text());
    }
    return out;
}

// The row comes back without a parent, so the caller has to place it or delete it.
QWidget* acctSubjectOptionRow(const QString& shown, const QList<AcctSubjectTag>& tags, bool singleLine) {
    auto* row = new QWidget();
    row->setObjectName(u"acctSubjectOptionRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* text = new ElidedLabel(shown, singleLine ? 1 : 2);
    text->setObjectName(u"acctSubjectOptionText"_s);
    // The stretch gives the text the width that the tags leave over.
    layout->addWidget(text, 1);
    for (const AcctSubjectTag& tag : tags) {
        auto* label = new QLabel(tag.text);
        label->setObjectName(u"acctSubjectTag"_s);
        label->setProperty("tagKind", tag.kind);
        layout->addWidget(label, 0, Qt::AlignVCenter);
    }
    return row;
}

AcctListAddRow::AcctListAddRow(QString tooltip, std::function<void()> action, QString label, int bottomSpacing,
                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"acctListAddRow"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, bottomSpacing);
    button_ = new QPushButton(material_icons::icon(u"add", AppColors::kTeal), label);
    button_->setObjectName(u"acctListAddButton"_s);
    button_->setToolTip(tooltip);
    button_->setCursor(Qt::PointingHandCursor);
    // A round "+" alone, or a text button with a label.
    button_->setProperty("addRowShape", label.isEmpty() ? u"round"_s : u"text"_s);
    // Without an action the button is still shown, but a click does nothing.
    if (action) connect(button_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    layout->addWidget(button_, 0, Qt::AlignHCenter);
}

AdaptiveBodyHeight::AdaptiveBodyHeight(int minimumHeight, QWidget* column, QWidget* parent) : QScrollArea(parent) {
    setObjectName(u"adaptiveBodyHeight"_s);
    setFrameShape(QFrame::NoFrame);
    // The column is resized with the viewport, but not below its minimum height. With a minimum of
    // 600, a viewport 700 high gives a column of 700; one of 500 leaves it at 600 with a scroll
    // range of 100.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Filling the body at or above the minimum, scrolling as a whole below it.
    column->setMinimumHeight(minimumHeight);
    // The scroll area takes ownership of the column.
    setWidget(column);
}

// The range is above 0 just when the column is higher than the viewport; it follows the last
// layout done.
bool AdaptiveBodyHeight::scrolls() const { return verticalScrollBar()->maximum() > 0; }

void AcctOwnTextDelegate::paintPanel(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // Cleared after initStyleOption, which fills text and icon from the index and would put them
    // back.
    panel.text.clear();
    panel.icon = QIcon();
    const QWidget* widget = option.widget;
    // The view's own style draws the panel where there is a view; the application's style stands
    // in when the option carries no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);
}

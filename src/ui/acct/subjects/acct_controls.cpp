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

using namespace Qt::StringLiterals;

namespace {

struct ToneColours {
    const char* background;
    const char* title;
    const char* text;
};

ToneColours coloursOf(AcctHintTone tone) {
    switch (tone) {
    case AcctHintTone::error:
        return {"#FFEBEE", "#D32F2F", "#B71C1C"};
    case AcctHintTone::info:
        return {"#E3F2FD", "#1565C0", "#1565C0"};
    case AcctHintTone::warning:
        break;
    }
    return {"#FFF3E0", "#EF6C00", "#6D4C41"};
}

QString tagCss(const QString& kind) {
    const char* background = kind == u"disabled" ? "#ECEFF1"
                             : kind == u"level"  ? "#E3F2FD"
                             : kind == u"debit"  ? "#E0F2F1"
                                                 : "#EDE7F6";
    const char* colour = kind == u"disabled" ? "#607D8B"
                         : kind == u"level"  ? "#1565C0"
                         : kind == u"debit"  ? "#00796B"
                                             : "#5E35B1";
    return u"font-size: 11px; font-weight: 700; border-radius: 4px; padding: 0 4px; background: %1; color: %2;"_s.arg(
        QLatin1StringView(background), QLatin1StringView(colour));
}

// A label that shows at most `lines` lines of its text, the last cut with an ellipsis.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, int lines) : full_(std::move(text)), lines_(lines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(lines > 1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(full_);
        setText(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QFontMetrics metrics(font());
        if (lines_ <= 1) {
            setText(metrics.elidedText(full_, Qt::ElideRight, width()));
            return;
        }
        // Two lines: what fits on the first, the rest elided on the second.
        QString rest = full_;
        int fit = 0;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width()) ++fit;
        if (fit >= rest.size()) {
            setText(full_);
            return;
        }
        setText(rest.left(fit) + u'\n' + metrics.elidedText(rest.mid(fit), Qt::ElideRight, width()));
    }

private:
    QString full_;
    int lines_;
};

}  // namespace

AcctDebitCreditHintCard::AcctDebitCreditHintCard(Content content, QWidget* parent) : QFrame(parent) {
    setObjectName(u"acctDebitCreditHintCard"_s);
    const ToneColours colours = coloursOf(content.tone);
    // By class, so a screen may name the card as it likes.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"AcctDebitCreditHintCard { background: %1; border-radius: 8px; }"_s.arg(
        QLatin1StringView(colours.background)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    const auto line = [layout](const QString& text, const QString& css) {
        auto* label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setStyleSheet(css);
        label->setProperty("hintLine", true);
        layout->addWidget(label);
    };
    const QString textCss = u"color: %1; font-size: 12px;"_s.arg(QLatin1StringView(colours.text));
    if (!content.title.isEmpty())
        line(content.title, u"color: %1; font-size: 13px; font-weight: 700;"_s.arg(QLatin1StringView(colours.title)));
    if (!content.body.isEmpty()) line(content.body, textCss);
    if (!content.secondText.isEmpty()) line(content.secondText, textCss);
    if (!content.subjectLabel.isEmpty()) {
        line(acctHintSubjectsText(content.subjectLabel, content.side, content.partnerLabels, content.reversedLabels),
             textCss);
    }
    if (!content.actionText.isEmpty()) {
        // A text that wraps like the lines above it, however long, and taps as a button.
        auto* action = new AcctTapRow();
        action->setObjectName(u"acctHintAction"_s);
        auto* actionLayout = new QHBoxLayout(action);
        actionLayout->setContentsMargins(0, 2, 0, 2);
        actionLayout->setSpacing(4);
        auto* icon = new QLabel();
        icon->setPixmap(material_icons::icon(u"playlist_add", QColor(QLatin1StringView(colours.title))).pixmap(18, 18));
        actionLayout->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new QLabel(content.actionText);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setProperty("hintLine", true);
        text->setStyleSheet(u"color: %1; font-size: 12px; font-weight: 600;"_s.arg(QLatin1StringView(colours.title)));
        actionLayout->addWidget(text, 1);
        if (content.action) connect(action, &AcctTapRow::tapped, this, content.action);
        layout->addWidget(action);
    }
}

QStringList AcctDebitCreditHintCard::shownTexts() const {
    QStringList out;
    for (QWidget* child : findChildren<QWidget*>()) {
        if (!child->property("hintLine").toBool()) continue;
        if (auto* label = qobject_cast<QLabel*>(child)) out.append(label->text());
    }
    return out;
}

QWidget* acctSubjectOptionRow(const Json& subject, bool singleLine) {
    auto* row = new QWidget();
    row->setObjectName(u"acctSubjectOptionRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* text = new ElidedLabel(acctSubjectOptionText(subject), singleLine ? 1 : 2);
    text->setObjectName(u"acctSubjectOptionText"_s);
    layout->addWidget(text, 1);
    for (const AcctSubjectTag& tag : acctSubjectOptionTags(subject)) {
        auto* label = new QLabel(tag.text);
        label->setObjectName(u"acctSubjectTag"_s);
        label->setStyleSheet(tagCss(tag.kind));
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
    button_->setStyleSheet(label.isEmpty()
                               ? u"QPushButton { border: 1px solid %1; border-radius: 18px; min-width: 36px; "
                                 "min-height: 36px; max-width: 36px; max-height: 36px; background: white; }"_s
                                     .arg(AppColors::kTeal.name())
                               : u"QPushButton { border: none; color: %1; padding: 6px 10px; }"_s.arg(
                                     AppColors::kTeal.name()));
    if (action) connect(button_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    layout->addWidget(button_, 0, Qt::AlignHCenter);
}

AdaptiveBodyHeight::AdaptiveBodyHeight(int minimumHeight, QWidget* column, QWidget* parent) : QScrollArea(parent) {
    setObjectName(u"adaptiveBodyHeight"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Filling the body at or above the minimum, scrolling as a whole below it.
    column->setMinimumHeight(minimumHeight);
    setWidget(column);
}

bool AdaptiveBodyHeight::scrolls() const { return verticalScrollBar()->maximum() > 0; }

void AcctOwnTextDelegate::paintPanel(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    panel.text.clear();
    panel.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);
}

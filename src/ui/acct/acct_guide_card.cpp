/*
 * Builds a compliance tip card and keeps its visibility in step with the switches held by
 * AcctGuide. The constructor lays out header, body and basis and hides the card at once when its
 * hint is off; refresh() repeats that check later. The close button starts the close() coroutine,
 * which first saves the switch, then refreshes the card and shows a toast. The optional hint key
 * decides both which switch is read and which is written. Body text takes the same route to HTML
 * from the constructor and from setBody().
 */
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/acct_page_parts.h"

#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kBulbOrange = AppColors::kWarningOrange;
const QColor kCloseGrey = AppColors::kBrown;

// The body with its "**…**" spans shown in bold (the texts mark their key words that way), the
// rest as plain text: escaped, line breaks kept.
QString acctGuideCardBodyHtml(const QString& text) {
    QString html;
    const QStringList parts = text.split(QStringLiteral("**"));
    // An unpaired "**" stays as it is written.
    const qsizetype paired = parts.size() % 2 == 1 ? parts.size() : parts.size() - 1;
    // Splitting at "**" leaves the bold spans at odd indexes: "a**b**c" gives three parts with b
    // bold. An even number of parts means the last marker has no partner: "a**b" gives two, so
    // paired is 1 and part 1 gets its "**" back without bold.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Escaping comes first, or the inserted line-break tags would be escaped as well.
        QString part = parts[i].toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
        if (i >= paired) part.prepend(QStringLiteral("**"));
        html += i % 2 == 1 && i < paired ? QStringLiteral("<b>") + part + QStringLiteral("</b>") : part;
    }
    return html;
}

QLabel* acctGuideCardBodyLabel(const QString& text) {
    auto* label = new QLabel(acctGuideCardBodyHtml(text));
    label->setObjectName(QStringLiteral("acctGuideBody"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

AcctGuideCard::AcctGuideCard(QString title, QString body, QString basis, std::optional<QString> hintKey,
                             QWidget* parent)
    : QFrame(parent), hintKey_(std::move(hintKey)) {
    setObjectName(QStringLiteral("acctGuideCard"));
    setAttribute(Qt::WA_StyledBackground);

    auto* bulb = new QLabel();
    bulb->setPixmap(material_icons::icon(QStringLiteral("lightbulb_outline"), kBulbOrange).pixmap(20, 20));
    auto* close = new QToolButton();
    close->setObjectName(QStringLiteral("acctGuideClose"));
    close->setIcon(material_icons::icon(QStringLiteral("close"), kCloseGrey));
    close->setIconSize(QSize(16, 16));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("我懂了，不再提示"));
    // The explicit this-> is needed: the local button of the same name hides the member function.
    connect(close, &QToolButton::clicked, this, [this] { spawn(this->close(), QStringLiteral("合规提示")); });

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(bulb, 0, Qt::AlignTop);
    header->addWidget(acct_parts::namedLabel(title, QStringLiteral("acctGuideTitle")), 1);
    header->addWidget(close, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 10, 12);
    layout->setSpacing(6);
    layout->addLayout(header);
    body_ = acctGuideCardBodyLabel(body);
    layout->addWidget(body_);
    layout->addWidget(
        acct_parts::namedLabel(QStringLiteral("依据：") + basis, QStringLiteral("acctGuideBasis")));
    // Shown with its parent; only hidden here, so that a card made before it has a parent never
    // becomes a window of its own.
    if (!AcctGuide::hintVisible(hintKey_)) hide();
}

void AcctGuideCard::setBody(const QString& body) {
    body_->setText(acctGuideCardBodyHtml(body));
}

void AcctGuideCard::refresh() {
    setVisible(AcctGuide::hintVisible(hintKey_));
}

QCoro::Task<> AcctGuideCard::close() {
    // The card can be destroyed while the switch is being saved, so members may be touched after
    // the await only once this pointer has been checked.
    QPointer<AcctGuideCard> self(this);
    const bool debitCredit = hintKey_.has_value();
    if (debitCredit)
        co_await AcctGuide::setDebitCreditHint(false);
    else
        co_await AcctGuide::setEnabled(false);
    if (!self) co_return;
    refresh();
    if (!PageGuard(this).shown()) co_return;
    showAppToast(this, debitCredit ? QStringLiteral("已关闭借贷说明；可在「合规账簿」主页重新开启")
                                   : QStringLiteral("已关闭合规提示；可在「合规账簿」主页重新开启"));
}

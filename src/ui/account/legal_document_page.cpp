/*
 * Lays out a numbered legal document and, in reading mode, follows two conditions that can be met
 * in either order. Ticks from stayTimer_ settle the stay, scroll bar changes settle the end of the
 * text, and both paths refresh the status and then call maybeNotify(), which acts only when both
 * hold. checkCompletedState() decides at construction whether they start out as met. The first
 * paint of the viewport leads to firstFrame(), which opens the way for the scroll test.
 */
#include "ui/account/legal_document_page.h"

#include "base/ticker.h"
#include "core/account/sign_in_rules.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* bodyText(const QString& text) {
    // Run-time style: the line height, which only rich text sets (a style sheet has none).
    auto* label =
        new QLabel(QStringLiteral("<div style=\"line-height:160%;\">%1</div>").arg(text.toHtmlEscaped()));
    label->setObjectName(QStringLiteral("legalBody"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // Keeps the plain text for whoever reads the page's texts back.
    label->setAccessibleName(text);
    return label;
}

}  // namespace

// completedOnce is kept as a reference and written later, so the flag must outlive the page. The
// document is needed only during construction, since its texts are copied into labels.
LegalDocumentPage::LegalDocumentPage(const LegalDocument& document, std::function<void()> onCompleted,
                                     bool requireReading, bool& completedOnce, QWidget* parent)
    : QWidget(parent),
      onCompleted_(std::move(onCompleted)),
      requireReading_(requireReading),
      completedOnce_(completedOnce),
      appBar_(new AppBar(document.title)),
      scrollController_(new ScrollColumn(ScrollColumn::kReadingWidth)) {
    setObjectName(QStringLiteral("legalDocumentPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar_);

    scrollController_->setObjectName(QStringLiteral("legalScroll"));
    // The document takes the keys (arrows, pages, Home, End) as soon as it opens.
    scrollController_->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(scrollController_);
    buildDocument(document);
    layout->addWidget(scrollController_, 1);

    // The status widgets exist only in reading mode. In plain mode their pointers stay null, which
    // is why statusText() tests for null and buildAppBarStatus() returns early.
    if (requireReading_) {
        status_ = new QWidget();
        auto* row = new QHBoxLayout(status_);
        row->setContentsMargins(0, 0, 4, 0);
        row->setSpacing(4);
        statusIcon_ = new QLabel();
        statusIcon_->setPixmap(
            signInIcon(SignInIcon::checkFilled, SignInColors::kSuccess, 16).pixmap(16, 16));
        statusText_ = new QLabel();
        statusText_->setObjectName(QStringLiteral("readingStatus"));
        statusText_->setTextFormat(Qt::PlainText);
        row->addStretch(1);
        row->addWidget(statusIcon_);
        row->addWidget(statusText_);
        appBar_->addTrailing(status_);
        // The status is wider than the usual actions; the back side only holds the arrow. The
        // title stays centred over the bar while there is room.
        appBar_->setSideWidths(48, 168);
    }

    connect(scrollController_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LegalDocumentPage::handleScroll);
    // A scroll area paints through its viewport, so the filter has to sit there to see the paint
    // event.
    scrollController_->viewport()->installEventFilter(this);
    // Must run before the status is built, so the first text already shows either the full
    // countdown or the finished state.
    checkCompletedState();
    buildAppBarStatus();
}

LegalDocumentPage::~LegalDocumentPage() {
    stopStayTimer();
}

void LegalDocumentPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closed (not just covered by another page): its countdown ends with it, at once.
    if (!Navigator::isShown(this)) stopStayTimer();
}

// Indexes start at 0 and the numbering at 1: the second paragraph of the first section is numbered
// with 1 and 2.
void LegalDocumentPage::buildDocument(const LegalDocument& document) {
    scrollController_->columnWidget()->setObjectName(QStringLiteral("legalDocument"));
    QVBoxLayout* column = scrollController_->column();
    column->setContentsMargins(20, 4, 20, 28);
    column->setSpacing(8);
    for (int s = 0; s < document.sections.size(); ++s) {
        const LegalSection& section = document.sections[s];
        column->addSpacing(s == 0 ? 8 : 18);
        column->addWidget(plainLabel(LegalDocument::numberedHeading(s + 1, section.heading),
                                     QStringLiteral("legalSectionTitle")));
        for (int p = 0; p < section.paragraphs.size(); ++p)
            column->addWidget(
                bodyText(LegalDocument::numberedParagraph(s + 1, p + 1, section.paragraphs[p])));
    }
    column->addStretch(1);
}

// When there is nothing left to prove, both conditions are set as met and no ticker is created.
// Nothing is reported yet; that waits for firstFrame().
void LegalDocumentPage::checkCompletedState() {
    if (!requireReading_ || completedOnce_) {
        readAtOnce_ = true;
        reachedBottom_ = true;
        remainingSeconds_ = 0;
        stayCompleted_ = true;
        return;
    }
    startStayTimer();
}

void LegalDocumentPage::startStayTimer() {
    // One countdown per opening.
    stopStayTimer();
    stayTimer_ = TickerFactory::instance().create(this);
    connect(stayTimer_, &Ticker::ticked, this, &LegalDocumentPage::stayTick);
    stayTimer_->start(SignInTimings::tick);
}

// deleteLater() is needed because stayTick() calls this from within the ticker's own signal, where
// deleting the sender at once would destroy it while it is still emitting. Clearing the pointer
// turns further calls, such as the one from the destructor, into no-ops.
void LegalDocumentPage::stopStayTimer() {
    if (!stayTimer_) return;
    stayTimer_->stop();
    stayTimer_->deleteLater();
    stayTimer_ = nullptr;
}

// Ticks that arrive while the page is not shown are dropped, so the countdown pauses instead of
// running on. From 15, fourteen counted ticks bring it to 1 and the fifteenth completes the stay.
void LegalDocumentPage::stayTick() {
    if (!Navigator::isShown(this)) return;
    if (remainingSeconds_ > 1) {
        --remainingSeconds_;
        buildAppBarStatus();
        return;
    }
    // The state is final before maybeNotify(), so a callback that queries the page sees 0 seconds
    // and a completed stay.
    stopStayTimer();
    remainingSeconds_ = 0;
    stayCompleted_ = true;
    buildAppBarStatus();
    maybeNotify();
}

bool LegalDocumentPage::eventFilter(QObject* watched, QEvent* event) {
    // The first paint of the view means it has been laid out with its real height.
    if (watched == scrollController_->viewport() && event->type() == QEvent::Paint && !firstFrameSeen_) {
        firstFrameSeen_ = true;
        QTimer::singleShot(0, this, &LegalDocumentPage::firstFrame);
    }
    // The paint event is only observed, not consumed, so the viewport still draws itself.
    return QWidget::eventFilter(watched, event);
}

void LegalDocumentPage::firstFrame() {
    positionAttached_ = true;
    if (!Navigator::isShown(this)) return;
    // The keys scroll the document at once, without a click into it first.
    if (!isAncestorOf(QApplication::focusWidget())) scrollController_->setFocus(Qt::OtherFocusReason);
    if (readAtOnce_) {
        if (onCompleted_) maybeNotify();
        return;
    }
    // Called directly because a document that fits the view never moves its scroll bar. Its value
    // and maximum are both 0, and 0 >= -8 counts as the end.
    handleScroll();
}

// With a maximum of 1000, a value of 992 is at the end and 991 is not. atBottom_ follows the
// current position and limits the work to crossings of that limit, while reachedBottom_ stays true
// after scrolling back up.
void LegalDocumentPage::handleScroll() {
    if (!positionAttached_) return;
    const QScrollBar* bar = scrollController_->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - kBottomMargin;
    if (atBottom == atBottom_) return;
    atBottom_ = atBottom;
    if (atBottom) reachedBottom_ = true;
    buildAppBarStatus();
    maybeNotify();
}

// A page that is not shown returns before notified_ is set, so a later call can still report. The
// flags are set before the callback runs, so a call back into this method returns at its first
// line.
void LegalDocumentPage::maybeNotify() {
    if (!reachedBottom_ || !stayCompleted_ || notified_) return;
    if (!Navigator::isShown(this)) return;
    notified_ = true;
    completedOnce_ = true;
    if (onCompleted_) onCompleted_();
}

QString LegalDocumentPage::statusText() const {
    return statusText_ ? statusText_->text() : QString();
}

// The reader sees one of three texts: read, stay longer once the end was reached, or read in full.
// If the time runs out before the end is reached, the last one shows 0 seconds.
void LegalDocumentPage::buildAppBarStatus() {
    if (!requireReading_) return;
    const bool done = reachedBottom_ && stayCompleted_;
    statusIcon_->setVisible(done);
    if (done)
        statusText_->setText(QStringLiteral("已阅读"));
    else if (reachedBottom_)
        statusText_->setText(QStringLiteral("请停留阅读 剩余 %1 秒").arg(remainingSeconds_));
    else
        statusText_->setText(QStringLiteral("请完整阅读 剩余 %1 秒").arg(remainingSeconds_));
    // Qt does not reapply property-based style rules when a dynamic property changes, so the label
    // is unpolished and polished again to pick up the new "done" value.
    statusText_->setProperty("done", done);
    statusText_->style()->unpolish(statusText_);
    statusText_->style()->polish(statusText_);
}

// Defined here because converting ScrollColumn to its base needs the full type, which the header
// only forward-declares.
QScrollArea* LegalDocumentPage::scrollArea() const {
    return scrollController_;
}

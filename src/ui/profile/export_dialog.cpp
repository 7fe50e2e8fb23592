/*
 * Shows the export form, turns its fields into an ExportRequest and runs the export callback while
 * the dialog stays open. The state lives in the two dates and the flags exporting_ and cancelled_;
 * refresh() derives button texts, enabled state and overlay from it, so it follows each change of
 * them. Cancelling only sets a flag, which the running export reads through the predicate it was
 * given. The date picker and the export are coroutines that hold a QPointer to the dialog, as it
 * may be destroyed while they wait.
 */
#include "ui/profile/export_dialog.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/date_picker.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString exportDialogDayText(QDate day) {
    return day.toString(u"yyyy-MM-dd"_s);
}

// The translucent layer over the form while the export runs.
class ExportOverlay : public QWidget {
public:
    // Lies over the parent without being in its layout, so it copies the parent's size itself
    // through an event filter. The parent must not be null.
    explicit ExportOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(u"exportOverlay"_s);
        // A QWidget subclass does not draw its style sheet background without this attribute.
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(this);
        auto* card = new QFrame();
        card->setObjectName(u"exportOverlayCard"_s);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(24, 18, 24, 18);
        cardLayout->setSpacing(10);
        cardLayout->addWidget(new Spinner(card, Spinner::Tone::accent, 28), 0, Qt::AlignHCenter);
        auto* text = new QLabel(u"导出中，请稍候..."_s);
        text->setObjectName(u"exportOverlayText"_s);
        cardLayout->addWidget(text, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        layout->addWidget(card, 0, Qt::AlignCenter);
        layout->addStretch(1);
        parent->installEventFilter(this);
        // The filter hears only later resizes, so the present size is taken here.
        setGeometry(parent->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Never consumes the event: the parent still has to handle its own resize.
        return false;
    }
};

}  // namespace

// Goes through the button's click so that Esc and the button share one handler. The key is not
// passed to the base class, where QDialog would reject the dialog even during an export.
void ExportDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        cancel_->click();
        return;
    }
    AppDialog::keyPressEvent(event);
}

// The later of the two days becomes the start. With today at 31 March, a first date of 1 January
// gives 1 March, and a first date of 20 March gives 20 March.
ExportDialog::ExportDialog(QWidget* parent, QString phone, QList<LedgerScopeOption> options, QDate today,
                           QDate firstDate, RunExport runExport)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = false}),
      phone_(std::move(phone)),
      options_(std::move(options)),
      firstDate_(firstDate),
      // The range starts no earlier than the pickers allow: records began less than 30 days ago.
      start_(std::max(today.addDays(-30), firstDate)),
      end_(today),
      runExport_(std::move(runExport)) {
    setObjectName(u"exportDialog"_s);
    setPreferredWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(u"导出数据"_s);
    title->setObjectName(u"dialogTitle"_s);
    layout->addWidget(title);

    auto* form = new QWidget();
    form->setObjectName(u"exportForm"_s);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(6);
    formLayout->addWidget(plainLabel(u"账本"_s, u"exportFieldLabel"_s, false));
    ledger_ = new QComboBox();
    ledger_->setObjectName(u"exportLedger"_s);
    // The key travels as item data, and request() finds the option by it, so labels need not be
    // unique.
    for (const LedgerScopeOption& option : std::as_const(options_))
        ledger_->addItem(option.label(), option.key);
    formLayout->addWidget(ledger_);
    formLayout->addSpacing(4);
    formLayout->addWidget(plainLabel(u"入账状态"_s, u"exportFieldLabel"_s, false));
    posting_ = new QComboBox();
    posting_->setObjectName(u"exportPosting"_s);
    // request() passes on the chosen text, not its index, so these words are part of the request
    // and not just display.
    posting_->addItems({u"入账"_s, u"未入账"_s, u"全部"_s});
    posting_->setCurrentIndex(2);
    formLayout->addWidget(posting_);
    formLayout->addSpacing(4);
    formLayout->addWidget(plainLabel(u"开始日期"_s, u"exportFieldLabel"_s, false));
    formLayout->addWidget(dateButton(true));
    formLayout->addSpacing(4);
    formLayout->addWidget(plainLabel(u"结束日期"_s, u"exportFieldLabel"_s, false));
    formLayout->addWidget(dateButton(false));
    layout->addWidget(new DialogScrollArea(form), 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    cancel_ = new QPushButton(u"取消"_s);
    cancel_->setObjectName(u"exportCancel"_s);
    cancel_->setProperty("textButton", true);
    export_ = primaryButton(u"导出"_s);
    export_->setObjectName(u"exportStart"_s);
    actions->addWidget(cancel_);
    actions->addWidget(export_);
    layout->addLayout(actions);

    // A child of the form, not of the dialog: it covers the fields but leaves the cancel button
    // below them clickable during an export.
    overlay_ = new ExportOverlay(form);
    overlay_->hide();

    connect(cancel_, &QPushButton::clicked, this, [this] {
        // With nothing running the dialog closes at once; otherwise it stays open until the export
        // callback returns and exportNow() closes it.
        if (!exporting_) {
            reject();
            return;
        }
        // Only asks: the export stops at its next check.
        cancelled_ = true;
        refresh();
    });
    connect(export_, &QPushButton::clicked, this, [this] {
        // exportNow() sets exporting_ before its first wait, so a second click cannot start
        // another run.
        if (!exporting_) spawn(exportNow(), this, [] {});
    });
    // refresh() uses both date buttons, the two action buttons and the overlay without null
    // checks, so it can first run only here, after all of them exist.
    refresh();
}

// Also stores the button in startButton_ or endButton_, which refresh() needs; call it once for
// each side.
QWidget* ExportDialog::dateButton(bool isStart) {
    auto* button =
        new QPushButton(material_icons::icon(u"calendar_today"_s, AppColors::kMutedText), QString());
    button->setObjectName(isStart ? u"exportStartDate"_s : u"exportEndDate"_s);
    button->setProperty("dateField", true);
    button->setCursor(Qt::PointingHandCursor);
    (isStart ? startButton_ : endButton_) = button;
    connect(button, &QPushButton::clicked, this, [this, isStart] { spawn(pickDate(isStart), this, [] {}); });
    return button;
}

// Stores the day as given; the selectable range is applied by the picker in pickDate().
void ExportDialog::setStart(QDate day) {
    start_ = day;
    refresh();
}

void ExportDialog::setEnd(QDate day) {
    end_ = day;
    refresh();
}

void ExportDialog::refresh() {
    startButton_->setText(u"  "_s + exportDialogDayText(start_));
    endButton_->setText(u"  "_s + exportDialogDayText(end_));
    cancel_->setText(exporting_ ? u"取消导出"_s : u"取消"_s);
    export_->setEnabled(!exporting_);
    overlay_->setVisible(exporting_);
    // Puts the overlay above the form's other children.
    if (exporting_) overlay_->raise();
}

// Falls back to the first option when no key matches, and to a default-made option when the list
// is empty.
ExportRequest ExportDialog::request() const {
    const QString key = ledger_->currentData().toString();
    LedgerScopeOption chosen = options_.isEmpty() ? LedgerScopeOption{} : options_.first();
    for (const LedgerScopeOption& option : options_)
        if (option.key == key) {
            chosen = option;
            break;
        }
    return {phone_, chosen.name, chosen.id, posting_->currentText(), start_, end_};
}

QCoro::Task<> ExportDialog::pickDate(bool isStart) {
    QPointer<ExportDialog> self(this);
    // Read anew at each opening: in a dialog left open past midnight the picker offers the new
    // day, while end_ keeps its value until changed.
    const QDate today = Clock::instance().now().date();
    const QDate initial = isStart ? start_ : end_;
    const std::optional<QDate> picked =
        co_await showDatePicker(this, {.helpText = u"选择日期"_s,
                                       .firstDate = firstDate_,
                                       .lastDate = today,
                                       // A day before the first selectable one opens on the first one.
                                       .initialDate = initial < firstDate_ ? firstDate_ : initial});
    // The order matters: the members may be touched only once self is known to be alive. Without a
    // picked day the old date stays.
    if (!self || !picked) co_return;
    if (isStart)
        setStart(*picked);
    else
        setEnd(*picked);
}

// Clears the flag of an earlier request to stop before the run, so the predicate starts out false.
QCoro::Task<> ExportDialog::exportNow() {
    QPointer<ExportDialog> self(this);
    cancelled_ = false;
    exporting_ = true;
    refresh();
    // The predicate holds the QPointer and not a bare this, so it can still be asked after the
    // dialog is gone, and then answers true to stop the export.
    co_await runExport_(request(), [self] { return !self || self->cancelled_; });
    if (!self) co_return;
    exporting_ = false;
    refresh();
    // Closes with accept() after a cancelled run as well; isCancelled() tells the two cases apart.
    accept();
}

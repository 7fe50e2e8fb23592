/*
 * Builds a modal calendar and hands back the chosen day through a coroutine. showDatePicker
 * creates the dialog and awaits it; the calendar's activation and the confirm button both end it
 * through finishWith, while the cancel button rejects it.
 */
#include "ui/kit/date_picker.h"

#include "base/clock.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Keeps no date of its own: the calendar's selection is the choice, read when the user confirms.
// Without a usable initial day the selection starts on today.
class DatePickerDialog : public ValueDialog<QDate> {
public:
    DatePickerDialog(QWidget* parent, const DatePickerOptions& options)
        : ValueDialog<QDate>(parent, Placement::centered,
                             {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          calendar_(new QCalendarWidget()) {
        setObjectName(QStringLiteral("datePicker"));
        setPreferredWidth(360);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 18, 20, 16);
        layout->setSpacing(12);
        if (!options.helpText.isEmpty()) {
            auto* help = new QLabel(options.helpText);
            help->setObjectName(QStringLiteral("dialogTitle"));
            help->setTextFormat(Qt::PlainText);
            help->setWordWrap(true);
            layout->addWidget(help);
        }
        calendar_->setObjectName(QStringLiteral("datePickerCalendar"));
        calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        calendar_->setFirstDayOfWeek(Qt::Monday);
        calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar_->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        calendar_->setGridVisible(false);
        // The bounds go in before the selection, so that the calendar can bring the initial day
        // inside them: with a last day of 20 March, an initial 25 March opens on the 20th. An
        // invalid bound leaves the calendar's own limit.
        if (options.firstDate.isValid()) calendar_->setMinimumDate(options.firstDate);
        if (options.lastDate.isValid()) calendar_->setMaximumDate(options.lastDate);
        // The widget brings a day outside its range to the nearest end.
        calendar_->setSelectedDate(options.initialDate.isValid() ? options.initialDate
                                                                 : Clock::instance().now().date());
        layout->addWidget(calendar_);
        // The calendar emits activated on a double click and on Enter, so the keyboard can finish
        // the dialog without the confirm button.
        connect(calendar_, &QCalendarWidget::activated, this, [this](QDate day) { finishWith(day); });

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press this one.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        auto* confirm = primaryButton(QStringLiteral("确定"));
        confirm->setObjectName(QStringLiteral("datePickerConfirm"));
        connect(confirm, &QPushButton::clicked, this, [this] { finishWith(calendar_->selectedDate()); });
        buttons->addWidget(confirm);
        layout->addLayout(buttons);
    }

private:
    QCalendarWidget* calendar_;
};

}  // namespace

// The options are taken by value, so they live in the coroutine's own frame and not in the
// caller's.
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* parent, DatePickerOptions options) {
    co_return co_await openValueDialog<QDate>(new DatePickerDialog(parent, options));
}

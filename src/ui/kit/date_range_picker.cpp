#include "ui/kit/date_range_picker.h"

#include "base/clock.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

using Range = std::pair<QDate, QDate>;

QString dateRangePickerDayText(const QDate& day) {
    return QStringLiteral("%1/%2/%3").arg(day.year()).arg(day.month()).arg(day.day());
}

class DateRangePickerDialog : public ValueDialog<Range> {
public:
    DateRangePickerDialog(QWidget* parent, const DateRangePickerOptions& options)
        : ValueDialog<Range>(parent, Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("dateRangePicker"));
        // Two months side by side where the window is wide enough, else one above the other.
        const int windowWidth = parent && parent->window() ? parent->window()->width() : 800;
        const bool sideBySide = windowWidth >= 680;
        setPreferredWidth(sideBySide ? 660 : std::min(400, windowWidth - 16));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(sideBySide ? 20 : 12, 18, sideBySide ? 20 : 12, 16);
        layout->setSpacing(12);
        auto* title = new QLabel(options.title.isEmpty() ? QStringLiteral("选择日期范围") : options.title);
        title->setObjectName(QStringLiteral("dialogTitle"));
        layout->addWidget(title);
        summary_ = new QLabel();
        summary_->setObjectName(QStringLiteral("dateRangeSummary"));
        summary_->setStyleSheet(QStringLiteral("color: #00796B; font-size: 15px; font-weight: 600;"));
        layout->addWidget(summary_);

        auto* months = new QBoxLayout(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        months->setSpacing(16);
        first_ = calendar(QStringLiteral("dateRangeStartMonth"), options);
        second_ = calendar(QStringLiteral("dateRangeEndMonth"), options);
        months->addWidget(first_);
        months->addWidget(second_);
        layout->addLayout(months);

        const QDate today = Clock::instance().now().date();
        if (options.initialRange) {
            start_ = options.initialRange->first;
            end_ = options.initialRange->second;
        }
        QDate shown = start_.isValid() ? start_ : today;
        if (!start_.isValid() && options.lastDate.isValid() && shown > options.lastDate) shown = options.lastDate;
        if (!start_.isValid() && options.firstDate.isValid() && shown < options.firstDate) shown = options.firstDate;
        // The later month on the right; the earlier one left, unless the last day is in it.
        QDate left(shown.year(), shown.month(), 1);
        if (options.lastDate.isValid() && left.addMonths(1) > options.lastDate &&
            (!options.firstDate.isValid() || left.addMonths(-1) >= QDate(options.firstDate.year(), options.firstDate.month(), 1)))
            left = left.addMonths(-1);
        first_->setCurrentPage(left.year(), left.month());
        second_->setCurrentPage(left.addMonths(1).year(), left.addMonths(1).month());
        connect(first_, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
            const QDate next = QDate(year, month, 1).addMonths(1);
            if (second_->yearShown() != next.year() || second_->monthShown() != next.month())
                second_->setCurrentPage(next.year(), next.month());
        });
        connect(second_, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
            const QDate before = QDate(year, month, 1).addMonths(-1);
            if (first_->yearShown() != before.year() || first_->monthShown() != before.month())
                first_->setCurrentPage(before.year(), before.month());
        });
        connect(first_, &QCalendarWidget::clicked, this, [this](QDate day) { pick(day); });
        connect(second_, &QCalendarWidget::clicked, this, [this](QDate day) { pick(day); });

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        confirm_ = primaryButton(QStringLiteral("确定"));
        confirm_->setObjectName(QStringLiteral("dateRangeConfirm"));
        connect(confirm_, &QPushButton::clicked, this, [this] {
            if (start_.isValid()) finishWith({start_, end_.isValid() ? end_ : start_});
        });
        buttons->addWidget(confirm_);
        layout->addLayout(buttons);
        refresh();
    }

    void pick(QDate day) {
        if (!start_.isValid() || end_.isValid() || day < start_) {
            start_ = day;
            end_ = QDate();
        } else {
            end_ = day;
        }
        refresh();
    }

private:
    QCalendarWidget* calendar(const QString& name, const DateRangePickerOptions& options) {
        auto* c = new QCalendarWidget();
        c->setObjectName(name);
        c->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        c->setFirstDayOfWeek(Qt::Monday);
        c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // "一" … "日": two months fit side by side, and one fits a narrow window.
        c->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
        c->setGridVisible(false);
        c->setSelectionMode(QCalendarWidget::NoSelection);
        if (options.firstDate.isValid()) c->setMinimumDate(options.firstDate);
        if (options.lastDate.isValid()) c->setMaximumDate(options.lastDate);
        // Small enough that a month fits a narrow window (the style sheet's size would win over a font).
        c->setStyleSheet(QStringLiteral("QCalendarWidget QAbstractItemView { font-size: 13px; }"));
        c->setMinimumWidth(240);
        return c;
    }

    void refresh() {
        QTextCharFormat inRange;
        inRange.setBackground(QColor(0xB2, 0xDF, 0xDB));
        QTextCharFormat end;
        end.setBackground(AppColors::kTeal);
        end.setForeground(Qt::white);
        for (QCalendarWidget* c : {first_, second_}) {
            c->setDateTextFormat(QDate(), QTextCharFormat());
            if (!start_.isValid()) continue;
            const QDate last = end_.isValid() ? end_ : start_;
            for (QDate d = start_.addDays(1); d < last; d = d.addDays(1)) c->setDateTextFormat(d, inRange);
            c->setDateTextFormat(start_, end);
            c->setDateTextFormat(last, end);
        }
        if (!start_.isValid())
            summary_->setText(QStringLiteral("请选择开始日期"));
        else if (!end_.isValid())
            summary_->setText(dateRangePickerDayText(start_) + QStringLiteral(" ~ 请选择结束日期"));
        else
            summary_->setText(dateRangePickerDayText(start_) + QStringLiteral(" ~ ") +
                              dateRangePickerDayText(end_));
        confirm_->setEnabled(start_.isValid());
    }

    QLabel* summary_;
    QCalendarWidget* first_;
    QCalendarWidget* second_;
    QPushButton* confirm_ = nullptr;
    QDate start_;
    QDate end_;
};

}  // namespace

QCoro::Task<std::optional<Range>> showDateRangePicker(QWidget* parent, DateRangePickerOptions options) {
    co_return co_await openValueDialog<Range>(new DateRangePickerDialog(parent, options));
}

/*
 * Runs the dialog in which the user types the period to show, and in dual mode a second one to
 * compare with. Its fields are filled from a form made once from the current period, and the chart
 * mode decides which fields exist. In week mode, editing the year or month refills the week
 * drop-down. Confirming applies the typed texts to a copy of the period and hands that copy to the
 * stats only on success; otherwise the dialog stays open, with a toast if there is a reason to
 * show. The coroutine at the end reports whether the dialog was confirmed.
 */
#include "ui/stats/period_edit_dialog.h"

#include "core/stats/home_stats.h"
#include "core/stats/period_edit.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr int kLabelWidth = 52;

// One group of fields: the shown period, or the compare period.
struct Group {
    // Must be set before addGroup(), which builds the object names from it: "period_edit_year" in
    // one group, "period_edit_compare_year" in the other.
    QString keyPrefix;
    QLineEdit* year = nullptr;
    // Null in year mode; `day` is set only in day mode and `week` only in week mode, so test them
    // before use.
    QLineEdit* month = nullptr;
    QLineEdit* day = nullptr;
    QComboBox* week = nullptr;
    // The chosen week, which the drop-down may show as another while it is not offered.
    int selectedWeek = 1;

    // The week comes from selectedWeek, not from the drop-down's current item, and is filled in
    // whatever the mode. A field the mode lacks gives an empty string.
    PeriodEditTexts texts() const {
        return {.year = year->text(),
                .month = month ? month->text() : QString(),
                .week = QString::number(selectedWeek),
                .day = day ? day->text() : QString()};
    }
};

class PeriodEditDialog : public AppDialog {
public:
    // `stats` is kept by reference and must outlive the dialog.
    PeriodEditDialog(QWidget* parent, HomeStats& stats, PeriodEditToast showToast)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          stats_(stats),
          showToast_(std::move(showToast)),
          form_(periodEditForm(stats.period())) {
        setObjectName(QStringLiteral("periodEditDialog"));
        setPreferredWidth(340);

        auto* content = new QWidget();
        auto* body = new QVBoxLayout(content);
        body->setContentsMargins(22, 20, 22, 8);
        body->setSpacing(10);
        auto* title = new QLabel(form_.dual ? QStringLiteral("设置对比周期") : QStringLiteral("跳转到"));
        title->setObjectName(QStringLiteral("dialogTitle"));
        body->addWidget(title);
        body->addSpacing(4);

        if (form_.dual) body->addWidget(groupLabel(QStringLiteral("曲线1（当前周期）")));
        primary_.keyPrefix = QStringLiteral("period_edit_");
        addGroup(body, primary_, form_.primary);
        if (form_.dual) {
            auto* divider = new QFrame();
            divider->setObjectName(QStringLiteral("periodEditDivider"));
            divider->setFrameShape(QFrame::HLine);
            body->addSpacing(4);
            body->addWidget(divider);
            body->addSpacing(2);
            body->addWidget(groupLabel(QStringLiteral("曲线2（对比周期）")));
            compare_.keyPrefix = QStringLiteral("period_edit_compare_");
            addGroup(body, compare_, form_.compare);
        }

        auto* buttons = new QHBoxLayout();
        buttons->setContentsMargins(22, 8, 22, 18);
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("period_edit_cancel"));
        // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter could
        // trigger cancel instead of the default button below.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        auto* confirm = primaryButton(QStringLiteral("确定"));
        confirm->setObjectName(QStringLiteral("period_edit_confirm"));
        QFont bold = confirm->font();
        bold.setBold(true);
        confirm->setFont(bold);
        confirm->setDefault(true);
        connect(confirm, &QPushButton::clicked, this, &PeriodEditDialog::confirm);
        buttons->addWidget(confirm);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Only the fields scroll; the buttons sit outside the scroll area and stay in view.
        layout->addWidget(new DialogScrollArea(content));
        layout->addLayout(buttons);
    }

private:
    ChartMode mode() const { return stats_.period().chartMode; }

    static QLabel* groupLabel(const QString& text) {
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("periodEditGroupLabel"));
        return label;
    }

    QLineEdit* addEditRow(QVBoxLayout* body, const QString& label, const QString& key, const QString& text,
                          const QString& hint, int digits) {
        auto* edit = new QLineEdit(text);
        edit->setObjectName(key);
        edit->setPlaceholderText(hint);
        edit->setAlignment(Qt::AlignCenter);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        // Limits the characters, not the range: with 2 digits the pattern is \d{0,2}, so an empty
        // field, "0" or "13" can still be typed and reaches confirm().
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digits)), edit));
        edit->setAccessibleName(label);
        body->addWidget(row(label, edit));
        return edit;
    }

    static QWidget* row(const QString& label, QWidget* field) {
        auto* line = new QWidget();
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto* text = new QLabel(label);
        text->setObjectName(QStringLiteral("periodEditLabel"));
        text->setFixedWidth(kLabelWidth);
        text->setBuddy(field);
        layout->addWidget(text);
        layout->addWidget(field, 1);
        return line;
    }

    // `group` must be a member of the dialog, since the week handlers keep its address after this
    // returns.
    void addGroup(QVBoxLayout* body, Group& group, const PeriodEditTexts& texts) {
        const ChartMode shown = mode();
        group.year = addEditRow(body, QStringLiteral("年份"), group.keyPrefix + QStringLiteral("year"),
                                texts.year, periodYearHint(stats_.period()), 4);
        if (shown != ChartMode::year) {
            group.month = addEditRow(body, QStringLiteral("月份"), group.keyPrefix + QStringLiteral("month"),
                                     texts.month, QStringLiteral("1~12"), 2);
        }
        if (shown == ChartMode::day) {
            group.day = addEditRow(body, QStringLiteral("日期"), group.keyPrefix + QStringLiteral("day"),
                                   texts.day, QStringLiteral("1~31"), 2);
        }
        if (shown != ChartMode::week) return;

        group.selectedWeek = texts.week.toInt();
        group.week = new QComboBox();
        group.week->setObjectName(group.keyPrefix + QStringLiteral("week"));
        group.week->setPlaceholderText(QStringLiteral("请选择周数"));
        group.week->setAccessibleName(QStringLiteral("周数"));
        // The width follows the 8 characters set below rather than the longest entry, so refilling
        // does not resize the box.
        group.week->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        group.week->setMinimumContentsLength(8);
        if (auto* view = qobject_cast<QListView*>(group.week->view())) view->setTextElideMode(Qt::ElideRight);
        body->addWidget(row(QStringLiteral("周数"), group.week));
        fillWeeks(group);

        Group* target = &group;
        // `activated` fires only on a choice by the user, so the clear() and setCurrentIndex()
        // calls in fillWeeks() never overwrite selectedWeek.
        connect(group.week, &QComboBox::activated, this,
                [target](int index) { target->selectedWeek = target->week->itemData(index).toInt(); });
        const auto monthChanged = [this, target] {
            // The chosen week is adapted first because fillWeeks() looks for it among the new
            // options.
            target->selectedWeek =
                periodWeekAfterMonthChange(target->year->text(), target->month->text(), target->selectedWeek);
            fillWeeks(*target);
        };
        // Connected after the fields got their texts, so opening the dialog keeps the week from
        // the form.
        connect(group.year, &QLineEdit::textChanged, this, monthChanged);
        connect(group.month, &QLineEdit::textChanged, this, monthChanged);
    }

    // The drop-down follows the typed month: its weeks that can be chosen, showing the chosen week
    // when it is one of them and the last one otherwise; disabled without any.
    void fillWeeks(Group& group) {
        const QList<PeriodWeekOption> options =
            periodWeekOptions(stats_.period(), group.year->text(), group.month->text());
        QComboBox* box = group.week;
        box->clear();
        int shown = -1;
        for (const PeriodWeekOption& option : options) {
            box->addItem(option.text, option.week);
            if (option.week == group.selectedWeek) shown = box->count() - 1;
        }
        // With weeks 1 to 4 offered and week 6 chosen, nothing matches and index 4 - 1 = 3 is
        // shown. With no options this gives 0 - 1 = -1, which selects nothing and leaves the
        // placeholder.
        if (shown < 0) shown = box->count() - 1;
        box->setCurrentIndex(shown);
        box->setEnabled(!options.isEmpty());
    }

    void confirm() {
        // A copy, so a rejected input leaves the shown period untouched.
        StatsPeriod period = stats_.period();
        if (!form_.dual) {
            const PeriodEditOutcome outcome = applyEdit(period, primary_.texts());
            if (!outcome.applied) {
                // An edit may be refused without a message; the dialog then just stays open.
                if (!outcome.toast.isEmpty()) toast(outcome.toast);
                return;
            }
            stats_.setPeriod(std::move(period));
            accept();
            return;
        }
        // Both groups are checked before either is applied, and the first error found is the only
        // one shown.
        std::optional<QString> error = validateDualPeriod(period, primary_.texts());
        if (!error) error = validateDualPeriod(period, compare_.texts());
        if (error) {
            toast(*error);
            return;
        }
        // Both changes go into the same copy, so the stats receive them in a single setPeriod().
        applyDualPrimaryPeriod(period, primary_.texts());
        applyDualComparePeriod(period, compare_.texts());
        accept();
        stats_.setPeriod(std::move(period));
    }

    void toast(const QString& text) {
        // Without a callback the message is dropped.
        if (showToast_) showToast_(text);
    }

    HomeStats& stats_;
    PeriodEditToast showToast_;
    PeriodEditForm form_;
    Group primary_;
    Group compare_;
};

}  // namespace

// `stats` is held by reference across the suspension, so it must live until the task completes.
// Any result but Accepted gives false.
QCoro::Task<bool> showPeriodEditDialog(QWidget* context, HomeStats& stats, PeriodEditToast showToast) {
    const int result = co_await openDialog(new PeriodEditDialog(context, stats, std::move(showToast)));
    co_return result == QDialog::Accepted;
}

/*
 * Shows an optional date on a button and lets the date picker change it. Each change of the date
 * goes through setDate, which keeps the text and the clear button in step with it and emits
 * nothing; the click handler and pick() emit their signal after it, so listeners read the new
 * date.
 */
#include "ui/kit/date_field.h"

#include "base/spawn.h"
#include "ui/kit/date_picker.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

DateField::DateField(DateFieldOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), button_(new QPushButton()) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    button_->setObjectName(options_.key);
    button_->setIcon(material_icons::icon(u"event", AppColors::kPrimary));
    button_->setProperty("chip", true);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { spawn(pick(), QStringLiteral("日期选择")); });
    if (!options_.clearTip.isEmpty()) {
        clear_ = new QToolButton();
        clear_->setObjectName(options_.clearKey);
        clear_->setToolTip(options_.clearTip);
        clear_->setIcon(material_icons::icon(u"close", AppColors::kMutedText));
        clear_->setIconSize(QSize(16, 16));
        clear_->setAutoRaise(true);
        layout->addWidget(clear_);
        connect(clear_, &QToolButton::clicked, this, [this] {
            setDate(std::nullopt);
            emit cleared();
        });
    }
    // Puts the placeholder on the button and hides the clear button from the start.
    setDate(std::nullopt);
}

void DateField::setDate(std::optional<QDate> date) {
    // An invalid date counts as no date, so date_ holds either nothing or a valid day.
    date_ = date && date->isValid() ? date : std::nullopt;
    button_->setText(date_ ? date_->toString(QStringLiteral("yyyy-MM-dd")) : options_.placeholder);
    if (clear_) clear_->setVisible(date_.has_value());
}

QCoro::Task<> DateField::pick() {
    const PageGuard page = guardPage(this);
    // Without a range function both days stay invalid, which the picker takes as no bounds and,
    // when no date is set, as opening on today.
    const auto [first, last] = options_.range ? options_.range() : std::pair<QDate, QDate>();
    const std::optional<QDate> picked =
        co_await page(showDatePicker(this, {.helpText = options_.helpText,
                                            .firstDate = first,
                                            .lastDate = last,
                                            .initialDate = date_.value_or(last)}));
    if (!picked) co_return;
    setDate(*picked);
    // The local variable hides the signal of the same name, hence the explicit this.
    emit this->picked(*picked);
}

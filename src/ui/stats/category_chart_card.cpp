/*
 * Shows one side's category totals in a titled card, as bars or as a pie. setData() builds each
 * chart the first time it has totals to draw, keeps it from then on, and empties the one not in
 * use. The card starts hidden and appears only when there is something to draw; the bar list's
 * requests leave as the card's own signals.
 */
#include "ui/stats/category_chart_card.h"

#include "ui/kit/ui_kit.h"
#include "ui/stats/category_bar_list.h"
#include "ui/stats/category_pie_chart.h"

#include <QLabel>
#include <QVBoxLayout>

CategoryChartCard::CategoryChartCard(QColor color, bool isExpense, QWidget* parent)
    : QWidget(parent),
      color_(std::move(color)),
      isExpense_(isExpense),
      card_(new Card()),
      title_(new QLabel()) {
    setObjectName(isExpense ? QStringLiteral("statsExpenseCategoryCard")
                            : QStringLiteral("statsIncomeCategoryCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);
    title_->setObjectName(QStringLiteral("categoryChartTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setProperty("statsSide", isExpense ? QStringLiteral("expense") : QStringLiteral("income"));
    card_->body()->addWidget(title_);
    card_->hide();
}

QString CategoryChartCard::title() const {
    return title_->text();
}

void CategoryChartCard::setData(const QString& title, const QList<CategoryTotal>& totals, ChartType type,
                                int revision) {
    title_->setText(title);
    empty_ = totals.isEmpty();
    const bool bars = type == ChartType::bar;
    // Empty totals build no chart, so either pointer may still be null in the steps below.
    if (bars && !bars_ && !empty_) {
        bars_ = new CategoryBarList(color_, isExpense_);
        card_->body()->addWidget(bars_, 1);
        connect(bars_, &CategoryBarList::fullAmountRequested, this, &CategoryChartCard::fullAmountRequested);
        connect(bars_, &CategoryBarList::detailRequested, this, &CategoryChartCard::detailRequested);
    }
    if (!bars && !pie_ && !empty_) {
        pie_ = new CategoryPieChart(color_);
        card_->body()->addWidget(pie_);
    }
    if (bars_) {
        bars_->setProperty("chartIdentity", QStringLiteral("cat_chart_") + QString::number(revision));
        bars_->setTotals(bars ? totals : QList<CategoryTotal>());
        bars_->setVisible(bars);
    }
    if (pie_) pie_->setTotals(bars ? QList<CategoryTotal>() : totals, revision);
    // The bar list fills the card's height; a pie card is as tall as its content.
    setSizePolicy(QSizePolicy::Preferred, bars ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    // The order of the tests protects pie_: it is read only with totals present and a type other
    // than bar, and in that case it has been built above.
    card_->setVisible(!empty_ && (bars || !pie_->isEmpty()));
}

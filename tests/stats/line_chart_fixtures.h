#pragma once

// Line chart data as the statistics tab hands it to its cards, for the card tests and screenshots.

#include "ui/stats/line_chart_card.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace line_chart_fixtures {

inline const QColor kExpense{0xE5, 0x73, 0x73};
inline const QColor kIncome{0x43, 0xA0, 0x47};

inline QColor faded(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

inline QStringList labels(const QString& pattern, int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out.append(pattern.arg(i));
    return out;
}

// The week of Monday 2026-12-07, compared with the week of Monday 2026-11-30.
inline LineChartPeriod week() {
    return {LineChartMode::week, labels("12/%1", 7, 13), 7, QDate(2026, 12, 7), QDate(2026, 11, 30), {}};
}

// December 2026 shown on the 14th: 31 days, labelled to the 14th; compared with November.
inline LineChartPeriod currentMonth() {
    return {LineChartMode::month, labels("%1日", 1, 31), 14, QDate(2026, 12, 1), QDate(2026, 11, 1), {}};
}

// The whole of 2025, compared with 2024.
inline LineChartPeriod pastYear() {
    return {LineChartMode::year, labels("%1月", 1, 12), 12, QDate(), QDate(), labels("%1月", 1, 12)};
}

// 2019 to 2026.
inline LineChartPeriod allYears() {
    return {LineChartMode::all, labels("%1年", 19, 26), 8, QDate(), QDate(), {}};
}

inline LineChartCardData card(const QString& title, const QColor& color, const LineChartPeriod& period,
                              QList<double> values, std::optional<QList<double>> comparison = std::nullopt,
                              QString navTitle = {}, QString compareNavTitle = {}, int revision = 1) {
    LineChartCardData data;
    data.title = title;
    data.period = period;
    data.values = std::move(values);
    data.comparison = std::move(comparison);
    data.navTitle = std::move(navTitle);
    data.compareNavTitle = std::move(compareNavTitle);
    data.revision = revision;
    data.compareRevision = revision;
    data.lineColor = color;
    data.areaTopColor = faded(color, 90);
    data.areaBottomColor = faded(color, 0);
    return data;
}

// A page that scrolls, holding the expense card above the income card, 16 apart.
struct ChartsPage {
    QWidget* page = nullptr;
    QScrollArea* scroll = nullptr;
    LineChartCard* expense = nullptr;
    LineChartCard* income = nullptr;
};

inline ChartsPage chartsPage() {
    ChartsPage out;
    out.page = new QWidget();
    out.page->setObjectName(QStringLiteral("chartsPage"));
    auto* layout = new QVBoxLayout(out.page);
    layout->setContentsMargins(0, 0, 0, 0);
    out.scroll = new QScrollArea();
    out.scroll->setWidgetResizable(true);
    out.scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);
    out.expense = new LineChartCard();
    out.income = new LineChartCard();
    column->addWidget(out.expense);
    column->addWidget(out.income);
    column->addStretch(1);
    out.scroll->setWidget(content);
    layout->addWidget(out.scroll);
    return out;
}

}  // namespace line_chart_fixtures

#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QString>

class HomeStats;

// One arrow of the period bar: the accent colour on a faint accent circle while it can be used,
// grey (and deaf to clicks) while it cannot.
class StatsPeriodArrow : public QAbstractButton {
    Q_OBJECT
public:
    StatsPeriodArrow(QString iconName, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString iconName_;
};

// The title area of the period bar: the shown period's title on one centred line (cut with "…"
// when it does not fit), and below it, when given, a smaller grey line "vs " + the compare title.
class StatsPeriodTitle : public QAbstractButton {
    Q_OBJECT
public:
    explicit StatsPeriodTitle(QWidget* parent = nullptr);
    void setTitles(QString title, QString compareLine);
    QString title() const { return text(); }
    // "vs " + the compare title; "" when the line is not shown.
    QString compareLine() const { return compareLine_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString compareLine_;
};

// The period bar over the chart area of the statistics tab: a back arrow, the title area and a
// forward arrow on a rounded, slightly translucent white bar. The arrows step the shown period
// (HomeStats::navigateBack / navigateForward, which reload) while the period allows it; a tap on
// the title opens the period dialog, in every mode. The compare line shows while the dual curve is
// on with the line chart in week, month or year mode.
//
// It draws what HomeStats holds when refresh() is called; HomeStats must outlive it.
class StatsPeriodBar : public QFrame {
    Q_OBJECT
public:
    explicit StatsPeriodBar(HomeStats& stats, QWidget* parent = nullptr);

    void refresh();
    // Opens the period dialog over the window (the title's tap).
    void openPeriodDialog();

    StatsPeriodArrow* backArrow() const { return back_; }
    StatsPeriodArrow* forwardArrow() const { return forward_; }
    StatsPeriodTitle* titleArea() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HomeStats& stats_;
    StatsPeriodArrow* back_;
    StatsPeriodTitle* title_;
    StatsPeriodArrow* forward_;
};

#pragma once

// The weekly report on screen: the report dialog and the share card rendered into a picture.

#include "core/park/park_weekly.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>
#include <functional>

class QPushButton;

// "📊 每周战报": the week's figures; "分享战报" runs `share` and leaves it open, "关闭" and a
// click beside it close it.
class WeeklyReportDialog : public AppDialog {
    Q_OBJECT
public:
    WeeklyReportDialog(QWidget* parent, const WeeklyReport& report, std::function<void()> share);
    QPushButton* shareButton() const { return share_; }
    QPushButton* closeButton() const { return close_; }

private:
    QPushButton* share_;
    QPushButton* close_;
};
QCoro::Task<> showWeeklyReportDialog(QWidget* parent, WeeklyReport report, std::function<void()> share);

// The card that goes out as a picture: 360 px wide on a teal gradient, the pet, the figures in
// whole yuan, the top categories as bars, the streak, coin and level pills. Never shown; it is
// rendered off screen.
class WeeklyReportShareCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    WeeklyReportShareCard(const WeeklyReport& report, int petStage, QString petSkin,
                          QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The card rendered at a pixel ratio of 2.5 with a transparent background; a null picture when it
// cannot be made.
QImage renderWeeklyShareCard(const WeeklyReport& report, int petStage, const QString& petSkin);

#include "core/foundation/startup/orientation_policy.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "base/money.h"

#include <cmath>

double displaySizeToShortestSideDp(double width, double height, double devicePixelRatio) {
    if (!(width > 0) || !(height > 0)) return 0;
    const double ratio = (std::isnan(devicePixelRatio) || devicePixelRatio <= 0) ? 1.0 : devicePixelRatio;
    const double side = std::min(width, height) / ratio;
    return (std::isfinite(side) && side > 0) ? side : 0;
}

double displayShortestSideDp(const DisplayInfo& display) {
    return displaySizeToShortestSideDp(display.physicalSize.width(), display.physicalSize.height(),
                                       display.devicePixelRatio);
}

QString formatDp(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    return formatFixed(value, 1);
}

void logFirstFrameMeasurement(const std::optional<DisplayInfo>& display, QSize window, double chosenDp) {
    const QSize physical = display ? display->physicalSize : QSize();
    Logger::logInfo(QStringLiteral("显示器信息(首帧后): size=%1x%2 dpr=%3 窗口=%4x%5 判定最短边=%6dp")
                        .arg(physical.width())
                        .arg(physical.height())
                        .arg(display ? json::formatNumber(display->devicePixelRatio) : QStringLiteral("-"))
                        .arg(window.width())
                        .arg(window.height())
                        .arg(formatDp(chosenDp)),
                    {.logger = log_names::kSystem});
}

double primaryDisplayShortestSideDp() {
    double best = 0;
    for (const DisplayInfo& display : DisplayProvider::instance().displays()) {
        const double side = displayShortestSideDp(display);
        Logger::logInfo(QStringLiteral("显示器信息: id=%1 size=%2x%3 dpr=%4 最短边=%5dp")
                            .arg(display.id)
                            .arg(display.physicalSize.width())
                            .arg(display.physicalSize.height())
                            .arg(json::formatNumber(display.devicePixelRatio), formatDp(side)),
                        {.logger = log_names::kSystem});
        if (side > best) best = side;
    }
    return best;
}

QList<DeviceOrientation> orientationsFor(double shortestSideDp) {
    if (shortestSideDp >= kTabletShortestSideDp)
        return {DeviceOrientation::portraitUp, DeviceOrientation::landscapeLeft,
                DeviceOrientation::landscapeRight};
    return {DeviceOrientation::portraitUp};
}

QString orientationListText(const QList<DeviceOrientation>& orientations) {
    QStringList names;
    for (DeviceOrientation o : orientations) names << orientationName(o);
    return u'[' + names.join(QStringLiteral(", ")) + u']';
}

QCoro::Task<> applyOrientationPolicy(double shortestSideDp) {
    co_await DisplayProvider::instance().setPreferredOrientations(orientationsFor(shortestSideDp));
}

QCoro::Task<> applyStartupOrientationPolicy() {
    const double side = primaryDisplayShortestSideDp();
    Logger::logInfo(QStringLiteral("屏幕方向策略: 显示器最短边=%1dp （平板阈值 %2dp）→ 方向=%3")
                        .arg(formatDp(side))
                        .arg(int(kTabletShortestSideDp))
                        .arg(orientationListText(orientationsFor(side))),
                    {.logger = log_names::kSystem});
    co_await applyOrientationPolicy(side);
}

#pragma once

#include "platform/display_provider.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <optional>

constexpr double kTabletShortestSideDp = 600;

// The shortest side in logical pixels: 0 for a non-positive size or a result that is not a
// finite positive number; a ratio that is zero, negative or NaN counts as 1.
double displaySizeToShortestSideDp(double width, double height, double devicePixelRatio);
double displayShortestSideDp(const DisplayInfo& display);
// The largest shortest side over every display (0 when none); logs one line per display.
double primaryDisplayShortestSideDp();

// At least 600 dp: portrait up, landscape left, landscape right; else portrait up only.
QList<DeviceOrientation> orientationsFor(double shortestSideDp);
QString orientationListText(const QList<DeviceOrientation>& orientations);
// Formats a dp value with one decimal ("NaN" when not a number).
QString formatDp(double value);

// Logs what the first frame measured: the display (when known), the window's logical size and the
// shortest side chosen from them.
void logFirstFrameMeasurement(const std::optional<DisplayInfo>& display, QSize window, double chosenDp);

QCoro::Task<> applyOrientationPolicy(double shortestSideDp);
QCoro::Task<> applyStartupOrientationPolicy();

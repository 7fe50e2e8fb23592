/*
 * Reports the screens Qt knows, with sizes in physical pixels, and keeps the last orientation
 * request. Both display queries build their answer through infoOf(), so a screen reads the same in
 * either.
 */
#include "platform/display_provider.h"

#include "base/seam.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

using DisplayProviderSlot = SeamSlot<DisplayProvider, DisplayProvider>;

DisplayProvider& DisplayProvider::instance() { return DisplayProviderSlot::get(); }
DisplayProvider* DisplayProvider::setInstance(DisplayProvider* fake) { return DisplayProviderSlot::set(fake); }

QString orientationName(DeviceOrientation orientation) {
    switch (orientation) {
    case DeviceOrientation::portraitUp:
        return QStringLiteral("portraitUp");
    case DeviceOrientation::landscapeLeft:
        return QStringLiteral("landscapeLeft");
    case DeviceOrientation::landscapeRight:
        return QStringLiteral("landscapeRight");
    case DeviceOrientation::portraitDown:
        return QStringLiteral("portraitDown");
    }
    // Reached only by a value outside the enumeration, which gets an empty name.
    return QString();
}

namespace {
DisplayInfo infoOf(const QScreen* screen) {
    const double dpr = screen->devicePixelRatio();
    const QSize logical = screen->geometry().size();
    // Qt gives the geometry in logical units, so each side is scaled and rounded: 1707 wide at a
    // ratio of 1.5 is 2560.5, stored as 2561.
    return DisplayInfo{screen->name(), QSize(qRound(logical.width() * dpr), qRound(logical.height() * dpr)), dpr};
}
}  // namespace

QList<DisplayInfo> DisplayProvider::displays() const {
    QList<DisplayInfo> out;
    for (const QScreen* screen : QGuiApplication::screens()) out.append(infoOf(screen));
    return out;
}

std::optional<DisplayInfo> DisplayProvider::displayOf(const QScreen* screen) const {
    // infoOf() dereferences its screen, so null must stop here.
    if (!screen) return std::nullopt;
    return infoOf(screen);
}

QCoro::Task<> DisplayProvider::setPreferredOrientations(QList<DeviceOrientation> orientations) {
    requested_ = std::move(orientations);
    co_return;
}

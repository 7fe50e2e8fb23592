#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

class QScreen;

struct DisplayInfo {
    QString id;
    QSize physicalSize;  // pixels
    double devicePixelRatio = 1.0;
};

enum class DeviceOrientation { portraitUp, landscapeLeft, landscapeRight, portraitDown };

QString orientationName(DeviceOrientation orientation);

// The displays the platform reports and the orientation request. On the desktop the request has
// no visible effect; it is kept so it can be read back.
class DisplayProvider {
public:
    virtual ~DisplayProvider() = default;
    virtual QList<DisplayInfo> displays() const;
    // The display of a window's screen; nothing when the platform does not know it.
    virtual std::optional<DisplayInfo> displayOf(const QScreen* screen) const;
    virtual QCoro::Task<> setPreferredOrientations(QList<DeviceOrientation> orientations);
    QList<DeviceOrientation> requestedOrientations() const { return requested_; }

    static DisplayProvider& instance();
    static DisplayProvider* setInstance(DisplayProvider* fake);

protected:
    QList<DeviceOrientation> requested_;
};

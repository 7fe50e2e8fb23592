#pragma once

#include <QFuture>
#include <QString>
#include <QVariant>

// The speech engine behind the channel "desktop_tts" (libmoss_tts, loaded on the first call). It
// answers the channel's methods "speak", "isSpeaking", "stop" and "getVoices" with the channel's
// answer forms; the work runs on a thread of its own, so a slow engine never holds the caller.
// A method it does not know answers an invalid QVariant.
class DesktopTtsEngine {
public:
    virtual ~DesktopTtsEngine() = default;
    virtual QFuture<QVariant> call(QString method, QVariantMap arguments) = 0;
};

#include "platform/media_player.h"

#include <dlfcn.h>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

MediaPlayer::Factory& testFactory() {
    static MediaPlayer::Factory factory;
    return factory;
}

using Create = MediaPlayer* (*)();

// The maker of libmoss_media beside this library, loaded on the first player; null when it
// cannot be loaded.
Create loadedCreate() {
    static const Create create = []() -> Create {
        Dl_info self{};
        if (!dladdr(reinterpret_cast<const void*>(&loadedCreate), &self) || !self.dli_fname) return nullptr;
        QLibrary library(
            QFileInfo(QString::fromLocal8Bit(self.dli_fname)).dir().filePath(QStringLiteral("libmoss_media.so")));
        // Never unloaded: its players may live as long as the process.
        return reinterpret_cast<Create>(library.resolve("mossCreateMediaPlayer"));
    }();
    return create;
}

}  // namespace

std::unique_ptr<MediaPlayer> MediaPlayer::create() {
    if (testFactory()) return testFactory()();
    const Create create = loadedCreate();
    return create ? std::unique_ptr<MediaPlayer>(create()) : nullptr;
}

MediaPlayer::Factory MediaPlayer::setFactoryForTesting(Factory factory) {
    return std::exchange(testFactory(), std::move(factory));
}

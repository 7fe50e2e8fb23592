#include "platform/pcm_recorder.h"

#include "base/app_error.h"
#include "base/seam.h"
#include "platform/module_library.h"

#include <QtEndian>
#include <cmath>
#include <limits>

namespace {

// What stands in when libmoss_audio cannot be loaded: no microphone.
class NoPcmRecorder : public PcmRecorder {
public:
    bool microphoneAvailable() override { return false; }
    void start(const QString&, std::function<void(double)>) override {
        throw AppError(QStringLiteral("没有可用的麦克风"));
    }
    QString stop() override { return QString(); }
};

using PcmRecorderSlot = SeamSlot<PcmRecorderFactory, PcmRecorderFactory>;

// Writes the low byte first whatever the machine's own byte order, as WAV requires.
void appendLe32(QByteArray& bytes, quint32 value) {
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void appendLe16(QByteArray& bytes, quint16 value) {
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

}  // namespace

std::unique_ptr<PcmRecorder> PcmRecorderFactory::create() {
    using Create = PcmRecorder* (*)();
    static const auto make = reinterpret_cast<Create>(
        resolveModuleSymbol(QStringLiteral("libmoss_audio.so"), "mossCreatePcmRecorder"));
    if (make) return std::unique_ptr<PcmRecorder>(make());
    return std::make_unique<NoPcmRecorder>();
}

PcmRecorderFactory& PcmRecorderFactory::instance() {
    return PcmRecorderSlot::get();
}

PcmRecorderFactory* PcmRecorderFactory::setInstance(PcmRecorderFactory* fake) {
    return PcmRecorderSlot::set(fake);
}

QByteArray wavHeader(quint32 dataBytes) {
    constexpr quint16 kChannels = 1;
    constexpr quint16 kBits = 16;
    // 16000 * 1 * 16 / 8 = 32000 bytes for a second of sound.
    constexpr quint32 kByteRate = PcmRecorder::kSampleRate * kChannels * kBits / 8;
    QByteArray header;
    header.reserve(44);
    header.append("RIFF", 4);
    // Counts what follows the first 8 bytes: the other 36 of the header plus the samples, so 32000
    // bytes give 32036. Above 4294967259 the sum would wrap.
    appendLe32(header, 36 + dataBytes);
    header.append("WAVEfmt ", 8);
    appendLe32(header, 16);  // size of the format chunk
    appendLe16(header, 1);   // PCM
    appendLe16(header, kChannels);
    appendLe32(header, PcmRecorder::kSampleRate);
    appendLe32(header, kByteRate);
    appendLe16(header, kChannels * kBits / 8);  // block align
    appendLe16(header, kBits);
    header.append("data", 4);
    appendLe32(header, dataBytes);
    return header;
}

double rmsDbfs(const qint16* samples, qsizetype count) {
    if (count <= 0) return -std::numeric_limits<double>::infinity();
    double sum = 0;
    // Summed as double because two full-scale squares already reach 2^31, beyond a 32-bit int.
    for (qsizetype i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(count));
    if (rms <= 0) return -std::numeric_limits<double>::infinity();
    // Full scale gives 0; an RMS of 16384 is half of it and gives about -6.02.
    return 20.0 * std::log10(rms / 32768.0);
}

// The speech recorder over Qt Multimedia's audio input, in libmoss_audio beside the AAC recorder:
// 16-bit PCM at 16 kHz mono written straight into a WAV file whose sizes are patched on stop.

#include "base/app_error.h"
#include "platform/pcm_recorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>
#include <memory>

namespace {

QAudioFormat speechFormat() {
    QAudioFormat format;
    format.setSampleRate(PcmRecorder::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// A non-null source_ means a recording runs. Its device signals readyRead, and drain() moves the
// bytes into the file and into block_, from which levels are reported.
class QtPcmRecorder : public PcmRecorder {
public:
    ~QtPcmRecorder() override {
        // Stopped while the file and the callback still exist: members are destroyed in reverse
        // order, so source_ itself goes last.
        if (source_) source_->stop();
    }

    bool microphoneAvailable() override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull() || !device.isFormatSupported(speechFormat())) return false;
        // The running recording already proves the microphone works, so no second stream is
        // opened.
        if (source_) return true;
        // A supported format does not prove that the device can be opened, so it is opened
        // briefly.
        QAudioSource probe(device, speechFormat());
        probe.start();
        const bool opened = probe.error() == QAudio::NoError;
        probe.stop();
        return opened;
    }

    void start(const QString& path, std::function<void(double)> onAmplitude) override {
        if (source_) throw AppError(QStringLiteral("已有录音在进行"));
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) throw AppError(QStringLiteral("没有可用的麦克风"));
        if (!device.isFormatSupported(speechFormat()))
            throw AppError(QStringLiteral("麦克风不支持 16kHz 单声道录音"));
        auto file = std::make_unique<QFile>(path);
        // The 44-byte header is written with a data size of 0, which stop() replaces.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate) || file->write(wavHeader(0)) != 44)
            throw AppError(QStringLiteral("录音文件无法写入：") + file->errorString());
        auto source = std::make_unique<QAudioSource>(device, speechFormat());
        // The device belongs to the source, so input_ must not be used once source_ is gone.
        QIODevice* input = source->start();
        if (!input || source->error() != QAudio::NoError) {
            file->close();
            file->remove();
            throw AppError(QStringLiteral("麦克风无法打开"));
        }
        // Members are set only after every step has succeeded; a failed start leaves the object
        // idle.
        file_ = std::move(file);
        source_ = std::move(source);
        input_ = input;
        onAmplitude_ = std::move(onAmplitude);
        dataBytes_ = 0;
        block_.clear();
        QObject::connect(input_, &QIODevice::readyRead, input_, [this] { drain(); });
    }

    QString stop() override {
        if (!source_) return QString();
        // Takes what is still waiting in the device, which the reset below destroys.
        drain();
        source_->stop();
        source_.reset();
        input_ = nullptr;
        const QString path = file_->fileName();
        // The sizes the header could not know at the start.
        char riffSize[4];
        char dataSize[4];
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data. One second of
        // 16 kHz mono is 32000 bytes, so 32036 is written at offset 4 and 32000 at offset 40.
        qToLittleEndian<quint32>(36 + dataBytes_, riffSize);
        qToLittleEndian<quint32>(dataBytes_, dataSize);
        const bool patched = file_->seek(4) && file_->write(riffSize, 4) == 4 && file_->seek(40) &&
                             file_->write(dataSize, 4) == 4;
        // Read before close(), which clears the error text.
        const QString error = file_->errorString();
        file_->close();
        file_.reset();
        if (!patched) throw AppError(QStringLiteral("录音文件无法写入：") + error);
        return path;
    }

private:
    static constexpr qsizetype kBlockSamples = PcmRecorder::kSampleRate * PcmRecorder::kLevelBlockMs / 1000;

    void drain() {
        if (!input_ || !file_) return;
        const QByteArray bytes = input_->readAll();
        if (bytes.isEmpty()) return;
        // Counts only bytes that were written whole, as the header's sizes are made from this sum.
        if (file_->write(bytes) == bytes.size()) dataBytes_ += quint32(bytes.size());
        block_.append(bytes);
        const qsizetype blockBytes = kBlockSamples * 2;
        // A read can hold several blocks or part of one. With blocks of 3200 bytes, 7000 bytes
        // give two levels and leave 600 for the next read.
        while (block_.size() >= blockBytes) {
            if (onAmplitude_)
                onAmplitude_(rmsDbfs(reinterpret_cast<const qint16*>(block_.constData()), kBlockSamples));
            block_.remove(0, blockBytes);
        }
    }

    std::unique_ptr<QAudioSource> source_;
    std::unique_ptr<QFile> file_;
    QIODevice* input_ = nullptr;
    std::function<void(double)> onAmplitude_;
    quint32 dataBytes_ = 0;
    QByteArray block_;
};

}  // namespace

extern "C" Q_DECL_EXPORT PcmRecorder* mossCreatePcmRecorder() {
    return new QtPcmRecorder();
}

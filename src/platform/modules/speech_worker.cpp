// moss_speech_worker: the on-device speech engine (sherpa-onnx 1.13.4) in a process of its own. The
// engine holds its caller for a whole decode, and some model errors end the process instead of
// failing a call; here they end only this helper. One JSON request per line on standard input,
// one answer per line on standard output:
//   {"op":"probe"}                    → {"ok":true} or {"error"}: the library loads and is 1.13.4
//   {"op":"build","model_dir":…}      → {"ok":true} or {"error"}
//   {"op":"transcribe","wav":…}       → {"text":…} or {"error"}
// The library is loaded at run time from "speech-engine/" beside this program; no link-time
// dependency, so a machine without it builds and runs and answers "unavailable".

#include "base/json_util.h"

#include "c-api.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Functions are found by name at run time, so nothing else would notice a library whose structs
// differ from those in c-api.h.
const char* const kExpectedVersion = "1.13.4";

// The engine's state between requests: load() fills the function pointers, build() makes the
// recognizer, and transcribe() uses it for any number of files. The recognizer is null until a
// build succeeds.
struct Engine {
    QLibrary library;
    bool loaded = false;
    QString loadError;
    // decltype takes each signature from the header without evaluating the name, so the program
    // needs no symbol from the library when it is linked.
    decltype(&SherpaOnnxGetVersionStr) version = nullptr;
    decltype(&SherpaOnnxCreateOfflineRecognizer) createRecognizer = nullptr;
    decltype(&SherpaOnnxDestroyOfflineRecognizer) destroyRecognizer = nullptr;
    decltype(&SherpaOnnxReadWave) readWave = nullptr;
    decltype(&SherpaOnnxFreeWave) freeWave = nullptr;
    decltype(&SherpaOnnxCreateOfflineStream) createStream = nullptr;
    decltype(&SherpaOnnxAcceptWaveformOffline) acceptWaveform = nullptr;
    decltype(&SherpaOnnxDecodeOfflineStream) decode = nullptr;
    decltype(&SherpaOnnxGetOfflineStreamResultAsJson) resultJson = nullptr;
    decltype(&SherpaOnnxDestroyOfflineStreamResultJson) destroyResultJson = nullptr;
    decltype(&SherpaOnnxDestroyOfflineStream) destroyStream = nullptr;
    const SherpaOnnxOfflineRecognizer* recognizer = nullptr;

    // F is deduced from the slot, so the cast always has the slot's own type. A missing function
    // leaves its name in loadError.
    template <class F>
    bool resolve(F& slot, const char* name) {
        slot = reinterpret_cast<F>(library.resolve(name));
        if (!slot) loadError = QStringLiteral("语音引擎缺少函数 ") + QString::fromLatin1(name);
        return slot != nullptr;
    }

    // Loads the library once; false with loadError when it is absent or another version.
    bool load() {
        // Only success is remembered; after a failure the next probe or build tries again.
        if (loaded) return true;
        library.setFileName(QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("speech-engine/libsherpa-onnx-c-api.so")));
        if (!library.load()) {
            loadError = QStringLiteral("语音引擎库无法加载：") + library.errorString();
            return false;
        }
        // The version is checked before the other functions are looked up, so another release is
        // reported as a wrong version and not as a missing function.
        if (!resolve(version, "SherpaOnnxGetVersionStr")) return false;
        const QString found = QString::fromUtf8(version());
        if (found != QLatin1String(kExpectedVersion)) {
            loadError = QStringLiteral("语音引擎版本不符：") + found;
            return false;
        }
        // The chain stops at the first missing function, so loadError names that one.
        loaded = resolve(createRecognizer, "SherpaOnnxCreateOfflineRecognizer") &&
                 resolve(destroyRecognizer, "SherpaOnnxDestroyOfflineRecognizer") &&
                 resolve(readWave, "SherpaOnnxReadWave") && resolve(freeWave, "SherpaOnnxFreeWave") &&
                 resolve(createStream, "SherpaOnnxCreateOfflineStream") &&
                 resolve(acceptWaveform, "SherpaOnnxAcceptWaveformOffline") &&
                 resolve(decode, "SherpaOnnxDecodeOfflineStream") &&
                 resolve(resultJson, "SherpaOnnxGetOfflineStreamResultAsJson") &&
                 resolve(destroyResultJson, "SherpaOnnxDestroyOfflineStreamResultJson") &&
                 resolve(destroyStream, "SherpaOnnxDestroyOfflineStream");
        return loaded;
    }

    Json build(const QString& modelDir) {
        if (!load()) return Json{{"error", json::toStd(loadError)}};
        // The old recognizer goes first, so two models are not held in memory together. If the new
        // build fails none is left, and transcribe() answers with an error until a later build
        // succeeds.
        if (recognizer) {
            destroyRecognizer(recognizer);
            recognizer = nullptr;
        }
        // The config holds bare pointers into these two arrays, so they must be named variables
        // that live past createRecognizer(); temporaries would leave the pointers dangling.
        const QByteArray model = QDir(modelDir).filePath(QStringLiteral("model.onnx")).toUtf8();
        const QByteArray tokens = QDir(modelDir).filePath(QStringLiteral("tokens.txt")).toUtf8();
        // The braces set every field to zero or null, so those not assigned below have a defined
        // value.
        SherpaOnnxOfflineRecognizerConfig config{};
        config.feat_config.sample_rate = 16000;
        config.feat_config.feature_dim = 80;
        config.model_config.sense_voice.model = model.constData();
        config.model_config.sense_voice.language = "zh";
        config.model_config.sense_voice.use_itn = 1;
        config.model_config.tokens = tokens.constData();
        config.model_config.num_threads = 2;
        config.model_config.debug = 0;
        config.model_config.provider = "cpu";
        config.model_config.model_type = "sensevoice";
        config.model_config.modeling_unit = "";
        config.model_config.bpe_vocab = "";
        config.model_config.telespeech_ctc = "";
        config.lm_config.model = "";
        config.lm_config.scale = 1.0f;
        config.decoding_method = "greedy_search";
        config.max_active_paths = 4;
        config.hotwords_file = "";
        config.hotwords_score = 1.5f;
        config.rule_fsts = "";
        config.rule_fars = "";
        config.blank_penalty = 0.0f;
        recognizer = createRecognizer(&config);
        if (!recognizer) return Json{{"error", "识别器创建失败（模型文件无法使用）"}};
        return Json{{"ok", true}};
    }

    Json transcribe(const QString& wav) {
        if (!recognizer) return Json{{"error", "识别器尚未创建"}};
        // The encoded name is a temporary that lives until this statement ends, long enough for
        // the call.
        const SherpaOnnxWave* wave = readWave(QFile::encodeName(wav).constData());
        if (!wave) return Json{{"error", "音频文件无法读取"}};
        const SherpaOnnxOfflineStream* stream = createStream(recognizer);
        if (!stream) {
            // The wave is the library's memory, so every exit after reading it must hand it back
            // through freeWave().
            freeWave(wave);
            return Json{{"error", "识别流创建失败"}};
        }
        // The rate comes from the file itself, not from the 16000 of the config.
        acceptWaveform(stream, wave->sample_rate, wave->samples, wave->num_samples);
        decode(recognizer, stream);
        const char* result = resultJson(stream);
        // QByteArray copies the text, so the parsed value does not depend on the library's string,
        // which is freed next. A null result becomes nullopt and ends in the error answer below.
        const std::optional<Json> parsed = result ? json::parse(QByteArray(result)) : std::nullopt;
        if (result) destroyResultJson(result);
        // Released on the common path before the result is judged, so an unreadable answer leaks
        // nothing.
        destroyStream(stream);
        freeWave(wave);
        if (!parsed || !parsed->is_object()) return Json{{"error", "识别结果无法读取"}};
        return Json{{"text", json::toStd(json::text(*parsed, "text"))}};
    }
};

}  // namespace

// Requests are handled strictly one after another, and the engine is kept between them, so a build
// serves the transcribe requests that follow it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Engine engine;
    std::string line;
    // The loop ends when standard input closes, so the parent can end the helper by closing its
    // side of the pipe.
    while (std::getline(std::cin, line)) {
        const std::optional<Json> request = json::parse(QByteArray::fromStdString(line));
        Json answer;
        // A line that is not JSON gives an empty op and falls through to the last branch. It still
        // gets its one answer, and request is dereferenced only where an op matched, which means
        // it holds a value.
        const QString op = request ? json::text(*request, "op") : QString();
        if (op == QLatin1String("probe")) {
            answer = engine.load() ? Json{{"ok", true}} : Json{{"error", json::toStd(engine.loadError)}};
        } else if (op == QLatin1String("build")) {
            answer = engine.build(json::text(*request, "model_dir"));
        } else if (op == QLatin1String("transcribe")) {
            answer = engine.transcribe(json::text(*request, "wav"));
        } else {
            answer = Json{{"error", "未知请求"}};
        }
        // The newline tells the reader where the answer ends.
        const QByteArray out = json::dumpBytes(answer) + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        // Output to a pipe is buffered in full blocks; without the flush the parent would wait for
        // an answer still held here.
        std::fflush(stdout);
    }
    return 0;
}

/*
 * Turns a recording into text in a fixed order: check the audio file, make sure a recognizer
 * exists, decode, then note the outcome. getRecognizer has its own order, library probe, model
 * files, build, and stops at the first step that fails. The failing step leaves its reason in
 * lastFailure_, which callers read once the task has ended.
 */
#include "core/recognition/speech_to_text_service.h"

#include "base/logger.h"
#include "base/test_reset.h"
#include "core/recognition/model_downloader.h"
#include "core/recognition/speech_engine.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

SpeechToTextService& SpeechToTextService::instance() {
    static SpeechToTextService service;
    return service;
}

QCoro::Task<QString> SpeechToTextService::modelDirPath() {
    co_return speechModelDirPath();
}

QCoro::Task<bool> SpeechToTextService::getRecognizer() {
    SpeechEngine& engine = SpeechEngine::instance();
    // The engine is asked on each call instead of a flag kept here, so a recognizer that is gone
    // gets built again.
    if (engine.hasRecognizer()) co_return true;
    // A failed build does not block later tries: the mark is cleared and the whole sequence runs
    // again.
    initFailed_ = false;
    // The library comes first, so an engine that cannot run is never taken for a broken model.
    const SpeechEngine::Probe probe = co_await engine.probe();
    if (!probe.available) {
        Logger::logError(u"❌ 语音识别引擎不可用: "_s + probe.error);
        lastFailure_ = TranscribeFailure::engineUnavailable;
        co_return false;
    }
    bindingsInitialized_ = true;
    const QString dir = co_await modelDirPath();
    if (!QFileInfo(QDir(dir).filePath(u"model.onnx"_s)).isFile() ||
        !QFileInfo(QDir(dir).filePath(u"tokens.txt"_s)).isFile()) {
        Logger::logWarn(u"⚠️ sherpa 模型未就绪，跳过初始化"_s);
        lastFailure_ = TranscribeFailure::modelMissing;
        co_return false;
    }
    const SpeechEngine::Build build = co_await engine.build(dir);
    if (!build.built) {
        initFailed_ = true;
        Logger::logError(u"❌ sherpa 识别器初始化失败: "_s + build.error);
        lastFailure_ = TranscribeFailure::modelInitFailed;
        co_return false;
    }
    Logger::logInfo(u"🎙️ sherpa 识别器初始化成功"_s);
    co_return true;
}

QCoro::Task<std::optional<QString>> SpeechToTextService::transcribeFile(QString wavPath) {
    if (wavPath.isEmpty() || !QFileInfo(wavPath).isFile()) {
        lastFailure_ = TranscribeFailure::audioMissing;
        Logger::logWarn(u"⚠️ 音频文件不存在: "_s + wavPath);
        co_return std::nullopt;
    }
    // On a false answer getRecognizer has already set lastFailure_.
    if (!co_await getRecognizer()) co_return std::nullopt;
    const SpeechEngine::Transcript transcript = co_await SpeechEngine::instance().transcribe(wavPath);
    if (!transcript.text) {
        lastFailure_ = TranscribeFailure::decodeFailed;
        Logger::logError(u"❌ 语音识别失败: "_s + transcript.error);
        co_return std::nullopt;
    }
    Logger::logDebug(u"🎙️ 语音识别结果: \""_s + *transcript.text + u"\""_s);
    // Replaces the reason of an earlier run. A text of two spaces counts as emptyResult but is
    // still returned as it is; a text with content clears the failure.
    lastFailure_ =
        transcript.text->trimmed().isEmpty() ? std::optional(TranscribeFailure::emptyResult) : std::nullopt;
    co_return transcript.text;
}

void SpeechToTextService::resetRecognizer() {
    SpeechEngine::instance().release();
    // bindingsInitialized_ stays as it is, since it tells of the library probe and not of the
    // recognizer.
    initFailed_ = false;
    lastFailure_.reset();
}

void SpeechToTextService::resetForTesting() {
    SpeechToTextService& service = instance();
    service.bindingsInitialized_ = false;
    service.initFailed_ = false;
    service.lastFailure_.reset();
}

MOSS_TEST_RESET(SpeechToTextService::resetForTesting)

/*
 * Checks the sharing of AI chat messages in two groups. The first calls plain functions with fixed
 * input and compares exact results, from the bytes of a labelled PNG to the height of a card. The
 * second runs the silent shares to their end with a fake clipboard and a scripted handler on the
 * clipboard channel, then compares result, clipboard and log. That second fixture is rebuilt
 * before each data row, because a handler or a copied text left by one row would change the next.
 */
#include "base/seam.h"
#include "core/ai/content/ai_chat_share.h"
#include "core/ai/content/ai_content_label.h"
#include "core/ai/content/ai_rich_content_wire.h"
#include "core/ai/content/share_out.h"
#include "platform/platform_channel.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/metatypes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"
#include "ui/kit/share_image_capture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

AiChatMessage aiShareMessage(const QString& content, const QString& role,
                             AiChatMessage::Options options = {}) {
    if (!options.time) options.time = QDateTime(QDate(2026, 12, 13), QTime(21, 5, 3));
    return AiChatMessage(content, role, std::move(options));
}

AiContentBlocks aiShareBlocksOf(const char* json) {
    return parseAiContentBlocks(*json::parse(QByteArray(json)));
}

// Qt encodes the picture, so the bytes open with the 8-byte signature and the 25-byte IHDR chunk
// (12 bytes of framing, 13 of data). The offsets in the tests below count on those 33 bytes.
QByteArray smallPng() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Reads four bytes, highest first, as PNG stores its numbers: 00 00 00 0D gives 13. The cast to
// uchar keeps a byte above 0x7F from being sign-extended into the higher bits. The caller sees to
// it that four bytes follow from `at` on.
quint32 readUint32(const QByteArray& bytes, qsizetype at) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// Compared as a whole, so the order of the keys and the empty reserved values count too. The one
// id passed in stands twice, as ProduceID and as PropagateID.
const char* const kExpectedLabel =
    R"({"AIGC":{"Label":"1","ContentProducer":"青禾簿","ProduceID":"moss_tally_ai_share_1765790000000",)"
    R"("ReservedCode1":"","ContentPropagator":"青禾簿","PropagateID":"moss_tally_ai_share_1765790000000",)"
    R"("ReservedCode2":""}})";

}  // namespace

// The rows of TestAiShareRules::cardHeights (kept out of the class for moc's parser).
void addCardHeightRows();

// What sharing computes without a screen: the AIGC label, the card's height estimate, the choice
// of the entries under the budget, the share texts and the pixel ratio.
class TestAiShareRules : public QObject {
    Q_OBJECT

private slots:
    void theLabelText() {
        QCOMPARE(buildAigcMetadataJson(u"moss_tally_ai_share_1765790000000"_s),
                 QString::fromUtf8(kExpectedLabel));
    }

    void theCrcIsThePngCrc() {
        // The check value of CRC-32 and a chunk of a real PNG (IEND).
        QCOMPARE(aigc_label_detail::crc32("123456789"), 0xCBF43926U);
        // IEND carries no data, so the CRC that ends it covers just the four letters of its type.
        QCOMPARE(aigc_label_detail::crc32("IEND"), 0xAE426082U);
        QCOMPARE(aigc_label_detail::uint32(0x01020304U), QByteArray("\x01\x02\x03\x04", 4));
    }

    void notAPngIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray png = smallPng();
        QTest::newRow("empty") << QByteArray();
        // One byte short of signature and IHDR, 8 + 25 = 33.
        QTest::newRow("32 bytes of a PNG") << png.left(32);
        QTest::newRow("not a PNG") << QByteArray(64, 'x');
        QByteArray noIhdr = png;
        // The chunk type stands at 12, after the 8-byte signature and the 4-byte length.
        noIhdr.replace(12, 4, "IDAT");
        QTest::newRow("first chunk not IHDR") << noIhdr;
        QByteArray cut = png.left(40);
        // Byte 8 is the highest of the length field: 13 becomes 0x7F00000D, more than two billion,
        // in an array of 40 bytes.
        cut[8] = char(0x7F);  // IHDR claims more than there is
        QTest::newRow("IHDR cut short") << cut;
    }
    void notAPngIsLeftAlone() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(embedAigcMetadataIntoPng(bytes, u"标签"_s), bytes);
    }

    // Walks the inserted chunk field by field: length at 33, type at 37, data from 41, CRC right
    // after the data. Behind it the old bytes go on unchanged.
    void theLabelStandsAfterIhdr() {
        const QByteArray png = smallPng();
        const QString label = buildAigcMetadataJson(u"id-1"_s);
        const QByteArray labelled = embedAigcMetadataIntoPng(png, label);
        // 21 is the chunk's framing of 12 bytes (length, type, CRC) and the 9 bytes before the
        // text. The text counts in UTF-8 bytes, not in QString units, as a Chinese character takes
        // three bytes.
        QCOMPARE(labelled.size(), png.size() + 21 + label.toUtf8().size());
        QCOMPARE(labelled.left(33), png.left(33));
        QCOMPARE(labelled.mid(37, 4), QByteArray("iTXt"));
        const quint32 length = readUint32(labelled, 33);
        QCOMPARE(qsizetype(length), 9 + label.toUtf8().size());
        // The keyword with its ending zero, the compression flag and method, then the ends of an
        // empty language tag and an empty translated keyword. Without the explicit 9 the array
        // would stop at the first zero.
        QCOMPARE(labelled.mid(41, 9), QByteArray("AIGC\0\0\0\0\0", 9));
        // The CRC covers type and data but not the length field, so it starts at 37 and spans 4 +
        // length bytes.
        QCOMPARE(readUint32(labelled, 41 + length), aigc_label_detail::crc32(labelled.mid(37, 4 + length)));
        QCOMPARE(labelled.mid(33 + 12 + length), png.mid(33));

        // The checks above compare bytes; here Qt's own PNG reader has to find the picture intact
        // and hand back the label under its keyword.
        QBuffer buffer;
        buffer.setData(labelled);
        QImageReader reader(&buffer, "png");
        const QImage decoded = reader.read();
        QCOMPARE(decoded.size(), QSize(6, 4));
        QCOMPARE(decoded.text(u"AIGC"_s), label);
    }

    // With one font size of width per character, 19 × 15 = 285 and 22 × 13 = 286 fit on a line,
    // while 20 × 15 = 300 and 23 × 13 = 299 do not. The usable width is thus at least 286 and
    // below 299, held from both sides at both sizes.
    void textLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << QString() << 15.0 << 1;
        QTest::newRow("an empty line between two") << u"a\n\nb"_s << 15.0 << 3;
        QTest::newRow("19 at 15") << QString(19, u'字') << 15.0 << 1;
        QTest::newRow("20 at 15") << QString(20, u'字') << 15.0 << 2;
        QTest::newRow("22 at 13") << QString(22, u'字') << 13.0 << 1;
        QTest::newRow("23 at 13") << QString(23, u'字') << 13.0 << 2;
        // An emoji is two UTF-16 units, so this text has a length of 38. Counted by units it would
        // need a second line.
        QTest::newRow("emoji pairs count once") << QString(u"😀"_s).repeated(19) << 15.0 << 1;
        QTest::newRow("a trailing line break") << u"ab\n"_s << 15.0 << 2;
    }
    void textLines() {
        QFETCH(QString, text);
        QFETCH(double, size);
        QFETCH(int, lines);
        QCOMPARE(estimateShareTextLines(text, size), lines);
    }

    void cardHeights_data() { addCardHeightRows(); }
    void cardHeights() {
        QFETCH(QList<AiChatShareEntry>, entries);
        QFETCH(int, height);
        QCOMPARE(estimateAiChatShareCardHeight(entries), height);
    }

    // The limit shows in the rows: 172 + 2 × 1714 = 3600 fits and 3601 does not. Indexes come back
    // ascending, whichever end the walk starts from.
    void picking_data() {
        QTest::addColumn<QList<int>>("costs");
        QTest::addColumn<bool>("keepLatest");
        QTest::addColumn<QList<int>>("taken");
        QTest::newRow("all fit") << QList{100, 100, 100} << true << QList{0, 1, 2};
        // 172 + 3 × 1000 = 3172; a fourth would make 4172.
        QTest::newRow("newest kept") << QList{1000, 1000, 1000, 1000, 1000} << true << QList{2, 3, 4};
        QTest::newRow("first kept") << QList{1000, 1000, 1000, 1000, 1000} << false << QList{0, 1, 2};
        QTest::newRow("exactly the limit fits") << QList{1714, 1714} << false << QList{0, 1};
        QTest::newRow("one over the limit") << QList{1714, 1715} << false << QList{0};
        // 172 + 9000 is far over 3600, yet the message is taken: the limit does not apply to the
        // first entry of the walk.
        QTest::newRow("an oversized single message") << QList{9000} << false << QList{0};
        // 172 + 3000 = 3172, and 900 more would make 4072. The 10 would still fit, but taking it
        // would leave a gap in the conversation.
        QTest::newRow("the walk ends at the first misfit") << QList{3000, 900, 10} << false << QList{0};
        QTest::newRow("none") << QList<int>{} << true << QList<int>{};
    }
    void picking() {
        QFETCH(QList<int>, costs);
        QFETCH(bool, keepLatest);
        QFETCH(QList<int>, taken);
        const ShareEntryPick pick = pickShareEntries(costs, keepLatest);
        QCOMPARE(pick.taken, taken);
        QCOMPARE(pick.omitted, int(costs.size() - taken.size()));
    }

    // The number is that of the messages in the picture, not of those left out. The flag chooses
    // between the wording for the newest and for the first ones.
    void theOmittedNotes() {
        QCOMPARE(shareOmittedNote(12, true), u"对话较长，图片仅展示最近 12 条消息，完整内容请使用文字分享"_s);
        QCOMPARE(shareOmittedNote(3, false), u"对话较长，图片仅展示前 3 条消息，完整内容请使用文字分享"_s);
    }

    void shareTexts() {
        // One message for each source of the body: a transcript goes before the content, blank
        // content gives way to the flattened blocks, plain text stands as it is. Assistant and
        // system are both headed as AI.
        const QList<AiChatMessage> messages{
            aiShareMessage(u"原文"_s, u"user"_s, {.audioPath = u"/v.wav"_s, .transcript = u"午饭三十五"_s}),
            aiShareMessage(u"  "_s, u"assistant"_s,
                           {.blocks = aiShareBlocksOf(R"([{"type":"text","text":"已记账"}])")}),
            aiShareMessage(u"系统提示"_s, u"system"_s),
        };
        const QString body = u"🧑 我:\n午饭三十五\n\n🤖 AI:\n"_s +
                             flattenAiContentBlocks(messages.at(1).blocks) +
                             u"\n\n🤖 AI:\n系统提示\n\n---\n由「青禾簿」AI 助手生成\n"_s;
        QCOMPARE(aiConversationShareText(messages), u"📋 AI 对话分享\n---\n"_s + body);
        QCOMPARE(aiSelectedShareText(messages), u"📋 AI 对话分享（3条）\n---\n"_s + body);
        // A single message has no heading and, unlike the two list forms, no line break after its
        // last line.
        QCOMPARE(aiSingleMessageShareText(messages.at(0)),
                 u"🧑 我:\n午饭三十五\n\n---\n由「青禾簿」AI 助手生成"_s);
        QCOMPARE(aiSingleMessageShareText(messages.at(2)),
                 u"🤖 AI:\n系统提示\n\n---\n由「青禾簿」AI 助手生成"_s);
        // A voice message without a transcript is shared as its content.
        QCOMPARE(aiShareBody(aiShareMessage(u"语音"_s, u"user"_s, {.audioPath = u"/v.wav"_s})), u"语音"_s);
    }

    // A taller card gets a lower ratio, and each limit belongs to the shorter side: 4200 still
    // gets 1.5, 4201 drops to 1.0.
    void pixelRatios_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("ratio");
        QTest::newRow("4201") << 4201 << 1.0;
        QTest::newRow("4200") << 4200 << 1.5;
        QTest::newRow("2401") << 2401 << 1.5;
        QTest::newRow("2400") << 2400 << 2.0;
        QTest::newRow("1201") << 1201 << 2.0;
        QTest::newRow("1200") << 1200 << 2.5;
        QTest::newRow("100") << 100 << 2.5;
    }
    void pixelRatios() {
        QFETCH(int, height);
        QFETCH(double, ratio);
        QCOMPARE(shareImagePixelRatio(height), ratio);
    }
};

// The silent shares and their toasts against a scripted host on the clipboard channel.
class TestShareOutSilently : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::unique_ptr<LogCapture> log_;
    FakeClipboard clipboard_;
    // Puts clipboard_ in the place of the application's clipboard while it is set. Tests change
    // and read clipboard_ itself afterwards, so that object has to outlive the override.
    std::optional<ScopedOverride<Clipboard>> useClipboard_;
    QStringList hostCalls_;

    // The host answers every call with `answer`, or throws `error` when it is set.
    void host(const QVariant& answer, std::optional<PlatformChannelError> error = std::nullopt) {
        // The handler keeps its own copies of `answer` and `error` but points back to this object,
        // so cleanup() resets the channel.
        PlatformChannel::named(PlatformChannel::kClipboardImage)
            .setHostHandler(
                [this, answer, error](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                    hostCalls_ << method;
                    if (error) throw *error;
                    co_return answer;
                });
    }

private slots:
    // The fake gets its new value before the override is set. The channel reset drops the handler
    // of the row before, which noHostAtAll depends on.
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        log_ = std::make_unique<LogCapture>();
        clipboard_ = FakeClipboard();
        useClipboard_.emplace(clipboard_);
        hostCalls_.clear();
        PlatformChannel::resetForTesting();
    }
    void cleanup() {
        PlatformChannel::resetForTesting();
        useClipboard_.reset();
        log_.reset();
        environment_.reset();
    }

    // A dot that opens the whole string does not count, so `.png` is no image while `/tmp/.png` is
    // one. In `/tmp/a.png/readme` the last dot is followed by `png/readme`, which is no extension.
    void imagePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("image");
        QTest::newRow("jpg upper case") << u"/tmp/a.JPG"_s << true;
        QTest::newRow("tiff") << u"b.tiff"_s << true;
        QTest::newRow("pdf") << u"/tmp/c.pdf"_s << false;
        QTest::newRow("no dot") << u"/tmp/png"_s << false;
        QTest::newRow("dot last") << u"/tmp/a."_s << false;
        QTest::newRow("only dot first") << u".png"_s << false;
        QTest::newRow(".png in a folder") << u"/tmp/.png"_s << true;
        QTest::newRow("dot in a folder") << u"/tmp/a.png/readme"_s << false;
    }
    void imagePaths() {
        QFETCH(QString, path);
        QFETCH(bool, image);
        QCOMPARE(share_out_detail::isImagePath(path), image);
    }

    void theNineTexts() {
        const ShareOutUiConfig& config = shareOutUiConfig();
        QCOMPARE(config.textOptionTitle, u"复制为文字"_s);
        QCOMPARE(config.textOptionSubtitle, u"复制到剪贴板，可直接粘贴发送"_s);
        QCOMPARE(config.imageOptionTitle, u"复制为图片"_s);
        QCOMPARE(config.imageOptionSubtitle, u"生成图片并复制到剪贴板"_s);
        QCOMPARE(config.toastOf({ShareOutKind::files, ShareOutStatus::shared}), std::nullopt);
        QCOMPARE(*config.toastOf({ShareOutKind::text, ShareOutStatus::copiedTextFallback}),
                 u"图片复制失败，已改为复制文字内容"_s);
    }

    // A plain true counts as copied. False or an empty value falls back to the text without an
    // error line, while a thrown error falls back and leaves one.
    void imageShares_data() {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("error");  // -1 none, else a PlatformErrorKind
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");  // "" for no error line
        using S = ShareOutStatus;
        QTest::newRow("true") << QVariant(true) << -1 << QString() << int(S::copied) << QString();
        QTest::newRow("false") << QVariant(false) << -1 << QString() << int(S::copiedTextFallback)
                               << QString();
        QTest::newRow("no value") << QVariant() << -1 << QString() << int(S::copiedTextFallback) << QString();
        QTest::newRow("not implemented")
            << QVariant() << int(PlatformErrorKind::notImplemented) << QString() << int(S::copiedTextFallback)
            << u"图片剪贴板通道未注册（仅 Windows 桌面端实现）"_s;
        // The log line ends in the error's message; in the next row that is empty and the code
        // `busy` takes its place.
        QTest::newRow("platform error with message")
            << QVariant() << int(PlatformErrorKind::platform) << u"剪贴板被占用"_s
            << int(S::copiedTextFallback) << u"图片复制到剪贴板失败：剪贴板被占用"_s;
        QTest::newRow("platform error, code only")
            << QVariant() << int(PlatformErrorKind::platform) << QString() << int(S::copiedTextFallback)
            << u"图片复制到剪贴板失败：busy"_s;
    }
    void imageShares() {
        QFETCH(QVariant, answer);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QString, logged);
        if (error >= 0)
            host(answer, PlatformChannelError(PlatformErrorKind(error), u"busy"_s, message));
        else
            host(answer);
        const ShareOutResult result = awaitTask(shareOutImageSilently(u"/tmp/a.png"_s, u"文字"_s));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(result, (ShareOutResult{ShareOutKind::image, ShareOutStatus(status)}));
        QCOMPARE(hostCalls_, QStringList{u"copyImage"_s});
        // A copied picture must leave the text alone, as writing text would replace the picture on
        // a real clipboard.
        if (ShareOutStatus(status) == ShareOutStatus::copied) {
            QVERIFY(clipboard_.texts.isEmpty());
            QVERIFY(log_->linesContaining(u"降级为复制文字"_s).isEmpty());
        } else {
            QCOMPARE(clipboard_.texts, QStringList{u"文字"_s});
            QCOMPARE(log_->linesContaining(u"桌面端图片复制到剪贴板失败，降级为复制文字"_s).size(), 1);
        }
        if (!logged.isEmpty()) QCOMPARE(log_->linesContaining(logged).size(), 1);
    }

    void noHostAtAll() {
        // No handler on the channel: the picture falls back, the file list falls back to its paths.
        QCOMPARE(awaitTask(shareOutImageSilently(u"/tmp/a.png"_s, QString())),
                 (ShareOutResult{ShareOutKind::image, ShareOutStatus::failed}));
        // With an empty text there is nothing to fall back to: the result is failed and not even
        // an empty string is written.
        QVERIFY(clipboard_.texts.isEmpty());
        QCOMPARE(log_->linesContaining(u"图片剪贴板通道未注册（仅 Windows 桌面端实现）"_s).size(), 1);
        QCOMPARE(awaitTask(shareOutFilesSilently({u"/tmp/a.pdf"_s, u"/tmp/b.pdf"_s}, {}, {})),
                 (ShareOutResult{ShareOutKind::files, ShareOutStatus::copiedTextFallback}));
        QCOMPARE(clipboard_.texts, QStringList{u"/tmp/a.pdf\n/tmp/b.pdf"_s});
        QCOMPARE(log_->linesContaining(u"文件剪贴板通道未注册（仅 Windows 桌面端实现）"_s).size(), 1);
        QCOMPARE(log_->linesContaining(u"桌面端文件复制到剪贴板失败，降级为复制路径文字"_s).size(), 1);
    }

    void textShares() {
        QCOMPARE(awaitTask(shareOutTextSilently(QString())),
                 (ShareOutResult{ShareOutKind::text, ShareOutStatus::copied}));
        // An empty text that is shared as such is copied and counts as a success, unlike the empty
        // fallback of a picture.
        QCOMPARE(clipboard_.texts, QStringList{QString()});
        clipboard_.acceptsText = false;
        QCOMPARE(awaitTask(shareOutTextSilently(u"x"_s)),
                 (ShareOutResult{ShareOutKind::text, ShareOutStatus::failed}));
        QCOMPARE(log_->linesContaining(u"文字复制到剪贴板失败"_s).size(), 1);
    }

    void theToastOnlyWhileShown() {
        QStringList toasts;
        bool shown = true;
        const ShareOutContext context{[&shown] { return shown; },
                                      [&toasts](const QString& t) { toasts << t; }};
        showShareOutToast(context, {ShareOutKind::image, ShareOutStatus::copied});
        showShareOutToast(context, {ShareOutKind::image, ShareOutStatus::shared});
        // Of the three calls the first gives the one toast, the second has none for its status,
        // and the third is dropped because the context no longer counts as shown.
        shown = false;
        showShareOutToast(context, {ShareOutKind::text, ShareOutStatus::copied});
        QCOMPARE(toasts, QStringList{u"图片已复制到剪贴板"_s});
    }
};

MOSS_TEST(TestAiShareRules, unit)
MOSS_GUI_TEST(TestShareOutSilently, unit)
#include "test_ai_share.moc"

void addCardHeightRows() {
    // A height is a sum: 132 for the card, 58 for its one entry, then the body. Text adds 21 a
    // line and 26 once, so blank content ends at 132 + 58 = 190.
    QTest::addColumn<QList<AiChatShareEntry>>("entries");
    QTest::addColumn<int>("height");
    const auto entry = [](const QString& content, AiChatMessage::Options options = {}) {
        return AiChatShareEntry::of(aiShareMessage(content, u"assistant"_s, std::move(options)));
    };
    QTest::newRow("none") << QList<AiChatShareEntry>{} << 132;
    // 132 + 58 + 46 = 236: the recording adds 46 and the content nothing.
    QTest::newRow("voice without transcript")
        << QList{entry(u"ignored"_s, {.audioPath = u"/v.wav"_s, .audioDuration = 7})} << 236;
    // 23 characters are the first count that needs two lines at size 13. They give 2 × 19, and the
    // transcript adds 24 once, 298 in all.
    QTest::newRow("voice with transcript")
        << QList{entry({}, {.audioPath = u"/v.wav"_s, .transcript = QString(23, u'字')})}
        << 132 + 58 + 46 + 2 * 19 + 24;
    // One character too many for a line at size 15: 132 + 58 + 2 × 21 + 26 = 258.
    QTest::newRow("20 Chinese characters") << QList{entry(QString(20, u'字'))} << 258;
    QTest::newRow("a picture and a line")
        << QList{entry(u"看"_s, {.imagePath = u"/p.png"_s})} << 132 + 58 + 150 + 21 + 26;
    QTest::newRow("blank content") << QList{entry(u"  \n"_s)} << 190;
    // Blocks take the place of the content, so neither 21 nor 26 is in the sum. 12 comes in once,
    // and 194 is what table and chart come to together, 396 in all.
    QTest::newRow("a table with a title and a chart") << QList{entry(u"表"_s, {.blocks = aiShareBlocksOf(R"([
                   {"type":"table","title":"支出","columns":[{"title":"类别"},{"title":"金额"}],
                    "rows":[["餐饮","35"],["交通","12"],["购物","80"]]},
                   {"type":"chart","chart_type":"pie","title":"占比",
                    "slices":[{"name":"餐饮","value":5}]}])")})}
                                                      << 132 + 58 + 12 + 194;
    // The same 12, then 41 for the text block with its one line of 21, then two table rows of 38
    // (header and data) and 12, which makes 331.
    QTest::newRow("a text block with a background")
        << QList{entry(u"x"_s, {.blocks = aiShareBlocksOf(R"([{"type":"text","text":"提示",
                   "style":{"background":"#FFF3E0"}}, {"type":"table","columns":[{"title":"a"}],"rows":[["1"]]}])")})}
        << 132 + 58 + 12 + (21 + 8 + 12) + (2 * 38 + 12);
}

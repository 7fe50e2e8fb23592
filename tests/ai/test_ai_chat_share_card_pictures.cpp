#include "base/json_util.h"
#include "core/ai/content/ai_chat_share.h"
#include "core/ai/content/ai_rich_content.h"
#include "core/ai/content/ai_rich_content_wire.h"
#include "support/test_registry.h"
#include "ui/ai/ai_chat_share_card.h"
#include "ui/ai/ai_rich_content_view.h"
#include "ui/shell/main_app.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The picture a label of the card shows, as an image.
QImage shareCardPicturesOf(const AiChatShareCard& card, const QString& name) {
    const auto* label = card.findChild<QLabel*>(name);
    return label ? label->pixmap().toImage() : QImage();
}

AiChatShareCardContent shareCardPicturesContent(const QString& header, const QString& peer) {
    AiChatShareCardContent content;
    AiChatShareEntry entry;
    entry.role = QStringLiteral("service");
    entry.content = QStringLiteral("您好，请问有什么可以帮您？");
    content.entries = {entry};
    content.headerAsset = header;
    content.peerAvatarAsset = peer;
    content.title = QStringLiteral("人工客服");
    content.peerName = QStringLiteral("人工客服");
    return content;
}

}  // namespace

// A card of another conversation than the assistant's shows that conversation's pictures, never the
// assistant's marks.
class TestAiChatShareCardPictures : public QObject {
    Q_OBJECT

private slots:
    // The card is drawn with the application's style sheet, as the app draws it.
    void initTestCase() { MainApp::applyApplicationSettings(*qApp); }

    void theCustomerServiceCardShowsItsOwnPicture() {
        const QString picture = QStringLiteral("assets/support/customer_service.png");
        QVERIFY(!QImage(QStringLiteral(":/support/customer_service.png")).isNull());
        AiChatShareCard service(shareCardPicturesContent(picture, picture));
        // The assistant's card, and a card whose header picture is missing (the sparkle stands in).
        const AiChatShareCard assistant(
            shareCardPicturesContent(QStringLiteral("assets/nothing.png"), QString()));

        const QImage header = shareCardPicturesOf(service, QStringLiteral("shareCardPicture"));
        const QImage peer = shareCardPicturesOf(service, QStringLiteral("shareCardPeerAvatar"));
        QVERIFY(!header.isNull() && !peer.isNull());
        QVERIFY(header != shareCardPicturesOf(assistant, QStringLiteral("shareCardPicture")));
        QVERIFY(peer != shareCardPicturesOf(assistant, QStringLiteral("shareCardPeerAvatar")));
        service.grab().save(QDir(qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath()))
                                .filePath(u"cs_share_card.png"_s));
    }

    // A reply's table of dates, times and amounts in the card's narrow bubble: every figure whole,
    // so each row is one line high, as it is where the table has all the room it wants.
    void aTableKeepsItsFiguresWhole() {
        AiChatShareCardContent content = shareCardPicturesContent(QString(), QString());
        AiChatShareEntry entry;
        entry.role = QStringLiteral("assistant");
        entry.time = QDateTime(QDate(2026, 12, 13), QTime(23, 59));
        entry.blocks = parseAiContentBlocks(*json::parse(QByteArray(
            R"([{"type":"table","title":"本周流水","columns":[{"title":"日期"},{"title":"时间"},{"title":"金额","align":"right"},{"title":"余额","align":"right"}],
            "rows":[["2026-12-13","23:59","¥-12,345.67","¥99,999.99"],["2026-12-14","08:30","¥28.50","¥100,028.49"]]}])")));
        content.entries = {entry};
        AiChatShareCard card(content);
        card.adjustSize();
        const auto* view = card.findChild<AiRichContentView*>();
        QVERIFY(view);
        AiRichContentLayout roomy(entry.blocks, false);
        QVERIFY2(view->height() <= roomy.heightForWidth(2000),
                 qPrintable(u"%1 vs %2"_s.arg(view->height()).arg(roomy.heightForWidth(2000))));
        card.grab().save(QDir(qEnvironmentVariable("MOSS_SCREENSHOT_DIR", QDir::tempPath()))
                             .filePath(u"share_card_table.png"_s));
    }
};

MOSS_GUI_TEST(TestAiChatShareCardPictures, ui)
#include "test_ai_chat_share_card_pictures.moc"

#include "core/ai/ai_chat_share.h"
#include "support/test_registry.h"
#include "ui/ai/ai_chat_share_card.h"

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
};

MOSS_GUI_TEST(TestAiChatShareCardPictures, ui)
#include "test_ai_chat_share_card_pictures.moc"

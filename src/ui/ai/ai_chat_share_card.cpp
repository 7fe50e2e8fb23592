/*
 * Turns one content struct into a column of header, optional omission note, message entries and
 * footer, all built once in the constructor. An entry is a name line, an avatar beside a bubble,
 * and a time line, mirrored to the right for the user's own messages. The builders read content_,
 * so it has to be filled before the first of them runs. Pictures are prepared at three times their
 * logical size, with an icon standing in for one that can't be read. Wrapped text is measured and
 * fixed in size while building, and the card paints its own background.
 */
#include "ui/ai/ai_chat_share_card.h"

#include "base/clock.h"
#include "base/format_msg_time.h"
#include "ui/ai/ai_rich_content_view.h"
#include "ui/kit/material_icons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kAiChatShareCardAccent(0x00, 0x79, 0x6B);
const QColor kDarkGreen(0x00, 0x4D, 0x40);
constexpr int kAiChatShareCardAvatar = 30;
// Has to fit beside an avatar: of the 360 wide card, 328 remain inside the side margins, and
// avatar, gap and bubble take at most 30 + 8 + 250 = 288.
constexpr int kBubbleMax = 250;
constexpr int kAiChatShareCardSide = 16;

// Maps an asset name to its Qt resource path by cutting the seven characters of "assets/", so
// "assets/a.png" becomes ":/a.png". A path without that prefix comes back unchanged.
QString resourcePath(const QString& asset) {
    return asset.startsWith(u"assets/"_s) ? u":/"_s + asset.mid(7) : asset;
}

// Gives a null pixmap when the file is missing or can't be decoded; callers test isNull() to
// choose their fallback. Auto-transform applies the orientation stored in the picture, without
// which some photos would appear turned.
QPixmap readPicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return QPixmap::fromImage(reader.read());
}

// Draws in logical units on a pixmap with three times the pixels: size 34 gives 102 x 102 pixels
// that still lay out as 34. A radius of half the size makes a disc.
QPixmap rounded(const QPixmap& source, int size, double radius) {
    QPixmap out(size * 3, size * 3);
    out.setDevicePixelRatio(3);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    p.drawPixmap(QRect(0, 0, size, size),
                 source.scaled(size * 3, size * 3, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return out;
}

// A disc (or rounded square) in `fill` with a white icon, for a picture that cannot be read.
QPixmap iconTile(int size, const QColor& fill, const QString& icon, double radius) {
    QPixmap out(size * 3, size * 3);
    out.setDevicePixelRatio(3);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
    // A fifth of the size stays free on each side: a tile of 30 has an inset of 6 and an icon of
    // 18.
    const double inset = size * 0.2;
    material_icons::paint(p, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), icon, Qt::white);
    return out;
}

// The label has no parent here; the layout that receives it hands it to the widget it belongs to.
// The size is in pixels, not points, so the text doesn't grow with the screen's DPI setting.
QLabel* aiChatShareCardText(const QString& value, int size, const QColor& colour,
                            int weight = QFont::Normal) {
    auto* label = new QLabel(value);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A wrapped label exactly as wide as its longest line needs, at most `maxWidth`.
QLabel* aiChatShareCardWrapped(const QString& value, int size, const QColor& colour, int maxWidth) {
    QLabel* label = aiChatShareCardText(value, size, colour);
    label->setWordWrap(true);
    const QFontMetrics metrics(label->font());
    // Measures the text line by line at its explicit breaks. With a maximum of 222, a longest line
    // of 100 gives a label of 102, while one of 400 gives 222 and wraps.
    int widest = 0;
    for (const QString& line : value.split(u'\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    label->setFixedWidth(std::min(widest + 2, maxWidth));
    // The width must be fixed before this, since the height is computed from it.
    label->setFixedHeight(label->heightForWidth(label->width()));
    return label;
}

}  // namespace

// Takes the content by value and builds every child from it at once, so the card shows the state
// at construction and has no way to refresh it. The children are added in reading order, top to
// bottom.
AiChatShareCard::AiChatShareCard(AiChatShareCardContent content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    setObjectName(u"aiChatShareCard"_s);
    setFixedWidth(kWidth);
    // Leaves the area outside the rounded corners drawn in paintEvent transparent instead of
    // filled with the window colour.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kAiChatShareCardSide, 18, kAiChatShareCardSide, 18);
    layout->setSpacing(14);
    layout->addWidget(buildHeader());
    if (content_.omittedCount > 0) layout->addWidget(buildOmittedNote());
    for (const AiChatShareEntry& entry : content_.entries) layout->addWidget(buildEntry(entry));
    layout->addWidget(buildFooter());
}

void AiChatShareCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient spans the current height, so a short card and a long one both run through all
    // three colours.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0xE8, 0xF5, 0xE9));
    gradient.setColorAt(0.5, QColor(0xC8, 0xE6, 0xC9));
    gradient.setColorAt(1, QColor(0xB2, 0xDF, 0xDB));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), 22, 22);
}

QWidget* AiChatShareCard::buildHeader() {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    auto* picture = new QLabel();
    const QPixmap asset = readPicture(resourcePath(content_.headerAsset));
    // The fallback tile has the same size and radius as the picture, so the header's layout is the
    // same either way.
    picture->setPixmap(asset.isNull() ? iconTile(34, kAiChatShareCardAccent, u"auto_awesome"_s, 8)
                                      : rounded(asset, 34, 8));
    picture->setFixedSize(34, 34);
    picture->setObjectName(u"shareCardPicture"_s);
    row->addWidget(picture, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(1);
    QLabel* title = aiChatShareCardText(content_.title, 18, QColor(0x1F, 0x2A, 0x22), QFont::Bold);
    title->setObjectName(u"shareCardTitle"_s);
    names->addWidget(title);
    names->addWidget(aiChatShareCardText(content_.subtitle, 11, QColor(0x5F, 0x6B, 0x64)));
    row->addLayout(names, 1);
    // Content without a valid render time is stamped with the app clock's current time.
    const QDateTime at = content_.renderedAt.isValid() ? content_.renderedAt : Clock::instance().now();
    row->addWidget(aiChatShareCardText(formatMsgTime(at), 10, QColor(0x5F, 0x6B, 0x64)), 0, Qt::AlignVCenter);
    column->addLayout(row);
    auto* line = new QFrame();
    line->setFixedHeight(1);
    line->setObjectName(u"shareCardRule"_s);
    column->addWidget(line);
    return box;
}

QWidget* AiChatShareCard::buildOmittedNote() {
    // The text is made from the number of entries shown and the keepLatest flag; omittedCount only
    // decides, in the constructor, whether the note appears.
    QLabel* note = aiChatShareCardText(shareOmittedNote(int(content_.entries.size()), content_.keepLatest),
                                       11, kAiChatShareCardAccent);
    note->setObjectName(u"shareOmittedNote"_s);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setContentsMargins(8, 6, 8, 6);
    return note;
}

// An unset or empty path leaves the pixmap null, which leads to the same person icon as an
// unreadable file. The path is used as given, without the asset mapping the peer's picture goes
// through.
QWidget* AiChatShareCard::buildUserAvatar() {
    auto* label = new QLabel();
    label->setFixedSize(kAiChatShareCardAvatar, kAiChatShareCardAvatar);
    QPixmap picture;
    if (content_.userAvatarPath && !content_.userAvatarPath->isEmpty())
        picture = readPicture(*content_.userAvatarPath);
    label->setPixmap(
        picture.isNull()
            ? iconTile(kAiChatShareCardAvatar, kDarkGreen, u"person"_s, kAiChatShareCardAvatar / 2.0)
            : rounded(picture, kAiChatShareCardAvatar, kAiChatShareCardAvatar / 2.0));
    return label;
}

// Has two fallbacks: an empty asset name selects the bundled avatar, and a picture that still
// can't be read becomes an icon tile.
QWidget* AiChatShareCard::buildPeerAvatar() {
    auto* label = new QLabel();
    label->setObjectName(u"shareCardPeerAvatar"_s);
    label->setFixedSize(kAiChatShareCardAvatar, kAiChatShareCardAvatar);
    const QPixmap picture = readPicture(
        content_.peerAvatarAsset.isEmpty() ? u":/ai_avatar.png"_s : resourcePath(content_.peerAvatarAsset));
    label->setPixmap(picture.isNull()
                         ? iconTile(kAiChatShareCardAvatar, kAiChatShareCardAccent, u"auto_awesome"_s,
                                    kAiChatShareCardAvatar / 2.0)
                         : rounded(picture, kAiChatShareCardAvatar, kAiChatShareCardAvatar / 2.0));
    return label;
}

// Any role other than "user" is laid out as the peer, on the left. Stretches push the content to
// its side: before it for the user, after it for the peer.
QWidget* AiChatShareCard::buildEntry(const AiChatShareEntry& entry) {
    const bool user = entry.role == u"user";
    auto* box = new QWidget();
    box->setObjectName(u"shareCardEntry"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Avatar width plus the gap of the bubble row, 30 + 8 = 38, so name and time line up with the
    // bubble's edge rather than the avatar's. Changing that row's spacing means changing the 8
    // here too.
    const int indent = kAiChatShareCardAvatar + 8;

    auto* nameRow = new QHBoxLayout();
    nameRow->setContentsMargins(user ? 0 : indent, 0, user ? indent : 0, 0);
    nameRow->setSpacing(6);
    if (user) nameRow->addStretch(1);
    nameRow->addWidget(aiChatShareCardText(user ? u"我"_s : content_.peerName, 12, QColor(0x5F, 0x6B, 0x64)));
    // The badge needs both conditions, so an entry with the user role doesn't get it even when
    // isAi is set.
    if (!user && entry.isAi) {
        QLabel* badge = aiChatShareCardText(u"AI 生成"_s, 10, kAiChatShareCardAccent);
        badge->setObjectName(u"shareCardAiBadge"_s);
        nameRow->addWidget(badge);
    }
    if (!user) nameRow->addStretch(1);
    column->addLayout(nameRow);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    if (user) {
        row->addStretch(1);
        row->addWidget(buildBubble(entry), 0, Qt::AlignTop);
        row->addWidget(buildUserAvatar(), 0, Qt::AlignTop);
    } else {
        row->addWidget(buildPeerAvatar(), 0, Qt::AlignTop);
        row->addWidget(buildBubble(entry), 0, Qt::AlignTop);
        row->addStretch(1);
    }
    column->addLayout(row);

    QLabel* time = aiChatShareCardText(formatMsgTime(entry.time), 11, QColor(0x90, 0x9A, 0x94));
    auto* timeRow = new QHBoxLayout();
    timeRow->setContentsMargins(user ? 0 : indent, 0, user ? indent : 0, 0);
    if (user) timeRow->addStretch(1);
    timeRow->addWidget(time);
    if (!user) timeRow->addStretch(1);
    column->addLayout(timeRow);
    return box;
}

// Stacks an optional picture over one kind of content, chosen in this order: voice, rich blocks,
// plain text. A voice entry therefore doesn't show its content text, and rich blocks replace the
// plain text.
QWidget* AiChatShareCard::buildBubble(const AiChatShareEntry& entry) {
    const bool user = entry.role == u"user";
    const QColor ink = user ? QColor(Qt::white) : QColor(0x33, 0x33, 0x33);
    auto* bubble = new QFrame();
    bubble->setObjectName(u"shareCardBubble"_s);
    bubble->setMaximumWidth(kBubbleMax);
    bubble->setProperty("shareCardSide", user ? u"user"_s : u"peer"_s);
    auto* column = new QVBoxLayout(bubble);
    column->setSpacing(8);
    const bool picture = entry.hasImage();
    // A picture reaches the bubble's edges, so the bubble drops its own margins and the parts
    // below the picture carry them instead.
    column->setContentsMargins(picture ? 0 : 14, picture ? 0 : 10, picture ? 0 : 14, picture ? 0 : 10);
    // The width left for content after 14 on each side: 250 - 28 = 222. It holds in both margin
    // arrangements.
    int inner = kBubbleMax - 28;
    if (picture) {
        auto* label = new QLabel();
        const QPixmap source = readPicture(*entry.imagePath);
        if (source.isNull()) {
            label->setFixedSize(kBubbleMax, 120);
            label->setAlignment(Qt::AlignCenter);
            label->setPixmap(
                material_icons::icon(u"broken_image"_s, QColor(0x9E, 0x9E, 0x9E)).pixmap(36, 36));
            label->setObjectName(u"shareCardBrokenPicture"_s);
        } else {
            const int width = kBubbleMax;
            // Scales the height to the bubble width within 1 to 320: 1000 x 500 gives 125, 1000 x
            // 3000 would give 750 and is capped at 320, and 4000 x 10 rounds down to 0 and is
            // raised to 1. A zero height would make an empty pixmap.
            const int height =
                std::max(1, std::min(320, source.height() * width / std::max(1, source.width())));
            QPixmap shown(width * 3, height * 3);
            shown.setDevicePixelRatio(3);
            shown.fill(Qt::transparent);
            QPainter p(&shown);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath clip;
            // The clip is 16 taller than the picture, so its lower round corners fall outside and
            // only the top corners are rounded.
            clip.addRoundedRect(QRectF(0, 0, width, height + 16), 16, 16);
            p.setClipPath(clip);
            p.drawPixmap(QRect(0, 0, width, height),
                         source.scaled(width * 3, height * 3, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation));
            // Painting has to end before the pixmap is handed to the label, because a pixmap
            // shouldn't be copied while a painter is active on it.
            p.end();
            label->setPixmap(shown);
            label->setFixedSize(width, height);
        }
        column->addWidget(label);
    }
    auto* parts = new QVBoxLayout();
    parts->setSpacing(8);
    parts->setContentsMargins(picture ? 14 : 0, 0, picture ? 14 : 0, picture ? 10 : 0);
    if (entry.isVoice()) {
        auto* voice = new QHBoxLayout();
        voice->setSpacing(6);
        auto* play = new QLabel();
        play->setPixmap(material_icons::icon(u"play_circle"_s, ink).pixmap(20, 20));
        voice->addWidget(play);
        auto* bar = new QFrame();
        bar->setFixedSize(48, 3);
        bar->setObjectName(u"shareCardVoiceBar"_s);
        voice->addWidget(bar, 0, Qt::AlignVCenter);
        voice->addWidget(aiChatShareCardText(QString::number(entry.audioDuration) + u"''"_s, 13, ink));
        voice->addStretch(1);
        parts->addLayout(voice);
        if (entry.transcript && !entry.transcript->isEmpty()) {
            // Wraps at 222 - 16 = 206 to keep room for the label's own margins of 8 on each side,
            // which the next steps add back.
            QLabel* transcript = aiChatShareCardWrapped(*entry.transcript, 13, ink, inner - 16);
            transcript->setContentsMargins(8, 6, 8, 6);
            // Widens the label by its margins, so a text label of 102 becomes 118 and one of 206
            // becomes 222. The height is then computed again, since the first one was measured
            // without margins.
            transcript->setFixedWidth(std::min(transcript->width() + 16, inner));
            transcript->setFixedHeight(transcript->heightForWidth(transcript->width()));
            transcript->setObjectName(u"shareCardTranscript"_s);
            parts->addWidget(transcript);
        }
    } else if (shouldRenderAiRichBlocks(entry.blocks, entry.content)) {
        auto* view = new AiRichContentView(entry.blocks, user);
        view->setFixedWidth(inner);
        // Fixes the height for exactly the width set above; the two must use the same value.
        view->setFixedHeight(view->heightForWidth(inner));
        parts->addWidget(view);
    } else if (!entry.content.trimmed().isEmpty()) {
        QLabel* body = aiChatShareCardWrapped(entry.content, 15, ink, inner);
        body->setObjectName(u"shareCardText"_s);
        parts->addWidget(body);
    }
    // A picture without text leaves this layout empty. It has no owner until it is added, so it is
    // deleted here, and the picture gets no blank strip below it.
    if (parts->count() > 0)
        column->addLayout(parts);
    else
        delete parts;
    return bubble;
}

QWidget* AiChatShareCard::buildFooter() {
    QLabel* footer = aiChatShareCardText(content_.footerText, 12, kDarkGreen, QFont::Bold);
    footer->setObjectName(u"shareCardFooter"_s);
    footer->setAlignment(Qt::AlignCenter);
    return footer;
}

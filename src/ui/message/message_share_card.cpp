/*
 * Builds a message share card as a fixed-width widget tree: a header with a time, an optional note
 * about left-out messages, one box per message, and a footer, over a painted gradient. The
 * constructor does all of the building at once, and the pictures must already be loaded when it is
 * called, because nothing here fetches them. Each message is turned into wrapped text and pictures
 * of one shared column width, looked up by address in the map the card keeps. Heights are fixed as
 * the parts are made, so the card's total height follows from its content.
 */
#include "ui/message/message_share_card.h"

#include "base/clock.h"
#include "ui/kit/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// 360 less the card's sides (16), the entry's padding (14), the dot (8) and its gap (10).
constexpr int kColumn = 360 - 2 * 16 - 2 * 14 - 8 - 10;

// `tone` picks the text colour in the style sheet: "ink", "muted", "accent", "footer", "body" or
// "time". The size is set here: a wrapped line's height is measured as it is built.
QLabel* messageShareCardLabel(const QString& text, int size, const char* tone, bool semibold = false) {
    auto* l = new QLabel(text);
    QFont font = l->font();
    font.setPixelSize(size);
    if (semibold) font.setWeight(QFont::Bold);
    l->setFont(font);
    // The tone is a dynamic property, which style sheet selectors read when the widget is
    // polished; changing it afterwards needs a re-polish to show.
    l->setProperty("messageShareTone", QString::fromLatin1(tone));
    return l;
}

// A wrapped line exactly as tall as it needs at the column width.
QLabel* messageShareCardWrapped(const QString& text, int size, const char* tone, bool semibold = false) {
    QLabel* l = messageShareCardLabel(text, size, tone, semibold);
    // Wrapping has to be on before the height is measured, otherwise the text would be measured as
    // unwrapped. The column is 282 wide (360 - 32 - 28 - 8 - 10), so a text needing three lines at
    // that width gets a label three lines high.
    l->setWordWrap(true);
    l->setFixedWidth(kColumn);
    l->setFixedHeight(l->heightForWidth(kColumn));
    return l;
}

}  // namespace

// Gives, for example, "2024-03-05 09:07 周二". Qt counts weekdays from Monday = 1 to Sunday = 7,
// hence the minus one; an invalid date has weekday 0, and value() then yields an empty name
// instead of reading outside the list.
QString messageShareCardTime(const QDateTime& time) {
    static const QStringList weekdays{u"周一"_s, u"周二"_s, u"周三"_s, u"周四"_s,
                                      u"周五"_s, u"周六"_s, u"周日"_s};
    const QDate date = time.date();
    return u"%1-%2 %3"_s.arg(date.year())
        .arg(time.toString(u"MM-dd HH:mm"_s))
        .arg(weekdays.value(date.dayOfWeek() - 1));
}

// `pictures_` is filled in the initializer list because the body already reads it through
// buildEntry(). `entries` holds just the messages to show; `omittedCount` decides only whether the
// note appears, and `keepLatest` picks its wording. An invalid `renderedAt` falls back to the
// current clock time.
MessageShareCard::MessageShareCard(QList<MessageItem> entries, int omittedCount, bool keepLatest,
                                   QHash<QString, QImage> pictures, QDateTime renderedAt, QWidget* parent)
    : QWidget(parent), pictures_(std::move(pictures)) {
    setObjectName(u"messageShareCard"_s);
    setFixedWidth(kWidth);
    // Keeps the area outside the painted rounded corners transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    // No side margins here, so the rule under the header runs the full width; header, note and
    // list bring their own 16.
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    auto* header = new QWidget();
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 12);
    headerRow->setSpacing(10);
    auto* bell = new QLabel();
    bell->setFixedSize(40, 40);
    bell->setAlignment(Qt::AlignCenter);
    bell->setObjectName(u"messageShareBell"_s);
    bell->setPixmap(material_icons::icon(u"notifications"_s, Qt::white).pixmap(24, 24));
    headerRow->addWidget(bell);
    auto* names = new QVBoxLayout();
    names->setSpacing(1);
    names->addWidget(messageShareCardLabel(u"系统消息"_s, 20, "ink", true));
    names->addWidget(messageShareCardLabel(u"消息分享"_s, 11, "muted"));
    headerRow->addLayout(names, 1);
    headerRow->addWidget(messageShareCardLabel(
        messageShareCardTime(renderedAt.isValid() ? renderedAt : Clock::instance().now()), 10, "muted"));
    column->addWidget(header);
    auto* line = new QFrame();
    line->setFixedHeight(1);
    line->setObjectName(u"shareCardRule"_s);
    column->addWidget(line);

    if (omittedCount > 0) {
        // The number in the note is how many messages are shown, not how many are missing: 12
        // entries with 5 omitted reads "最近 12 条" or "前 12 条".
        const QString note = (keepLatest ? u"消息较多，图片仅展示最近 %1 条，完整内容请使用文字分享"_s
                                         : u"消息较多，图片仅展示前 %1 条，完整内容请使用文字分享"_s)
                                 .arg(entries.size());
        QLabel* box = messageShareCardLabel(note, 11, "accent");
        box->setObjectName(u"messageShareOmitted"_s);
        box->setAlignment(Qt::AlignCenter);
        box->setWordWrap(true);
        auto* holder = new QVBoxLayout();
        holder->setContentsMargins(16, 8, 16, 0);
        holder->addWidget(box);
        column->addLayout(holder);
    }

    auto* list = new QVBoxLayout();
    list->setContentsMargins(16, 6, 16, 4);
    list->setSpacing(8);
    for (const MessageItem& entry : entries) list->addWidget(buildEntry(entry));
    column->addLayout(list);

    QLabel* footer = messageShareCardLabel(u"—— 来自「青禾簿」——"_s, 12, "footer", true);
    footer->setAlignment(Qt::AlignCenter);
    footer->setContentsMargins(0, 8, 0, 0);
    column->addWidget(footer);
}

void MessageShareCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient spans the current height, so its colour stops move with the content: on a card
    // 900 high they fall at 0, 300, 600 and 900.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0xE8, 0xF5, 0xE9));
    gradient.setColorAt(1.0 / 3, QColor(0xC8, 0xE6, 0xC9));
    gradient.setColorAt(2.0 / 3, QColor(0xB2, 0xDF, 0xDB));
    gradient.setColorAt(1, QColor(0xB3, 0xE5, 0xFC));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), 22, 22);
}

// The returned box has no parent; the caller must put it in a layout, which takes it over once
// attached to the card.
QWidget* MessageShareCard::buildEntry(const MessageItem& entry) {
    auto* card = new QFrame();
    card->setObjectName(u"messageShareEntry"_s);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    auto* dot = new QFrame();
    dot->setFixedSize(8, 8);
    dot->setObjectName(u"messageShareDot"_s);
    dot->setProperty("unread", !entry.isRead());
    auto* dotColumn = new QVBoxLayout();
    // The top margin lowers the dot towards the middle of the first text line, and the stretch
    // below keeps it there however tall the message is.
    dotColumn->setContentsMargins(0, 6, 0, 0);
    dotColumn->addWidget(dot);
    dotColumn->addStretch(1);
    row->addLayout(dotColumn);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    if (!entry.titleText().trimmed().isEmpty())
        column->addWidget(messageShareCardWrapped(entry.titleText(), 14, "ink", true));
    // Segments win over the plain fields: when there are any, `images` and `content` are not used,
    // even if no segment yields a widget.
    if (!entry.segments.isEmpty()) {
        for (const MessageSegment& segment : entry.segments)
            if (QWidget* part = buildSegment(segment)) column->addWidget(part);
    } else {
        for (const QString& url : entry.images) column->addWidget(buildPicture(url));
        if (!entry.content.trimmed().isEmpty())
            column->addWidget(messageShareCardWrapped(entry.content, 13, "body"));
    }
    if (!entry.createdAt.isEmpty()) {
        QLabel* time = messageShareCardLabel(entry.createdAt, 11, "time");
        time->setContentsMargins(0, 2, 0, 0);
        column->addWidget(time);
    }
    row->addLayout(column, 1);
    return card;
}

// Never returns null: an address without a loaded picture gets a 282 by 140 placeholder with an
// icon.
QWidget* MessageShareCard::buildPicture(const QString& url) {
    auto* picture = new QLabel();
    // The map has to be keyed by trimmed addresses, since the lookup trims.
    const QImage image = pictures_.value(url.trimmed());
    if (image.isNull()) {
        picture->setFixedSize(kColumn, 140);
        picture->setAlignment(Qt::AlignCenter);
        picture->setObjectName(u"messageShareBrokenPicture"_s);
        picture->setPixmap(material_icons::icon(u"broken_image"_s, QColor(0x9E, 0x9E, 0x9E)).pixmap(32, 32));
        return picture;
    }
    // Whole, at most 220 high, rounded by 8.
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(kColumn, 220), Qt::KeepAspectRatio);
    // A 1000x500 picture becomes 282x141 and a 400x1600 one 55x220; small pictures are enlarged in
    // the same way. Fractions are cut off, and the minimum of 1 keeps an extremely narrow picture
    // from ending up with an empty pixmap.
    const QSize size(std::max(1, int(fitted.width())), std::max(1, int(fitted.height())));
    // Three device pixels per logical one keep the picture sharp when the card is rendered
    // enlarged: 282x141 is stored as 846x423. With the ratio set, the painter below still works in
    // logical units.
    QPixmap shown(size * 3);
    shown.setDevicePixelRatio(3);
    shown.fill(Qt::transparent);
    QPainter p(&shown);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 8, 8);
    p.setClipPath(clip);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
    // Painting must end before the label takes its copy of the pixmap.
    p.end();
    picture->setPixmap(shown);
    picture->setFixedSize(size);
    picture->setContentsMargins(0, 0, 0, 0);
    return picture;
}

// A picture address takes precedence over a text line. With neither, the result is null and
// buildEntry() adds nothing, so no empty gap appears.
QWidget* MessageShareCard::buildSegment(const MessageSegment& segment) {
    const message_share::CardSegment shown = message_share::cardSegment(segment);
    if (!shown.pictureUrl.isEmpty()) return buildPicture(shown.pictureUrl);
    if (shown.line.isEmpty()) return nullptr;
    return messageShareCardWrapped(shown.line, 13, "body");
}

/*
 * Draws the pet and runs the three dialogs around it. A skin key selects a backdrop theme and,
 * with the stage, a picture; the avatar and the petting effect both hand that pair to one sprite
 * painter, which falls back to an emoji. The dialogs are built in their constructors and opened by
 * coroutines that complete with the chosen key, the new name or nothing at all. The effect is
 * driven by a ticker: each tick moves the simulation one step and asks for a repaint, taps feed
 * the same simulation, and painting just reads the state they leave.
 */
#include "ui/park/park_pet_widgets.h"

#include "base/ticker.h"
#include "ui/kit/bundled_picture.h"
#include "ui/kit/material_icons.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// A small icon on the disc. x and y are offsets from the centre in radii, size is a share of the
// diameter. On an 84 px avatar, x = -0.7 puts the icon's centre at 42 - 0.7 * 42 = 12.6, and size
// 0.14 makes it about 11.8 px wide.
struct Decoration {
    const char* icon;
    double x;
    double y;
    quint32 color;
    double size;
};

// Colours are 0xAARRGGBB. The three gradient stops run from the disc's top left through its middle
// to its bottom right.
struct BackdropTheme {
    quint32 gradient[3];
    quint32 border;
    Decoration decorations[4];
};

// The themes are built on the first call and live until the program ends, so the returned
// reference stays valid. A key without a theme of its own gets the plain one.
const BackdropTheme& backdropTheme(const QString& skin) {
    static const BackdropTheme forest{{0xFFE8F5E9, 0xFFF1F8E9, 0xFFFFF8E1},
                                      0xFF81C784,
                                      {{"eco", -0.7, -0.72, 0xFF43A047, 0.14},
                                       {"park", 0.72, -0.66, 0xFF2E7D32, 0.12},
                                       {"local_florist", -0.68, 0.68, 0xFFF06292, 0.12},
                                       {"spa", 0.7, 0.72, 0xFF66BB6A, 0.13}}};
    static const BackdropTheme starry{{0xFFEDE7F6, 0xFFE3F2FD, 0xFFFFF3E0},
                                      0xFF9575CD,
                                      {{"star", -0.72, -0.7, 0xFFFFB300, 0.14},
                                       {"nightlight_round", 0.7, -0.68, 0xFF5C6BC0, 0.13},
                                       {"auto_awesome", -0.66, 0.7, 0xFF7E57C2, 0.12},
                                       {"flare", 0.72, 0.7, 0xFFFFA726, 0.12}}};
    static const BackdropTheme ocean{{0xFFE1F5FE, 0xFFE0F7FA, 0xFFFFF9C4},
                                     0xFF4FC3F7,
                                     {{"bubble_chart", -0.72, -0.7, 0xFF29B6F6, 0.14},
                                      {"waves", 0.7, -0.66, 0xFF26A69A, 0.13},
                                      {"water_drop", -0.68, 0.7, 0xFF42A5F5, 0.12},
                                      {"sailing", 0.72, 0.72, 0xFF00897B, 0.12}}};
    static const BackdropTheme coin{{0xFFFFF8E1, 0xFFFFFDE7, 0xFFFCE4EC},
                                    0xFFFFB300,
                                    {{"monetization_on", -0.72, -0.7, 0xFFFFB300, 0.14},
                                     {"savings", 0.7, -0.66, 0xFFF57F17, 0.13},
                                     {"attach_money", -0.68, 0.7, 0xFF8D6E63, 0.12},
                                     {"star", 0.72, 0.72, 0xFFFFC107, 0.12}}};
    static const BackdropTheme plain{{0xFFE0F7FA, 0xFFFFFDE7, 0xFFF1F8E9},
                                     0xFF80CBC4,
                                     {{"menu_book", -0.72, -0.7, 0xFF00897B, 0.13},
                                      {"star", 0.7, -0.66, 0xFFFFB300, 0.13},
                                      {"spa", -0.68, 0.7, 0xFF81C784, 0.12},
                                      {"auto_awesome", 0.72, 0.72, 0xFF4FC3F7, 0.12}}};
    if (skin == u"forest") return forest;
    if (skin == u"starry") return starry;
    if (skin == u"ocean") return ocean;
    if (skin == u"coin") return coin;
    return plain;
}

// The picture of an asset path from the resources, cached; null when it is missing or undecodable.
QPixmap petPicture(const QString& assetPath) {
    // Resources are stored without the leading folder: "assets/a/b.png" becomes ":/a/b.png". The
    // prefix is cut by length and not compared, so the path must begin with "assets/".
    const QString resource = u":/"_s + QString(assetPath).remove(0, QStringLiteral("assets/").size());
    return bundledPicture(resource);
}

// Plain text keeps markup characters in a name or label from being interpreted. The label has no
// parent yet; the caller must add it to a layout or set one.
QLabel* textLine(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Both branches restore the painter, so the caller's font, pen and hints survive the call.
void paintPetSprite(QPainter& painter, const QRectF& box, const QString& skin, int stage,
                    double emojiPixels) {
    const QPixmap picture = petPicture(park_pet::assetPath(skin, stage));
    if (!picture.isNull()) {
        // Fits the picture by its longer side and centres it: a 200 x 100 picture in a 78 x 78 box
        // is drawn at 78 x 39, with equal gaps above and below.
        const QSizeF fitted = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
        painter.restore();
        return;
    }
    QFont font = painter.font();
    // Qt rejects a pixel size of zero or less, hence the floor of 1. An avatar sprite of 78 px
    // asks for 0.55 * 78 = 42.9, which rounds to 43.
    font.setPixelSize(std::max(1, int(std::lround(emojiPixels))));
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, park_pet::fallbackEmoji(skin, stage));
    painter.restore();
}

// The sprite size is independent of the diameter, so the caller decides how much of the backdrop
// stays visible around the pet.
PetAvatar::PetAvatar(QString skin, int stage, int diameter, int spriteSize, QWidget* parent)
    : QWidget(parent), skin_(std::move(skin)), stage_(stage), spriteSize_(spriteSize) {
    setObjectName(u"parkPetAvatar"_s);
    setFixedSize(diameter, diameter);
}

// Paints back to front: disc, decorations, pet. The pet comes last so that it covers any
// decoration it overlaps.
void PetAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BackdropTheme& theme = backdropTheme(skin_);
    // The 2 px border is centred on the outline, so half of it falls outside; the 1 px inset keeps
    // that half within the widget.
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient fill(disc.topLeft(), disc.bottomRight());
    fill.setColorAt(0, QColor::fromRgba(theme.gradient[0]));
    fill.setColorAt(0.5, QColor::fromRgba(theme.gradient[1]));
    fill.setColorAt(1, QColor::fromRgba(theme.gradient[2]));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor::fromRgba(theme.border), 2));
    painter.drawEllipse(disc);
    const double diameter = width();
    // The centre is taken from a QRectF because the integer QRect::center() of an 84 px widget is
    // 41, not 42, which would shift everything by a pixel.
    const QPointF centre = QRectF(rect()).center();
    for (const Decoration& d : theme.decorations) {
        const double side = diameter * d.size;
        const QPointF at = centre + QPointF(d.x * diameter / 2, d.y * diameter / 2);
        material_icons::paint(painter, QRectF(at.x() - side / 2, at.y() - side / 2, side, side),
                              QLatin1StringView(d.icon), QColor::fromRgba(d.color));
    }
    const QRectF sprite(centre.x() - spriteSize_ / 2.0, centre.y() - spriteSize_ / 2.0, spriteSize_,
                        spriteSize_);
    // A key that assetSkin() maps to something else is drawn with the "default" pet, while the
    // backdrop above still follows skin_ itself.
    paintPetSprite(painter, sprite, park_pet::assetSkin(skin_) == skin_ ? skin_ : u"default"_s, stage_,
                   0.55 * spriteSize_);
}

// The width comes from the dialog, which uses the same value to work out how many options fit in a
// row.
PetSkinOption::PetSkinOption(const park_pet::SkinOption& skin, bool current, int width, QWidget* parent)
    : QFrame(parent), key_(skin.key), current_(current) {
    setObjectName(u"parkSkinOption"_s);
    // As dynamic properties, the key and the current flag can be matched by style sheet selectors.
    setProperty("skinKey", skin.key);
    setProperty("current", current);
    setFixedWidth(width);
    setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(10, 12, 10, 12);
    content->setSpacing(0);
    // The preview uses stage 4 whatever the pet's real stage is, as the note in the dialog tells
    // the user.
    content->addWidget(new PetAvatar(skin.key, 4, 84, 78), 0, Qt::AlignHCenter);
    content->addSpacing(8);
    auto* label = textLine(QString(), u"parkSkinLabel"_s);
    label->setAlignment(Qt::AlignCenter);
    // The label is created empty so that its own font can measure the text. The 20 px taken off
    // are the two side margins of 10: an option 150 px wide leaves 130 px for the label before it
    // is cut with an ellipsis.
    label->setText(label->fontMetrics().elidedText(skin.label, Qt::ElideRight, width - 20));
    content->addWidget(label);
    content->addSpacing(2);
    auto* price = textLine(skin.price > 0 ? u"%1 金币"_s.arg(skin.price) : u"免费"_s, u"parkSkinPrice"_s);
    price->setAlignment(Qt::AlignCenter);
    content->addWidget(price);
}

// Acts on release, as a button does. Qt sends the release to the widget that was pressed even when
// the pointer has left it, so the bounds check lets the user cancel by dragging off the card.
void PetSkinOption::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (!current_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// A choice finishes the dialog with the skin's key; the cancel button rejects it, leaving no
// value.
PetSkinDialog::PetSkinDialog(QWidget* parent, const QList<park_pet::SkinOption>& skins,
                             const QString& current)
    : ValueDialog<QString>(parent, Placement::centered, {.dismissOnOutsideClick = true}) {
    setObjectName(u"parkSkinDialog"_s);
    setCornerRadius(16);
    setPreferredWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(10);
    layout->addWidget(textLine(u"精灵换装"_s, u"parkDialogTitle"_s));
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(textLine(u"预览为完全体形象，方便区分每款皮肤"_s, u"parkSkinNote"_s));
    auto* grid = new QGridLayout();
    grid->setSpacing(12);
    const QWidget* window = parent ? parent->window() : nullptr;
    // Without a parent there is no window to measure, and a width of 400 is assumed.
    const int width = park_pet::skinOptionWidth(window ? window->width() : 400);
    // The 380 px dialog less its two 20 px margins leaves 340. Each option needs its width plus a
    // 12 px gap, and the last one needs no gap, hence the + 12. Options of 150 px give 352 / 162 =
    // 2 per row. The minimum of 1 also protects the divisions by perRow below.
    const int perRow = std::max(1, (380 - 40 + 12) / (width + 12));
    for (int i = 0; i < skins.size(); ++i) {
        const park_pet::SkinOption& skin = skins[i];
        // The current skin is left unconnected as well as ignoring taps itself. For the others the
        // key is copied into the lambda, because the list reference is not valid after
        // construction.
        auto* option = new PetSkinOption(skin, skin.key == current, width);
        if (skin.key != current)
            connect(option, &PetSkinOption::clicked, this, [this, key = skin.key] { finishWith(key); });
        // Fills the grid row by row: with two per row, option 3 lands in row 1, column 1.
        grid->addWidget(option, i / perRow, i % perRow);
    }
    column->addLayout(grid);
    // The options scroll on their own, so the title and the cancel button stay in view when the
    // list is taller than the dialog.
    layout->addWidget(new DialogScrollArea(body), 1);
    auto* cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"parkSkinCancel"_s);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    actions->addWidget(cancel);
    layout->addLayout(actions);
}

// The arguments are taken by value so that the coroutine frame holds its own copies and does not
// depend on the caller's variables while it is suspended.
QCoro::Task<std::optional<QString>> showPetSkinDialog(QWidget* parent, QList<park_pet::SkinOption> skins,
                                                      QString current) {
    co_return co_await openValueDialog(new PetSkinDialog(parent, skins, current));
}

// The field starts with the present name. Confirming blank text does nothing and leaves the dialog
// open, so the user can correct it or cancel.
PetRenameDialog::PetRenameDialog(QWidget* parent, const QString& name) : ValueDialog<QString>(parent) {
    setObjectName(u"parkRenameDialog"_s);
    setCornerRadius(16);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(0);
    layout->addWidget(textLine(u"精灵改名"_s, u"parkDialogTitle"_s));
    layout->addSpacing(10);
    layout->addWidget(textLine(u"改名将消耗金币，确认后生效。"_s, u"parkSkinNote"_s));
    layout->addSpacing(12);
    layout->addWidget(textLine(u"新名字"_s, u"formLabel"_s));
    layout->addSpacing(4);
    field_ = new QLineEdit(name);
    field_->setObjectName(u"parkRenameField"_s);
    field_->setPlaceholderText(u"最多8个字"_s);
    // Set after the text, this also shortens a present name longer than the limit. Qt counts
    // UTF-16 units, so an emoji outside the basic plane uses two of the eight.
    field_->setMaxLength(8);
    layout->addWidget(field_);
    layout->addSpacing(12);
    auto* cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"parkRenameCancel"_s);
    cancel->setFlat(true);
    auto* confirm = new QPushButton(u"确认改名"_s);
    confirm->setObjectName(u"parkRenameConfirm"_s);
    confirm->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, [this] {
        // Outer spaces are dropped before the check: "  ab " finishes with "ab", and spaces alone
        // count as empty. An unchanged name is returned too, as nothing here compares it with the
        // old one.
        const QString trimmed = field_->text().trimmed();
        if (!trimmed.isEmpty()) finishWith(trimmed);
    });
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);
}

// The name is a by-value parameter for the same reason as in showPetSkinDialog().
QCoro::Task<std::optional<QString>> showPetRenameDialog(QWidget* parent, QString name) {
    co_return co_await openValueDialog(new PetRenameDialog(parent, name));
}

// The labels and the button are direct children without a layout; place() positions them on every
// resize and uses them unchecked, so all four have to be created here.
PetEffectOverlay::PetEffectOverlay(QWidget* parent, int kind, int stage, QString skin)
    : AppDialog(parent, Placement::fullScreen, {.dismissOnOutsideClick = false, .escapeDismisses = false}),
      effect_(kind),
      stage_(stage),
      skin_(std::move(skin)) {
    setObjectName(u"parkPetEffect"_s);
    setAccessibleName(u"抚摸特效"_s);
    title_ = textLine(u"✨ "_s + PetEffect::name(kind) + u" ✨"_s, u"petEffectTitle"_s);
    title_->setParent(this);
    title_->setAlignment(Qt::AlignCenter);
    hint_ = textLine(PetEffect::hint(kind), u"petEffectHint"_s);
    hint_->setParent(this);
    hint_->setAlignment(Qt::AlignCenter);
    counter_ = textLine(u"已送出 0 次互动"_s, u"petEffectCounter"_s);
    counter_->setParent(this);
    counter_->setAlignment(Qt::AlignCenter);
    close_ = new QPushButton(u"结束特效"_s, this);
    close_->setObjectName(u"petEffectClose"_s);
    close_->setCursor(Qt::PointingHandCursor);
    connect(close_, &QPushButton::clicked, this, &PetEffectOverlay::closeOnce);
    // Lets taps on the texts fall through to the overlay, where they count like any other tap.
    for (QLabel* label : {title_, hint_, counter_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The effect is opened before the ticker starts, so the first advance() already has an opened
    // effect to step.
    effect_.open();
    // A graphics effect covers the child widgets as well, so the texts and the button fade in
    // together with the scene. It starts at 0 and advance() raises it.
    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(0);
    setGraphicsEffect(opacity);
    ticker_ = TickerFactory::instance().create(this);
    connect(ticker_, &Ticker::ticked, this, &PetEffectOverlay::advance);
    ticker_->start(std::chrono::milliseconds(kFrameMs));
}

// Time is counted in frames of 1/60 s, not read from a clock. Frame 5 is 83.3 ms, or 0.46; frame
// 11 is 183.3 ms, which is capped at 1.
double PetEffectOverlay::fade() const {
    return std::min(1.0, double(frames_) * 1000.0 / 60.0 / 180.0);
}

void PetEffectOverlay::advance() {
    ++frames_;
    effect_.tick();
    // When the fade is complete the effect is removed, which also deletes it, and the widget no
    // longer has to be rendered through an off-screen buffer. From then on graphicsEffect() is
    // null and this block is skipped.
    if (auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) {
        if (fade() >= 1)
            setGraphicsEffect(nullptr);
        else
            opacity->setOpacity(fade());
    }
    update();
}

// The flag makes a second click harmless while the dialog is closing. The ticker stops before
// accept() so that no further frame is stepped.
void PetEffectOverlay::closeOnce() {
    if (closing_) return;
    closing_ = true;
    ticker_->stop();
    accept();
}

// Any mouse button counts. The position is in widget coordinates, the same ones paintScene() draws
// particles in. The counter shows the effect's own total, so the text cannot drift from it.
void PetEffectOverlay::mousePressEvent(QMouseEvent* event) {
    effect_.tap(event->position());
    counter_->setText(u"已送出 %1 次互动"_s.arg(effect_.interactions()));
    update();
    event->accept();
}

void PetEffectOverlay::resizeEvent(QResizeEvent* event) {
    AppDialog::resizeEvent(event);
    place();
}

// The title and hint hang from the top, the button and counter stand on the bottom. The button
// must be placed first because the counter reads its y: at a height of 800 with a 40 px button,
// the button sits at 732 and the counter at 732 - 10 - 22 = 700.
void PetEffectOverlay::place() {
    const int w = width();
    title_->setGeometry(0, 28, w, 34);
    hint_->setGeometry(0, 28 + 34 + 8, w, 20);
    const QSize button = close_->sizeHint().expandedTo(QSize(120, 40));
    close_->setGeometry((w - button.width()) / 2, height() - 28 - button.height(), button.width(),
                        button.height());
    counter_->setGeometry(0, close_->y() - 10 - 22, w, 22);
}

// Changes no state, so the same frame can be painted repeatedly or into another painter. The
// layers go from back to front: backdrop, halo, pet, particles.
void PetEffectOverlay::paintScene(QPainter& painter, QSizeF size) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), size);
    // Black at 80 % (0xCC of 0xFF) dims the window first; wherever the gradient above it is
    // translucent, the dimmed window shows through.
    painter.fillRect(area, QColor::fromRgba(0xCC000000));
    const auto [top, bottom] = PetEffect::background(effect_.kind());
    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0, QColor::fromRgba(top));
    background.setColorAt(1, QColor::fromRgba(bottom));
    painter.fillRect(area, background);

    // The pet, pulsing in its glow, a little below the middle.
    const double t = std::fmod(double(frames_) / 60.0, 3.0) / 3.0;
    // t runs from 0 to 1 in 180 frames. The sine makes three whole turns in that time, one pulse a
    // second between 0.87 and 1.13, so there is no jump when t wraps. At frame 15 the sine is 1
    // and the 136 px pet is drawn about 154 px wide.
    const double scale = 1 + 0.13 * std::sin(6 * std::numbers::pi * t);
    // Two whole turns per loop, moving the halo's opacity between about 0.33 and 0.44.
    const double alpha = 0.32 + 0.22 * (0.3 + 0.25 * std::sin(4 * std::numbers::pi * t));
    const double disc = 250;
    // Places the disc at 0.64 of the free height, where 0.5 would be the middle. At a height of
    // 800 the centre is 125 + 550 * 0.64 = 477.
    const QPointF centre(size.width() / 2, disc / 2 + (size.height() - disc) * (0.28 + 1) / 2);
    QColor glow = QColor::fromRgba(PetEffect::effectColor(effect_.kind()));
    QRadialGradient halo(centre, disc / 2);
    glow.setAlphaF(float(alpha));
    halo.setColorAt(0, glow);
    // The rim keeps the glow's colour and drops just its alpha, so the halo fades out without
    // changing hue.
    glow.setAlphaF(0);
    halo.setColorAt(1, glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, disc / 2, disc / 2);
    painter.save();
    // Moving the origin to the centre before scaling makes the pet grow around its own middle. The
    // restore below is needed because particles are in unscaled widget coordinates.
    painter.translate(centre);
    painter.scale(scale, scale);
    paintPetSprite(painter, QRectF(-68, -68, 136, 136),
                   park_pet::assetSkin(skin_) == skin_ ? skin_ : u"default"_s, stage_, 64);
    painter.restore();

    // The particles, faded by their life.
    QFont glyphFont = painter.font();
    glyphFont.setWeight(QFont::Bold);
    // Kind 2 is drawn as circles below and does not use the glyph.
    const QString glyph = effect_.kind() == 1 ? u"✦"_s : u"♥"_s;
    for (const PetParticle& p : effect_.particles()) {
        // The clamp keeps the value in the 0 to 1 range that setAlphaF() requires, even if a
        // particle's life is negative or above the maximum.
        const double opacity = std::clamp(p.life / PetEffect::kMaxLife, 0.0, 1.0);
        if (opacity <= 0) continue;
        QColor color = QColor::fromRgba(p.color);
        color.setAlphaF(float(opacity));
        if (effect_.kind() == 2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(p.x, p.y), p.size, p.size);
            // A white highlight up and to the left, at 85 % of the bubble's opacity. For a size of
            // 10 it has a radius of 2.8 and sits 3 px off the centre on both axes.
            painter.setBrush(QColor(255, 255, 255, int(std::lround(255 * 0.85 * opacity))));
            painter.drawEllipse(QPointF(p.x - 0.3 * p.size, p.y - 0.3 * p.size), 0.28 * p.size,
                                0.28 * p.size);
        } else {
            // p.size acts as a radius, so the font gets twice that to match a bubble of the same
            // size.
            glyphFont.setPixelSize(std::max(1, int(std::lround(2 * p.size))));
            painter.setFont(glyphFont);
            painter.setPen(color);
            // Measured for each particle because the font size differs between them; only the
            // width and height are used, to centre the box on the particle.
            const QRectF box = QFontMetricsF(glyphFont).boundingRect(glyph);
            painter.drawText(QRectF(p.x - box.width() / 2, p.y - box.height() / 2, box.width(), box.height()),
                             Qt::AlignCenter, glyph);
        }
    }
}

void PetEffectOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintScene(painter, QSizeF(size()));
}

// The skin is moved into the overlay, which keeps it for every repaint.
QCoro::Task<> showPetEffect(QWidget* parent, int kind, int stage, QString skin) {
    co_await openDialog(new PetEffectOverlay(parent, kind, stage, std::move(skin)));
}

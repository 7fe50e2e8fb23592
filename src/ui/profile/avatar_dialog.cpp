/*
 * Builds the avatar dialog and resolves to the index of the tapped action. The picture is chosen
 * once, while the dialog is built: the picked file first, then the network address, then the drawn
 * person. The two local tile classes paint themselves through a rounded clip, while the network
 * image is rounded from outside with a mask. Either action ends the dialog through finishWith, and
 * openValueDialog passes that value on to the awaiting caller.
 */
#include "ui/profile/avatar_dialog.h"

#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/trusted_network_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Side of the square picture. The icon rectangle in PersonTile is written for this value, so the
// two change together.
constexpr int kAvatarDialogPicture = 240;

// The picture when there is no other: a white person on the teal gradient, rounded.
class PersonTile : public QWidget {
public:
    explicit PersonTile(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(u"avatarDialogPerson"_s);
        setFixedSize(kAvatarDialogPicture, kAvatarDialogPicture);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        // fillRect below covers the whole square; this clip is what leaves the corners unpainted.
        painter.setClipPath(shape);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(0x26, 0xA6, 0x9A));
        gradient.setColorAt(1, AppColors::kTeal);
        painter.fillRect(rect(), gradient);
        // Centred in the square: 70 + 100 + 70 = 240.
        material_icons::paint(painter, QRectF(70, 70, 100, 100), u"person", Qt::white);
    }
};

// A picked picture, covering the square with rounded corners.
class PictureTile : public QWidget {
public:
    PictureTile(QImage image, QWidget* parent = nullptr) : QWidget(parent), image_(std::move(image)) {
        setObjectName(u"avatarDialogPicture"_s);
        setFixedSize(kAvatarDialogPicture, kAvatarDialogPicture);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        painter.setClipPath(shape);
        // A cover fit may reach beyond the widget: a 480 × 240 picture keeps its size, starts at x
        // = -120, and the clip cuts 120 pixels off each side.
        painter.drawImage(fittedImageRect(image_.size(), rect(), ImageFit::cover, Qt::AlignCenter), image_);
    }

private:
    QImage image_;
};

// The button has no parent yet; it gets one when the layout holding it is added to the dialog's
// layout.
QToolButton* actionTile(const QString& icon, const QString& label, const QString& key) {
    auto* button = new QToolButton();
    button->setObjectName(key);
    button->setProperty("avatarAction", true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(material_icons::icon(icon, AppColors::kTeal));
    button->setIconSize(QSize(26, 26));
    button->setText(label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// The strings are taken by value because a coroutine keeps its parameters in its own frame, where
// they outlast the caller's statement.
QCoro::Task<std::optional<int>> showAvatarActions(QWidget* parent, QString pickedFile, QString address) {
    auto* dialog = new ValueDialog<int>(parent, AppDialog::Placement::centered,
                                        {.dismissOnOutsideClick = true, .escapeDismisses = true});
    dialog->setObjectName(u"avatarDialog"_s);
    dialog->setPreferredWidth(288);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(18);
    QWidget* picture = nullptr;
    // QImage is null when the file is missing or cannot be decoded, so such a pick falls through
    // to the address and then to the person.
    const QImage picked = pickedFile.isEmpty() ? QImage() : QImage(pickedFile);
    if (!picked.isNull()) {
        picture = new PictureTile(picked);
    } else if (!address.isEmpty()) {
        auto* image = new TrustedNetworkImage(
            address, [](const QString&, const QString&) -> QWidget* { return new PersonTile(); },
            {.width = kAvatarDialogPicture, .height = kAvatarDialogPicture, .fit = ImageFit::cover});
        image->setObjectName(u"avatarDialogNetwork"_s);
        image->setFixedSize(kAvatarDialogPicture, kAvatarDialogPicture);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, kAvatarDialogPicture, kAvatarDialogPicture), 16, 16);
        // The widget does its own painting, so its shape is limited by a mask instead of a painter
        // clip. A mask works in whole pixels: these corners are not smoothed as those of the
        // painted tiles are.
        image->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        picture = image;
    } else {
        picture = new PersonTile();
    }
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    auto* actions = new QHBoxLayout();
    auto* change = actionTile(u"photo_camera"_s, u"更换头像"_s, u"avatarChange"_s);
    auto* save = actionTile(u"download"_s, u"保存到相册"_s, u"avatarSave"_s);
    actions->addStretch(1);
    actions->addWidget(change);
    actions->addStretch(1);
    actions->addWidget(save);
    actions->addStretch(1);
    layout->addLayout(actions);
    // The indexes 0 and 1 are the function's result, so they must stay as the callers read them.
    QObject::connect(change, &QToolButton::clicked, dialog, [dialog] { dialog->finishWith(0); });
    QObject::connect(save, &QToolButton::clicked, dialog, [dialog] { dialog->finishWith(1); });
    co_return co_await openValueDialog(dialog);
}

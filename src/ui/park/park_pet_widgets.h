#pragma once

// The pet on screen: its picture on a themed round backdrop, the skin and rename dialogs, and the
// full-window petting effect.

#include "core/park/park_pet.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class Ticker;

// Paints the pet's picture into `box`, scaled to fit; without a picture, its fallback emoji at
// `emojiPixels`.
void paintPetSprite(QPainter& painter, const QRectF& box, const QString& skin, int stage, double emojiPixels);

// The round backdrop of a skin's theme with the pet's picture centred on it.
class PetAvatar : public QWidget {
    Q_OBJECT
public:
    PetAvatar(QString skin, int stage, int diameter, int spriteSize, QWidget* parent = nullptr);
    const QString& skin() const { return skin_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString skin_;
    int stage_;
    int spriteSize_;
};

// One skin of the skin dialog: its preview, label and price; the current skin takes no taps.
class PetSkinOption : public QFrame {
    Q_OBJECT
public:
    PetSkinOption(const park_pet::SkinOption& skin, bool current, int width, QWidget* parent = nullptr);
    const QString& key() const { return key_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString key_;
    bool current_;
};

// "精灵换装": one option per skin, the current one taking no taps; the chosen key, or nothing.
class PetSkinDialog : public ValueDialog<QString> {
    Q_OBJECT
public:
    PetSkinDialog(QWidget* parent, const QList<park_pet::SkinOption>& skins, const QString& current);
};
QCoro::Task<std::optional<QString>> showPetSkinDialog(QWidget* parent, QList<park_pet::SkinOption> skins,
                                                      QString current);

// "精灵改名": the new name, trimmed and not empty, or nothing.
class PetRenameDialog : public ValueDialog<QString> {
    Q_OBJECT
public:
    PetRenameDialog(QWidget* parent, const QString& name);
    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
};
QCoro::Task<std::optional<QString>> showPetRenameDialog(QWidget* parent, QString name);

// The petting effect over the whole window: particles burst from the pet and fall while it pulses
// in a glow; every tap bursts again and counts; only "结束特效" closes it (Esc and the barrier do
// not). One tick of its frame clock is one fixed step of 1/60 s.
class PetEffectOverlay : public AppDialog {
    Q_OBJECT
public:
    // The frame period asked of the ticker (about the display's rate).
    static constexpr int kFrameMs = 16;

    PetEffectOverlay(QWidget* parent, int kind, int stage, QString skin);

    const PetEffect& effect() const { return effect_; }
    PetEffect& effect() { return effect_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* counterLabel() const { return counter_; }
    // The fade-in, 0 to 1, over 180 ms of ticks.
    double fade() const;
    // Paints everything but the child widgets into `painter` over `size`.
    void paintScene(QPainter& painter, QSizeF size) const;
    // One frame: a physics step, then a repaint.
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void closeOnce();
    void place();

    PetEffect effect_;
    int stage_;
    QString skin_;
    Ticker* ticker_ = nullptr;
    qint64 frames_ = 0;
    bool closing_ = false;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* close_ = nullptr;
};

// Shows the effect of `kind` (0 hearts, 1 stars, 2 bubbles); completes when it is closed.
QCoro::Task<> showPetEffect(QWidget* parent, int kind, int stage, QString skin);

/*
 * Builds the notice shown while an account waits for deletion and hands the user's answer back to
 * the awaiting caller. showPendingDeletionDialog() opens the dialog, and each of its two buttons
 * ends it through finishWith() with one PendingDeletionChoice, which becomes the awaited value.
 * The dialog only reports the choice: nothing here withdraws the deletion request, so the caller
 * has to act on the answer.
 */
#include "ui/account/pending_deletion_dialog.h"

#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A red warning triangle, drawn so that it never depends on an icon theme.
QPixmap warningPixmap(int size, qreal ratio) {
    // The buffer is sized in device pixels, while the ratio set next lets everything below be
    // drawn in logical units: size 22 at ratio 2 gives 44 by 44 pixels, painted in coordinates 0
    // to 22. The ratio has to be set before the painter is created.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath triangle;
    triangle.moveTo(s / 2, s * 0.08);
    triangle.lineTo(s * 0.96, s * 0.9);
    triangle.lineTo(s * 0.04, s * 0.9);
    triangle.closeSubpath();
    // Half of the 0.08 s outline lies outside the path, so the base corners at 0.04 s and 0.96 s
    // just reach the pixmap's side edges without being cut.
    painter.setPen(QPen(AppColors::kError, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(AppColors::kError);
    painter.drawPath(triangle);
    painter.setPen(QPen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(s / 2, s * 0.38), QPointF(s / 2, s * 0.62));
    // A point drawn with a round-capped pen is a filled dot as wide as the pen, here 2.2 units for
    // a size of 22.
    painter.drawPoint(QPointF(s / 2, s * 0.77));
    return pixmap;
}

class PendingDeletionDialog : public ValueDialog<PendingDeletionChoice> {
public:
    explicit PendingDeletionDialog(QWidget* parent)
        : ValueDialog<PendingDeletionChoice>(parent, Placement::centered,
                                             {.dismissOnOutsideClick = false, .escapeDismisses = false}) {
        setObjectName(QStringLiteral("pendingDeletionDialog"));
        setPreferredWidth(360);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 20, 22, 18);
        layout->setSpacing(12);

        auto* heading = new QHBoxLayout();
        heading->setSpacing(8);
        auto* icon = new QLabel();
        icon->setObjectName(QStringLiteral("pendingDeletionIcon"));
        icon->setPixmap(warningPixmap(22, devicePixelRatioF()));
        heading->addWidget(icon);
        auto* title = new QLabel(QStringLiteral("账号待注销"));
        title->setObjectName(QStringLiteral("dialogTitle"));
        heading->addWidget(title, 1);
        layout->addLayout(heading);

        auto* message = new QLabel(QStringLiteral(
            "您的账号正处于注销等待期：7 "
            "天后将被正式注销，并清除该账号内的全部会计数据（凭证、账簿、报表、归档档案与原始凭证附件），"
            "平台不留档、不代管，清除后不可恢复。\n\n"
            "等待期内数据不会被清除，账号可继续正常使用。是否要撤销注销申请？"));
        message->setObjectName(QStringLiteral("dialogMessage"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        layout->addWidget(message);

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* later = new QPushButton(QStringLiteral("暂时不管"));
        later->setObjectName(QStringLiteral("pendingDeletionLater"));
        connect(later, &QPushButton::clicked, this, [this] { finishWith(PendingDeletionChoice::later); });
        buttons->addWidget(later);
        auto* undo = primaryButton(QStringLiteral("撤销注销申请"));
        undo->setObjectName(QStringLiteral("pendingDeletionUndo"));
        undo->setDefault(true);
        connect(undo, &QPushButton::clicked, this, [this] { finishWith(PendingDeletionChoice::undo); });
        buttons->addWidget(undo);
        layout->addSpacing(4);
        layout->addLayout(buttons);
    }
};

}  // namespace

QCoro::Task<std::optional<PendingDeletionChoice>> showPendingDeletionDialog(QWidget* parent) {
    co_return co_await openValueDialog<PendingDeletionChoice>(new PendingDeletionDialog(parent));
}

/*
 * Shows a bottom sheet for picking a set of titles and hands that set back to the awaiting caller.
 * The picks live in working_, which starts as the caller's selection. A tick or the toggle button
 * changes working_ first, then refresh() brings the boxes and both button texts in line with it.
 * Confirming passes working_ to finishWith(), while cancelling rejects the dialog and yields no
 * value.
 */
#include "ui/message/message_title_sheet.h"

#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Rows are tied to titles by index: boxes_[i] stands for titles_[i], so titles_ must keep its
// order and size once the constructor has run.
class MessageTitleSheet : public ValueDialog<QSet<QString>> {
public:
    MessageTitleSheet(QWidget* parent, const QStringList& titles, QSet<QString> selected)
        : ValueDialog<QSet<QString>>(parent, Placement::bottomSheet,
                                     {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          titles_(titles),
          working_(std::move(selected)) {
        setObjectName(QStringLiteral("messageTitleSheet"));
        // A window 800 high caps the sheet at 560; without a parent no cap is set here.
        if (QWidget* window = parent ? parent->window() : nullptr) setMaximumHeight(window->height() * 7 / 10);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 16, 20, 16);
        layout->setSpacing(10);
        auto* header = new QHBoxLayout();
        auto* title = new QLabel(QStringLiteral("按标题筛选"));
        title->setObjectName(QStringLiteral("dialogTitle"));
        header->addWidget(title);
        header->addStretch(1);
        toggleAll_ = new QPushButton();
        toggleAll_->setObjectName(QStringLiteral("messageTitleToggleAll"));
        toggleAll_->setFlat(true);
        toggleAll_->setCursor(Qt::PointingHandCursor);
        header->addWidget(toggleAll_);
        layout->addLayout(header);

        auto* rows = new QWidget();
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(2);
        for (int i = 0; i < titles_.size(); ++i) {
            // Only the label is swapped for an empty title; working_ stores the title itself, so
            // the result matches the caller's list.
            auto* box = new QCheckBox(titles_[i].isEmpty() ? QStringLiteral("（无标题）") : titles_[i]);
            box->setObjectName(QStringLiteral("messageTitleOption%1").arg(i));
            box->setMinimumHeight(36);
            connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
                if (on)
                    working_.insert(titles_[i]);
                else
                    working_.remove(titles_[i]);
                refresh();
            });
            boxes_ << box;
            rowsLayout->addWidget(box);
        }
        rowsLayout->addStretch(1);
        layout->addWidget(new DialogScrollArea(rows), 1);

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        confirm_ = primaryButton(QString());
        confirm_->setObjectName(QStringLiteral("dialogConfirm"));
        connect(confirm_, &QPushButton::clicked, this, [this] { finishWith(working_); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(confirm_, 1);
        layout->addLayout(buttons);
        connect(toggleAll_, &QPushButton::clicked, this, [this] {
            // Decided before the change: with 2 of 3 titles ticked all three become ticked, with 3
            // of 3 the set is emptied.
            if (allTicked())
                working_.clear();
            else
                working_ = QSet<QString>(titles_.begin(), titles_.end());
            refresh();
        });
        // Needs toggleAll_ and confirm_ to exist, so it runs last; it also ticks the boxes of the
        // initial selection.
        refresh();
    }

private:
    bool allTicked() const {
        return std::all_of(titles_.begin(), titles_.end(), [this](const QString& t) { return working_.contains(t); });
    }
    void refresh() {
        for (int i = 0; i < boxes_.size(); ++i) {
            // setChecked() would emit toggled, whose handler calls refresh() again; blocking keeps
            // this pass one-way, from working_ to the boxes.
            const QSignalBlocker block(boxes_[i]);
            boxes_[i]->setChecked(working_.contains(titles_[i]));
        }
        toggleAll_->setText(allTicked() ? QStringLiteral("清空") : QStringLiteral("全选"));
        // Nothing ticked is offered as all titles, so confirming then returns an empty set, which
        // differs from the missing value of a cancel.
        confirm_->setText(working_.isEmpty() ? QStringLiteral("确定（全部标题）")
                                             : QStringLiteral("确定（%1 个标题）").arg(working_.size()));
    }

    QStringList titles_;
    QSet<QString> working_;
    QList<QCheckBox*> boxes_;
    QPushButton* toggleAll_;
    QPushButton* confirm_;
};

}  // namespace

QCoro::Task<std::optional<QSet<QString>>> showMessageTitleSheet(QWidget* parent, QStringList titles,
                                                                QSet<QString> selected) {
    co_return co_await openValueDialog<QSet<QString>>(new MessageTitleSheet(parent, titles, std::move(selected)));
}

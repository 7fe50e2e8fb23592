/*
 * Asks before an upload whether pictures are to be named by their content, and answers through
 * ValueDialog<bool>. The start button finishes with the state of the tick, while cancel, Esc and a
 * click outside leave no value. Box and title are kept as members because the event filter turns a
 * click on the title into a toggle of the box.
 */
#include "ui/attachment/ai_naming_option_dialog.h"

#include "core/attachment/attachment_ai_naming.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/ui_kit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

class AiNamingOptionDialog : public ValueDialog<bool> {
public:
    AiNamingOptionDialog(QWidget* parent, int files, int pictures)
        : ValueDialog<bool>(parent, Placement::centered,
                            {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(u"aiNamingOptionDialog"_s);
        setPreferredWidth(360);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 20, 22, 16);
        layout->setSpacing(10);
        layout->addWidget(plainLabel(u"上传附件"_s, u"dialogTitle"_s));
        // Only a mixed choice names both numbers: 5 files with 2 pictures give "5 个文件，其中 2 个是图片",
        // while 3 files that are all pictures give "3 个图片".
        const QString count = pictures < files
                                  ? u"本次选择 %1 个文件，其中 %2 个是图片。"_s.arg(files).arg(pictures)
                                  : u"本次选择 %1 个图片。"_s.arg(files);
        layout->addWidget(plainLabel(count, u"aiNamingCount"_s));

        // The box in front of a title with its subtitle under it.
        auto* option = new QHBoxLayout();
        option->setSpacing(8);
        auto* tick = new QCheckBox();
        tick->setObjectName(u"ai_naming_tick"_s);
        tick->setChecked(false);
        // The box level with the title's line.
        auto* box = new QVBoxLayout();
        box->setContentsMargins(0, 2, 0, 0);
        box->addWidget(tick);
        // Takes the height left beside the two lines of text, which holds the box at the top.
        box->addStretch(1);
        option->addLayout(box);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        QLabel* title = plainLabel(u"AI 自动命名图片文件"_s, u"aiNamingTitle"_s);
        // A buddy links the label to the box for keyboard focus, but a mouse click on the label
        // does not tick it; the event filter below does that.
        title->setBuddy(tick);
        texts->addWidget(title);
        texts->addWidget(plainLabel(u"按图片内容自动起一个看得懂的名字"_s, u"aiNamingSubtitle"_s));
        option->addLayout(texts, 1);
        layout->addLayout(option);
        // A click on the title ticks the box as well.
        title->setCursor(Qt::PointingHandCursor);
        title->installEventFilter(this);
        tick_ = tick;
        title_ = title;

        layout->addWidget(
            plainLabel(u"不勾选则直接用原文件名上传；非图片文件始终用原文件名。"_s, u"aiNamingHint"_s));
        // The 9 is written into the text, so it has to change together with kAcctMaxNamedPictures.
        if (pictures > kAcctMaxNamedPictures)
            layout->addWidget(
                plainLabel(u"一次最多为 9 张图片取名，其余图片保持原文件名。"_s, u"aiNamingLimit"_s));

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(u"取消"_s);
        cancel->setObjectName(u"dialogCancel"_s);
        // Push buttons in a dialog are auto-default and would take over Enter when focused; with
        // that off here, the start button stays the default.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        QPushButton* start = primaryButton(u"开始上传"_s);
        start->setObjectName(u"ai_naming_start"_s);
        start->setDefault(true);
        // The tick is read at the moment of the click, so the last state counts.
        connect(start, &QPushButton::clicked, this, [this] { finishWith(tick_->isChecked()); });
        buttons->addWidget(start);
        layout->addSpacing(4);
        layout->addLayout(buttons);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event is still passed on to the base class, whose own filtering keeps working and
        // decides whether the event is consumed.
        if (watched == title_ && event->type() == QEvent::MouseButtonRelease) tick_->toggle();
        return ValueDialog<bool>::eventFilter(watched, event);
    }

private:
    QCheckBox* tick_ = nullptr;
    QLabel* title_ = nullptr;
};

}  // namespace

// The result has three states: true and false both start the upload, and nullopt ends it. Testing
// only whether the optional holds a value would lose the choice.
QCoro::Task<std::optional<bool>> showAiNamingOptionDialog(QWidget* context, int files, int pictures) {
    co_return co_await openValueDialog<bool>(new AiNamingOptionDialog(context, files, pictures));
}

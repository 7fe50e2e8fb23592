/*
 * Asks the user the questions the AI needs answered to determine a subject, and provides a small
 * waiting box for the time it is judging. Each question becomes a block of choice tiles with a
 * text field for an own answer. Clicks and typing change the stored answers, typed texts and
 * own-answer marks, and refresh() then brings tiles, fields and the submit button in line with
 * them, so a new handler has to end in refresh() too. submit() reads the stored answers, not the
 * widgets.
 */
#include "ui/acct/vouchers/acct_clarify_dialog.h"

#include "ui/kit/material_icons.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QColor kAcctClarifyDialogTeal = AppColors::kTeal;
const QColor kAcctClarifyDialogIdleGrey = AppColors::kIdleGrey;
const QString kOwnAnswer = QStringLiteral("其他（自己填写）");

using Question = AcctClarifyQuestion;

// One choice: a radio mark and the text, teal while chosen.
class ChoiceTile : public QPushButton {
public:
    ChoiceTile(const QString& key, const QString& text) : QPushButton(text) {
        setObjectName(QStringLiteral("acct_clarify_option_") + key + QLatin1Char('_') + text);
        setProperty("clarifyChoice", true);
        setCursor(Qt::PointingHandCursor);
        // Push buttons in a QDialog are auto-default, so without this Enter could press a tile
        // while the user is typing an answer.
        setAutoDefault(false);
        setIconSize(QSize(20, 20));
        setSelected(false);
    }
    void setSelected(bool selected) {
        // The property is invalid until the first call, so the constructor's setSelected(false)
        // gets through and sets the first icon. Later an unchanged state returns early, which
        // spares the restyling when refresh() visits all tiles at each keystroke.
        if (property("selected").isValid() && property("selected").toBool() == selected) return;
        setProperty("selected", selected);
        setIcon(material_icons::icon(selected ? "radio_button_checked" : "radio_button_unchecked",
                                     selected ? kAcctClarifyDialogTeal : kAcctClarifyDialogIdleGrey));
        // Changing a property does not make Qt evaluate again the style sheet rules that test it.
        // Taking the style off and putting it back does.
        style()->unpolish(this);
        style()->polish(this);
    }
    bool isSelected() const { return property("selected").toBool(); }
};

// Escape and the skip button leave through reject() without building a result, while a click
// outside is ignored, so a stray click does not lose typed text. State is stored by question key
// and not by position: two questions with the same key share choice, answer and typed text.
class AcctClarifyDialog : public ValueDialog<QList<AcctClarifyAnswer>> {
public:
    AcctClarifyDialog(QWidget* parent, const QString& category, int round, QList<Question> questions,
                      const QList<AcctClarifyAnswer>& confirmed)
        : ValueDialog<QList<AcctClarifyAnswer>>(parent, Placement::centered,
                                                {.dismissOnOutsideClick = false, .escapeDismisses = true}),
          questions_(std::move(questions)) {
        setObjectName(QStringLiteral("acctClarifyDialog"));
        setPreferredWidth(420);
        for (const Question& q : questions_) freeText_.insert(q.key, QString());

        auto* head = new QVBoxLayout();
        head->setContentsMargins(22, 20, 22, 6);
        head->setSpacing(4);
        auto* title = new QLabel(QStringLiteral("补充信息：") + category);
        title->setObjectName(QStringLiteral("dialogTitle"));
        // The category comes from outside the dialog, as do the questions and answers below. As
        // plain text, a "<b>" in them shows as it stands instead of being read as markup.
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        head->addWidget(title);
        auto* subtitle = new QLabel(QStringLiteral("AI 需要以下信息才能确定该标签的会计科目（第 %1/%2 轮）")
                                        .arg(round)
                                        .arg(kAcctClarifyMaxRounds));
        subtitle->setObjectName(QStringLiteral("acctClarifyRound"));
        subtitle->setProperty("dialogNote", true);
        subtitle->setWordWrap(true);
        head->addWidget(subtitle);

        auto* content = new QWidget();
        auto* body = new QVBoxLayout(content);
        body->setContentsMargins(22, 6, 22, 8);
        body->setSpacing(8);
        // Earlier answers are shown for reading only. They are not kept in a member, and submit()
        // does not return them.
        if (!confirmed.isEmpty()) {
            body->addWidget(boldLabel(QStringLiteral("已确认：")));
            for (const AcctClarifyAnswer& answer : confirmed) {
                auto* line = new QLabel(QStringLiteral("· ") + answer.question + QStringLiteral(" → ") +
                                        answer.answer);
                line->setObjectName(QStringLiteral("acctClarifyConfirmed"));
                line->setProperty("dialogNote", true);
                line->setTextFormat(Qt::PlainText);
                line->setWordWrap(true);
                body->addWidget(line);
            }
            auto* divider = new QFrame();
            divider->setObjectName(QStringLiteral("acctClarifyDivider"));
            divider->setFixedHeight(1);
            body->addWidget(divider);
        }
        for (int i = 0; i < questions_.size(); ++i) buildQuestion(body, i);
        body->addStretch(1);

        auto* buttons = new QHBoxLayout();
        buttons->setContentsMargins(22, 8, 22, 18);
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* skip = new QPushButton(QStringLiteral("暂不补充"));
        skip->setObjectName(QStringLiteral("acct_clarify_skip"));
        skip->setProperty("textButton", true);
        skip->setAutoDefault(false);
        connect(skip, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(skip);
        submit_ = primaryButton(QStringLiteral("提交并继续判定"));
        submit_->setObjectName(QStringLiteral("acct_clarify_submit"));
        submit_->setAutoDefault(false);
        connect(submit_, &QPushButton::clicked, this, &AcctClarifyDialog::submit);
        buttons->addWidget(submit_);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addLayout(head);
        // Only the questions scroll. Title and buttons stay outside the area, so submit remains in
        // reach however many questions there are.
        layout->addWidget(new DialogScrollArea(content), 1);
        layout->addLayout(buttons);
        // Has to come after the layouts are in place: this first call hides the own-answer fields
        // and gives the submit button its starting state.
        refresh();
    }

private:
    // The widgets of one question that refresh() updates. The pointers own nothing; the widgets
    // belong to the parent their layout gives them.
    struct Block {
        QString key;
        QList<std::pair<ChoiceTile*, QString>> options;
        ChoiceTile* own = nullptr;
        QLineEdit* field = nullptr;
    };

    static QLabel* boldLabel(const QString& text) {
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("acctClarifyHeading"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        return label;
    }

    void buildQuestion(QVBoxLayout* body, int index) {
        const Question& q = questions_[index];
        Block block;
        block.key = q.key;
        body->addSpacing(index == 0 ? 0 : 6);
        body->addWidget(boldLabel(QString::number(index + 1) + QStringLiteral(". ") + q.question));
        if (!q.reason.isEmpty()) {
            auto* reason = new QLabel(QStringLiteral("为什么要问：") + q.reason);
            reason->setObjectName(QStringLiteral("acctClarifyReason"));
            reason->setProperty("dialogNote", true);
            reason->setTextFormat(Qt::PlainText);
            reason->setWordWrap(true);
            body->addWidget(reason);
        }
        for (const QString& option : q.options) {
            auto* tile = new ChoiceTile(q.key, option);
            // Key and option are captured by value because the local references end with this
            // method. freeText_ is left alone, so going back to the own answer brings the typed
            // text back.
            connect(tile, &QPushButton::clicked, this, [this, key = q.key, option] {
                ownKeys_.remove(key);
                answers_.insert(key, option);
                refresh();
            });
            body->addWidget(tile);
            block.options.append({tile, option});
        }
        block.own = new ChoiceTile(q.key, kOwnAnswer);
        connect(block.own, &QPushButton::clicked, this, [this, key = q.key] {
            ownKeys_.insert(key);
            // Takes up what was typed before. On the first click that is empty, which replaces an
            // option chosen earlier and keeps submit disabled until something is typed.
            answers_.insert(key, freeText_.value(key).trimmed());
            refresh();
        });
        body->addWidget(block.own);
        block.field = new QLineEdit();
        block.field->setObjectName(QStringLiteral("acct_clarify_text_") + q.key);
        block.field->setPlaceholderText(QStringLiteral("请输入你的答案"));
        // textEdited is sent for the user's typing and not for setText(), so refresh() can write
        // the field without coming back here. Raw text and trimmed answer are kept apart: after
        // typing "a " the field keeps its space while the answer is "a". Writing the trimmed text
        // back would make it impossible to type "a b".
        connect(block.field, &QLineEdit::textEdited, this, [this, key = q.key](const QString& text) {
            freeText_.insert(key, text);
            answers_.insert(key, text.trimmed());
            refresh();
        });
        body->addWidget(block.field);
        blocks_.append(block);
    }

    // An answer that is missing or only spaces counts as open. With no questions the loop finds
    // nothing open and the result is true.
    bool allAnswered() const {
        for (const Question& q : questions_)
            if (answers_.value(q.key).trimmed().isEmpty()) return false;
        return true;
    }

    // Can run after any change, since it derives everything from the stored state. A field is
    // written only when its text differs, because setText() would move the cursor to the end while
    // the user edits in the middle.
    void refresh() {
        for (const Block& block : blocks_) {
            const bool own = ownKeys_.contains(block.key);
            const QString answer = answers_.value(block.key);
            // While the own answer is chosen no option lights up, even when the typed text equals
            // one: typing "A" beside an option "A" marks the own tile alone.
            for (const auto& [tile, option] : block.options) tile->setSelected(!own && answer == option);
            block.own->setSelected(own);
            // Questions that share a key share one text.
            if (block.field->text() != freeText_.value(block.key))
                block.field->setText(freeText_.value(block.key));
            // isVisibleTo(this) tells whether the field would show along with the dialog, so it
            // also works before the dialog is on screen, when isVisible() is still false. Acting
            // only on a difference moves the focus once, when the field appears, and not at each
            // refresh.
            if (block.field->isVisibleTo(this) != own) {
                block.field->setVisible(own);
                if (own) block.field->setFocus(Qt::OtherFocusReason);
            }
        }
        submit_->setEnabled(allAnswered());
    }

    void submit() {
        // The button is already disabled while an answer is open; this check keeps the rule for
        // any other call.
        if (!allAnswered()) return;
        QList<AcctClarifyAnswer> result;
        // One entry per question in the order asked, with the question's text and not its key.
        // Questions that share a key give separate entries with the same answer.
        for (const Question& q : questions_) result.append({q.question, answers_.value(q.key).trimmed()});
        finishWith(std::move(result));
    }

    QList<Question> questions_;
    // Trimmed answer by question key, picked or typed; there is no entry until the user touches
    // the question.
    QHash<QString, QString> answers_;
    // Typed text with its spaces, kept while an option is chosen.
    QHash<QString, QString> freeText_;
    // Keys whose own-answer tile is chosen; clicking an option takes the key out again.
    QSet<QString> ownKeys_;
    QList<Block> blocks_;
    QPushButton* submit_ = nullptr;
};

}  // namespace

// The parameters are values because the coroutine can outlast the caller's arguments, and a
// reference might dangle after the first wait.
QCoro::Task<std::optional<QList<AcctClarifyAnswer>>> showAcctClarifyDialog(
    QWidget* context, QString category, int round, QList<AcctClarifyQuestion> questions,
    QList<AcctClarifyAnswer> confirmed) {
    co_return co_await openValueDialog<QList<AcctClarifyAnswer>>(
        new AcctClarifyDialog(context, category, round, std::move(questions), confirmed));
}

// Has no button and ignores both Escape and clicks outside, so the user cannot end it. The code
// that opens it has to close it once the judging is over.
AcctJudgingDialog::AcctJudgingDialog(QWidget* parent)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = false}) {
    setObjectName(QStringLiteral("acctJudgingDialog"));
    setPreferredWidth(240);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(new Spinner(nullptr, Spinner::Tone::accent, 20));
    auto* text = new QLabel(QStringLiteral("AI 正在判定科目…"));
    text->setObjectName(QStringLiteral("acctJudgingText"));
    layout->addWidget(text);
    layout->addStretch(1);
}

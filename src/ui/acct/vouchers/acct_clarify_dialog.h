#pragma once

#include "core/acct/mapping/acct_clarify.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// The highest round of AI clarification a category goes through.
inline constexpr int kAcctClarifyMaxRounds = 2;

// "补充信息：" + category: the AI's questions of round `round` (of kAcctClarifyMaxRounds), each
// with its choices and "其他（自己填写）", above the answers confirmed in earlier rounds.
// "提交并继续判定" is enabled once every question has an answer that is not blank, and answers
// this round's answer per question in order, answers trimmed; "暂不补充", Esc or the context going away
// answer nothing. A click beside the dialog does not close it. Sends nothing itself.
QCoro::Task<std::optional<QList<AcctClarifyAnswer>>> showAcctClarifyDialog(
    QWidget* context, QString category, int round, QList<AcctClarifyQuestion> questions,
    QList<AcctClarifyAnswer> confirmed);

// The overlay "AI 正在判定科目…" shown while the AI decides: a card with a small turning circle.
// The user cannot close it (Esc and clicks beside it do nothing); whoever opened it closes it.
class AcctJudgingDialog : public AppDialog {
    Q_OBJECT
public:
    explicit AcctJudgingDialog(QWidget* parent);
};

#pragma once

#include "core/acct/subjects/acct_subject_chart.h"
#include "core/acct/subjects/acct_subject_editors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

// The code, name and content texts the chart page keeps for its editors: they keep their text
// between dialogs until the next dialog clears them.
struct AcctSubjectTexts {
    QString code;
    QString name;
    QString content;
};

// "新增会计科目": resolves with the new top-level subject's fields once "保存" passed the dialog's
// checks (a code, not taken, a name); nothing when cancelled. A refused "保存" shows its reason
// and keeps the dialog open.
QCoro::Task<std::optional<AcctSubjectSave>> showAcctNewSubjectDialog(QWidget* parent,
                                                                     AcctChartSubjects subjects,
                                                                     std::shared_ptr<AcctSubjectTexts> texts);

// "新增下级科目：…" under `parent` with the code of `plan`: the sub-subject's fields, or nothing.
QCoro::Task<std::optional<AcctSubjectSave>> showAcctChildSubjectDialog(
    QWidget* parent, AcctChartSubject subjectParent, AcctChildPlan plan,
    std::shared_ptr<AcctSubjectTexts> texts);

// "「…」的可搭配科目": two sets of chips over the candidates; resolves with the debit and credit
// partner codes in their order on "保存", nothing otherwise.
QCoro::Task<std::optional<std::pair<QStringList, QStringList>>> showAcctPairingDialog(
    QWidget* parent, AcctChartSubject subject, AcctChartSubjects candidates, QStringList debit,
    QStringList credit);

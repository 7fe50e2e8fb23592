#pragma once

#include "core/acct/subjects/acct_subject_pairs.h"
#include "core/acct/subjects/acct_subject_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The chart of subjects page's data: the subjects read once into typed rows, the rules that decide
// what a row offers (disable, delete, sub-subjects) and the words it shows, and the controller that
// reads the chart and sends each change. Nothing here touches widgets.

// Statutory ("is_system") or one of the built-in extension subjects.
bool acctChartIsSystem(const AcctChartSubject& subject);
// code + " " + name, trimmed.
QString acctChartLabel(const AcctChartSubject& subject);
// "一级科目", "二级科目", "三级科目".
QString acctChartLevelText(int level);
// "资产类", "负债类", "业主权益类", "成本类", else "损益类".
QString acctChartCategoryText(const QString& category);
// "借方" for anything but "CREDIT", which is "贷方".
QString acctChartSideText(const QString& direction);
// Level words · category words · side + "方余额".
QString acctChartSummaryLine(const AcctChartSubject& subject);
// "系统预置（内置扩展）", "法规定义" or "用户自定义".
QString acctChartSourceText(const AcctChartSubject& subject);

// Indexes of the subjects below the trimmed code, depth first in pre-order, each level walked in
// list order (parent codes compared as sent).
QList<int> acctChartDescendants(const AcctChartSubjects& subjects, const QString& code);
// The sub-subjects in reverse pre-order, then the subject: each before its own parent.
QList<int> acctChartDeletionOrder(const AcctChartSubjects& subjects, int index);
// Why a subject may not be deleted: statutory, voucher entries, an opening balance, the category
// map, in that order; nothing when it may.
std::optional<QString> acctChartBlockReason(const AcctChartSubject& subject,
                                            const QSet<QString>& mappedCodes);

struct AcctDeleteHint {
    QString text;
    // Red when deleting is refused, grey otherwise.
    bool blocked = false;
};
AcctDeleteHint acctChartDeleteHint(const AcctChartSubjects& subjects, int index,
                                   const QSet<QString>& mappedCodes);
// The refusal shown for "删除" before anything is asked; nothing when the chain may go.
std::optional<QString> acctChartDeleteRefusal(const AcctChartSubjects& subjects, int index,
                                              const QSet<QString>& mappedCodes);
// The labels of the sub-subjects with a code, in pre-order, joined by "、"; past four, the first
// four and " 等".
QString acctChartDescendantLabelText(const AcctChartSubjects& subjects, const QString& code);
// The question of the delete confirmation.
QString acctChartDeleteQuestion(const AcctChartSubjects& subjects, int index);
// The toast after every deletion of the chain was accepted.
QString acctChartDeletedText(const AcctChartSubjects& subjects, int index);

// Voucher entries or the category map use the subject.
bool acctChartIsUsed(const AcctChartSubject& subject, const QSet<QString>& mappedCodes);
// "已被 N 条凭证分录引用" and "已被「类别 → 科目映射」使用" joined by "，"; "已被使用" for neither.
QString acctChartUsedReason(const AcctChartSubject& subject, const QSet<QString>& mappedCodes);
// The refusal of "停用"; nothing when the subject may be disabled.
std::optional<QString> acctChartDisableRefusal(const AcctChartSubject& subject,
                                               const QSet<QString>& mappedCodes);

// Trimmed codes of every loaded subject, active or not.
QSet<QString> acctChartExistingCodes(const AcctChartSubjects& subjects);
// A chart that holds a two-character code starting with "0" is a simple-book chart.
bool acctChartIsSimpleBook(const AcctChartSubjects& subjects);
// acctNextChildCode of the subject's code among the existing codes.
QString acctChartNextChildCode(const AcctChartSubjects& subjects, const AcctChartSubject& subject);

// One line under a row's title, with what its colour says.
struct AcctChartRowLine {
    enum class Tone {
        secondary,
        reportLine,
        fallbackReportLine,
        description,
        missingDescription,
        deleteBlocked,
        deleteAllowed
    };
    QString text;
    Tone tone = Tone::secondary;
    bool operator==(const AcctChartRowLine&) const = default;
};
// The lines under the title of the subject at `index`, in the order they are shown.
QList<AcctChartRowLine> acctChartRowLines(const AcctChartSubjects& subjects, int index,
                                          const QSet<QString>& mappedCodes);

// One entry of a row's menu: "child", "enable", "delete" or "pairing".
struct AcctChartMenuEntry {
    QString value;
    QString label;
    bool destructive = false;
};
// The entries whose condition holds, in order. `editors`: the sub-subject and pairing editors are
// there to open.
QList<AcctChartMenuEntry> acctChartMenuEntries(const AcctChartSubjects& subjects, int index, bool editors);

// A subject as a save sends it: a new one, or a loaded one disabled or enabled again. Empty
// texts and an absent level are not sent.
struct AcctSubjectSave {
    QString code;
    QString name;
    QString category;
    QString direction;
    QString subCategory;
    // Sent even when empty for a sub-subject.
    std::optional<QString> parentCode;
    std::optional<int> level;
    bool isActive = true;
    QString description;
    bool operator==(const AcctSubjectSave&) const = default;
};
// The subject disabled (by its trimmed code) or enabled again (by its code as loaded).
AcctSubjectSave acctChartActiveSave(const AcctChartSubject& subject, bool active);

// What a change answered: the service's message when it refused.
struct AcctSubjectOutcome {
    bool success = false;
    QString message;
};

// The controller of the chart page.
class AcctSubjectChart : public QObject {
    Q_OBJECT
public:
    AcctSubjectChart(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    bool isLoading() const { return loading_; }
    // The message of a failed read; "" otherwise.
    const QString& errorText() const { return errorText_; }
    // In the order the service sent them.
    const AcctChartSubjects& subjects() const { return subjects_; }
    // Indexes of subjects() in tree order.
    const QList<int>& treeOrder() const { return treeOrder_; }
    const QSet<QString>& mappedCodes() const { return mapped_; }

    // Reads pairings, chart and category map; an overtaken read changes nothing.
    QCoro::Task<> load();
    QCoro::Task<AcctSubjectOutcome> saveSubject(AcctSubjectSave subject);
    QCoro::Task<AcctSubjectOutcome> deleteSubject(QString code);
    // Kept for the ledger's later lookups once the service took it.
    QCoro::Task<AcctSubjectOutcome> savePairing(QString code, QStringList debitPartners,
                                                QStringList creditPartners);
    // The ledger's own pairing of the subject; none without one.
    std::optional<AcctSubjectPairing> pairing(const QString& code) const;

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool loading_ = true;
    QString errorText_;
    AcctChartSubjects subjects_;
    QList<int> treeOrder_;
    QSet<QString> mapped_;
    quint64 generation_ = 0;
};

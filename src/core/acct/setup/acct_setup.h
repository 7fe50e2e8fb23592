#pragma once

#include "base/json_util.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The set-up wizard's readings and bodies: what a profile or an opening reply says, the rows as the
// opening rules read them, and the two bodies it posts. Pure; none fails.

// One opening row as typed: the subject code and the two amount texts.
struct AcctOpeningRowText {
    QString code;
    QString debit;
    QString credit;
    friend bool operator==(const AcctOpeningRowText&, const AcctOpeningRowText&) = default;
};

// "简易账", "第三档账册", anything else "复式账".
QString acctSetupBookTypeName(const QString& bookType);

// The opening card's two guides for the book type, each naming that chart's own subjects as the
// chart names them: what to enter (with where each figure comes from) and how to enter it once the
// subjects are there.
QString acctOpeningWhatToEnterText(const QString& bookType);
QString acctOpeningHowToEnterText(const QString& bookType);
// The owner's capital subject of the chart as it names it ("21 业主资金" in simple books,
// "301 业主投资" in double-entry ones); "301 业主投资" when the list holds neither.
QString acctOpeningOwnerSubjectLabel(const Json& subjects);

// What a registered profile brings to the wizard.
struct AcctSetupProfile {
    bool registered = false;
    bool enabled = false;
    // Through acctProfileBookType; none when not registered or unknown.
    std::optional<QString> bookType;
    // The number's own text when above 0 ("150000", "1234.5"); none otherwise.
    std::optional<QString> capitalText;
    std::optional<QString> salesText;
    bool filed = false;
    // "start_year" above 0; "start_month" within 1..12.
    std::optional<int> startYear;
    std::optional<int> startMonth;
    // The items' texts when "basic_forms" is a non-empty list.
    std::optional<QStringList> basicForms;
};
AcctSetupProfile acctReadSetupProfile(const Json& data);

// The status text the judged line shows after a registered profile was read.
QString acctSetupStatusText(bool enabled, const QString& bookType);

// What an opening reply says.
struct AcctSetupOpening {
    QList<AcctOpeningRowText> rows;
    bool carriedForward = false;
    std::optional<int> sourceYear;
    bool locked = false;
    bool carriedBalanceOk = true;
    // The years that have openings ("opening_years"), ascending, without repeats.
    QList<int> years;
    // The rows are the ones the December close of the year before wrote: they can only be read.
    bool writtenByClose = false;
};
// Items that are no maps, or whose trimmed code is empty, are skipped; an amount of 0 (or none)
// becomes "", any other its two-decimal text.
AcctSetupOpening acctReadSetupOpening(const Json& data);

// All rows as {"subject_code", "debit", "credit"} with the texts as typed.
Json acctOpeningRowsAsStrings(const QList<AcctOpeningRowText>& rows);
// The rows with a trimmed code and at least one trimmed amount, in the same form.
Json acctFilledOpeningRows(const QList<AcctOpeningRowText>& rows);
// Whether any row has both amounts filled (trimmed).
bool acctOpeningHasBothColumns(const QList<AcctOpeningRowText>& rows);

// The decimal value of a typed amount; 0 when it does not parse.
double acctSetupAmountOf(const QString& text);

struct AcctSetupAnswers {
    QString phone;
    qint64 ledgerId = 0;
    QString bookType;
    QString capitalText;
    QString salesText;
    bool filed = false;
    QStringList basicForms;
    int startYear = 0;
    int startMonth = 1;
};
// {"phone", "ledger_id", "enabled", "book_type", "registered_capital", "monthly_sales", "filed",
// "filed_at" (now as yyyy-MM-dd HH:mm:ss when filed, else ""), "basic_forms", "start_year",
// "start_month"} in this order.
Json acctSetupProfileBody(const AcctSetupAnswers& answers, bool enabled, const QDateTime& now);
// {"phone", "ledger_id", "year", "rows": the filled rows as {"subject_code" as typed,
// "debit_balance", "credit_balance"}}.
Json acctSetupOpeningBody(const QString& phone, qint64 ledgerId, int year, const QList<AcctOpeningRowText>& rows);

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The set-up wizard's typed values: what a profile or an opening reply says, the rows as typed and
// the answers it saves, with their words. The readers of the replies and the bodies it posts are in
// acct_setup_wire.h (core only). Pure; none fails.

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
// Why openings must equal last year's carry forward, after the service's reason, naming what the
// book type's books would lose.
QString acctOpeningMismatchWhyText(const QString& bookType);

// The wizard's grey tips for the book type; only books that keep journals and a general ledger
// (FULL and SIMPLE) are told those must be bound books.
QString acctSetupTipsText(const QString& bookType);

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

// The status text the judged line shows after a registered profile was read.
QString acctSetupStatusText(bool enabled, const QString& bookType);

// What an opening reply says.
struct AcctSetupOpening {
    QList<AcctOpeningRowText> rows;
    bool carriedForward = false;
    std::optional<int> sourceYear;
    bool locked = false;
    // The closed months ("2026-03", "2026-01 至 2026-03") when they alone lock the set-up; "" when
    // nothing locks it or the books themselves do.
    QString lockedClosedMonths;
    bool carriedBalanceOk = true;
    // The years that have openings ("opening_years"), ascending, without repeats.
    QList<int> years;
    // The rows are the ones the December close of the year before wrote: they can only be read.
    bool writtenByClose = false;
};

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

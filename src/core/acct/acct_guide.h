#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The compliance tip switches of the accounting screens, for the whole run of the process: all
// tips, and the debit/credit explanation by itself. Both start on; they are kept in
// "<documents>/moss_tally_acct_guide.json" as {"guide_enabled", "debit_credit_hint"}, and only
// the boolean false switches a tip off. Every failure to read or write the file is silent: the
// switches in memory keep deciding. Use on the user-interface thread only.
class AcctGuide {
public:
    AcctGuide() = delete;

    static inline const QString kFileName = QStringLiteral("moss_tally_acct_guide.json");
    // The hint key of the cards that explain debit and credit.
    static inline const QString kDebitCreditHint = QStringLiteral("debit_credit_hint");

    static QString filePath();

    // Reads the file once per run (later calls return at once, whatever the first one found).
    static QCoro::Task<> load();
    // False while the tips are off; otherwise the debit/credit switch for kDebitCreditHint and true
    // for any other key or none.
    static bool hintVisible(const std::optional<QString>& hintKey = std::nullopt);
    // Set the switch at once, then write both switches to the file.
    static QCoro::Task<> setEnabled(bool enabled);
    static QCoro::Task<> setDebitCreditHint(bool enabled);

    static bool enabled() { return enabled_; }
    static bool debitCreditHint() { return debitCreditHint_; }
    static bool isLoaded() { return loaded_; }

    static void resetForTesting();

private:
    static void save();

    static inline bool enabled_ = true;
    static inline bool debitCreditHint_ = true;
    static inline bool loaded_ = false;
};

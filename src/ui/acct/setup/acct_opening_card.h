#pragma once

#include "core/acct/setup/acct_opening_card.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class AcctSetupPage;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class QVBoxLayout;

// The opening balances of the set-up wizard: guides, the carried-forward and locked boxes, the
// totals, the pairing and issue cards, one editor per row and the add button. It holds no state of
// its own: the rows, the active row and side, the subjects and the locked flag are the page's,
// and every edit goes back to the page, which calls refresh(). Row editors are made again only when
// the rows or the subjects change in number (or the page locks), so typing keeps its field.
class AcctOpeningCard : public QWidget {
    Q_OBJECT
public:
    explicit AcctOpeningCard(AcctSetupPage* page);
    void refresh();
    // Brings the row into view and gives its subject the focus once the rebuilt card is laid out:
    // a row just added stays where the user looks instead of the page jumping to its top.
    void revealRow(int index);

private:
    struct RowEditor {
        QFrame* frame = nullptr;
        QComboBox* subject = nullptr;
        QLineEdit* debit = nullptr;
        QLineEdit* credit = nullptr;
        QLabel* debitLabel = nullptr;
        QLabel* creditLabel = nullptr;
        QLabel* hint = nullptr;
        QPushButton* remove = nullptr;
    };
    void rebuild();
    QString structureKey() const;

    AcctSetupPage* page_;
    QString key_;
    QVBoxLayout* layout_;
    QLabel* totals_ = nullptr;
    QVBoxLayout* pairing_ = nullptr;
    QVBoxLayout* issues_ = nullptr;
    QList<RowEditor> editors_;
};

// "期初余额填借方还是贷方？": the rule, the two columns of a business's worth, the ledger's own
// subjects by side (at most 12 each, "（暂无可选科目）" for none), the owner's capital subject the
// usual gap goes to, and the two special cases.
QCoro::Task<> showAcctOpeningDirectionGuide(QWidget* parent, AcctOpeningGuideLists lists, QString ownerLabel);

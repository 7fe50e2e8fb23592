#pragma once

#include "core/acct/setup/acct_opening_card.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class AcctDebitCreditHintCard;
class AcctListAddRow;
class AcctSetupWizard;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class QVBoxLayout;

// The opening balances of the set-up wizard: guides, the carried-forward and locked boxes, the
// totals, the pairing and issue cards, one editor per row and the add button. It holds no state of
// its own: the rows, the active row and side, the subjects and the locked flag are the wizard's,
// and every edit goes to the wizard, whose row signal redraws the card. A redraw changes only what
// differs: editors are added or taken away at the end as the rows grow or shrink, so typing keeps
// its field. What it cannot do itself (a toast, the direction guide) it asks of its page.
class AcctOpeningCard : public QWidget {
    Q_OBJECT
public:
    explicit AcctOpeningCard(AcctSetupWizard* wizard, QWidget* parent = nullptr);
    // Shows what the wizard holds now.
    void refresh();
    // The add control: a new row, or the refusal told (a shortcut reaches it when the button is off).
    void addRow();

signals:
    void toastRequested(const QString& text);
    void directionGuideRequested();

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
    RowEditor makeEditor(int index);
    void fillSubjects(QComboBox* box, const QList<AcctOpeningSubjectOption>& options, const QString& code);
    void refreshNotes();
    void refreshCards(const AcctOpeningCardView& view);
    void refreshRows(const AcctOpeningCardView& view);
    void addRowForGap(const QString& side, const QString& amount);
    // Brings the row into view and gives its subject the focus once the card is laid out: a row
    // just added stays where the user looks instead of the page jumping to its top.
    void revealRow(int index);

    AcctSetupWizard* wizard_;
    QVBoxLayout* layout_;
    QLabel* what_;
    QLabel* how_;
    QPushButton* guide_;
    // The boxes and hint cards, each made in its place when it applies and taken away when it no
    // longer does.
    struct Slot {
        QVBoxLayout* layout = nullptr;
        QWidget* widget = nullptr;
    };
    Slot basicBox_;
    Slot carriedBox_;
    Slot closedBox_;
    Slot lockedBox_;
    QLabel* totals_;
    Slot pairing_;
    Slot issue_;
    QVBoxLayout* rows_;
    QList<RowEditor> editors_;
    // The subjects the drop-downs hold, as a text, so they are filled again only when it changes.
    QString optionsShown_;
    AcctListAddRow* add_;
};

// "期初余额填借方还是贷方？": the rule, the two columns of a business's worth, the ledger's own
// subjects by side (at most 12 each, "（暂无可选科目）" for none), the owner's capital subject the
// usual gap goes to, and the two special cases.
QCoro::Task<> showAcctOpeningDirectionGuide(QWidget* parent, AcctOpeningGuideLists lists, QString ownerLabel);

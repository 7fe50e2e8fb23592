#pragma once

// The screens and shared controls of compliant books. For now: the compliance tip card that the
// accounting screens show above the steps it explains.

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QString>
#include <optional>

class QLabel;

// A pale amber card that explains why a step is required and on which rule it rests: a light bulb,
// the title in bold and a close button ("我懂了，不再提示") on the first row, the body as plain text
// (markers such as "**" shown as they are), then "依据：" and the basis in a smaller brownish line.
// It takes no space while AcctGuide hides its tips (see AcctGuide::hintVisible); a card already
// shown learns of a change made elsewhere when refresh() runs (its screen repaints).
//
// Closing it switches off all tips (no hint key) or the debit/credit explanation (hint key
// "debit_credit_hint"), hides the card and, while its screen is shown, tells the user where to
// switch them on again.
class AcctGuideCard : public QFrame {
    Q_OBJECT
public:
    AcctGuideCard(QString title, QString body, QString basis, std::optional<QString> hintKey = std::nullopt,
                  QWidget* parent = nullptr);

    const std::optional<QString>& hintKey() const { return hintKey_; }
    // Replaces the body (same markers as the constructor's).
    void setBody(const QString& body);
    // Shows the card when AcctGuide lets its tips show, hides it otherwise.
    void refresh();

private:
    QCoro::Task<> close();

    std::optional<QString> hintKey_;
    QLabel* body_ = nullptr;
};

#pragma once

#include "core/acct/subjects/acct_subject_tag.h"

#include <QFrame>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

class QLabel;
class QPushButton;

// The small controls the accounting screens share: the debit/credit hint box, the subject row of
// drop-down lists, the add row at the foot of a list and the page body that scrolls as a whole
// below a minimum height. They take their content when made; the hint box takes new content too.

enum class AcctHintTone { info, warning, error };

// A rounded box in the tone's colours: the title (bold), the body, the second text, the subjects
// line (only with a subject label) and an optional action button, each only when present.
class AcctDebitCreditHintCard : public QFrame {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString body;
        QString secondText;
        QString subjectLabel;
        QString side;
        QStringList partnerLabels;
        QStringList reversedLabels;
        // No button when empty.
        QString actionText;
        std::function<void()> action;
        AcctHintTone tone = AcctHintTone::warning;
    };
    explicit AcctDebitCreditHintCard(Content content, QWidget* parent = nullptr);
    // Shows other content in the same lines: a field being typed keeps its place and focus.
    void setContent(Content content);
    // The texts shown, top to bottom (the action's text last).
    QStringList shownTexts() const;

private:
    QLabel* title_;
    QLabel* body_;
    QLabel* second_;
    QLabel* subjects_;
    QWidget* action_;
    QLabel* actionIcon_;
    QLabel* actionText_;
    std::function<void()> onAction_;
    AcctHintTone tone_ = AcctHintTone::warning;
};

// The row: the text ("code name") cut with an ellipsis after one line (`singleLine`) or two, then
// the tags.
QWidget* acctSubjectOptionRow(const QString& text, const QList<AcctSubjectTag>& tags,
                              bool singleLine = false);

// The add control at the foot of a list, centred, with `bottomSpacing` below: a round "+" without
// a label, a "+ label" text button with one; the tooltip over either.
// A list item delegate that draws its own text: the base draws only the item's panel (background,
// selection, focus), never the model's text a second time under the delegate's own.
class AcctOwnTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void paintPanel(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

class AcctListAddRow : public QWidget {
    Q_OBJECT
public:
    AcctListAddRow(QString tooltip, std::function<void()> action, QString label = QString(),
                   int bottomSpacing = 24, QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }

private:
    QPushButton* button_;
};

// A page body that keeps its column at least `minimumHeight` high: while the body is at least that
// high the column fills it; lower, the whole column scrolls instead of being squeezed.
class AdaptiveBodyHeight : public QScrollArea {
    Q_OBJECT
public:
    AdaptiveBodyHeight(int minimumHeight, QWidget* column, QWidget* parent = nullptr);
    // Whether the column scrolls now.
    bool scrolls() const;
};

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One question the AI asks before it decides a category's subjects.
struct AcctClarifyQuestion {
    QString key;
    QString question;
    QStringList options;
    // Why it asks; trimmed.
    QString reason;
};

// One answered question, as the next suggestion request carries it.
struct AcctClarifyAnswer {
    QString question;
    QString answer;

    bool operator==(const AcctClarifyAnswer&) const = default;
};

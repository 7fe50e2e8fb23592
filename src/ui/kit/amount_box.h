#pragma once

#include <QFrame>
#include <QString>

class QLineEdit;

// The frame of an amount field that looks like one input: the "¥ " prefix and the edit, taking the
// focus colour of the edit inside it (the property "focused"). Its object names are `name` +
// "AmountBox" and `name` + "AmountPrefix", which the style sheet keys on.
class AmountBox : public QFrame {
public:
    AmountBox(QLineEdit* edit, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
};

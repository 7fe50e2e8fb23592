#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// A row of lines (icon, texts, chevron) that acts as one button: a click, Enter or Space taps it.
// Unlike a push button it takes the height its lines need, wrapped lines included.
class AcctTapRow : public QFrame {
    Q_OBJECT
public:
    explicit AcctTapRow(QWidget* parent = nullptr);
    // Taps it as a click does (nothing while disabled).
    void click();

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool pressed_ = false;
};

// A plain-text label that wraps and lets clicks through to the row it stands in, drawn by the style
// sheet's rule for its text role (see acct_parts::roleLabel; none when null) or its object name.
QLabel* acctTapRowLabel(const QString& text, const char* role, const QString& objectName = QString());

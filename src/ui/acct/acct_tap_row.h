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

// A plain-text label that wraps and lets clicks through to the row it stands in, with an optional
// style sheet and object name.
QLabel* acctTapRowLabel(const QString& text, const QString& css = QString(), const QString& objectName = QString());

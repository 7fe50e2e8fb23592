#pragma once

#include <QString>
#include <QWidget>

// Stands in for an accounting screen that is not built yet: the app bar with the screen's title
// and "「title」即将开放". The back button closes it; it returns nothing.
class AcctPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit AcctPlaceholderPage(const QString& title, QWidget* parent = nullptr);
    const QString& title() const { return title_; }

private:
    QString title_;
};

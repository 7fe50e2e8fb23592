#pragma once

#include "core/account/information_lists.h"

#include <QString>
#include <QWidget>

class LoadStateStack;
class QPlainTextEdit;

// A read-only list of the "关于" rows: the app bar with the title and the rows in a scrolling column.
class InfoListPage : public QWidget {
    Q_OBJECT
public:
    InfoListPage(const QString& title, const QList<InfoListRow>& rows, QWidget* parent = nullptr);
};

// "个人信息收集使用清单".
class PersonalInfoCollectionListPage : public InfoListPage {
    Q_OBJECT
public:
    explicit PersonalInfoCollectionListPage(QWidget* parent = nullptr);
};

// "第三方信息共享清单".
class ThirdPartySharingListPage : public InfoListPage {
    Q_OBJECT
public:
    explicit ThirdPartySharingListPage(QWidget* parent = nullptr);
};

// "开源许可": the notices packaged with the application, shown unchanged (no Markdown rendering)
// and selectable; the app bar's button opens the toolkit's own licence page.
class ThirdPartyLicensesPage : public QWidget {
    Q_OBJECT
public:
    explicit ThirdPartyLicensesPage(QWidget* parent = nullptr);

    // The notices read when the page opens; tests point it elsewhere.
    static inline QString noticesPath = QStringLiteral(":/THIRD_PARTY_NOTICES.md");

    // The text on screen: the notices, or the failure message.
    QString text() const { return text_; }
    bool isLoading() const { return loadingNotices_; }

private:
    void load();

    LoadStateStack* body_;
    QPlainTextEdit* view_;
    QString text_;
    bool loadingNotices_ = true;
};

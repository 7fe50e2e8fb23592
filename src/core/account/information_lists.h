#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The constant content of the two information lists of the "关于" rows: what personal information
// is collected and why, and what is shared with other parties.
struct InfoListRow {
    enum class Kind {
        intro,    // a paragraph of smaller grey text
        section,  // a heading, numbered "一、", "二、", … in order
        item,     // a bold title with its detail lines ("收集目的：…")
    };
    Kind kind = Kind::intro;
    QString text;
    QStringList details;
};

// "个人信息收集使用清单": the opening paragraph, seven sections with thirteen items, the closing one.
const QList<InfoListRow>& personalInfoCollectionRows();
// "第三方信息共享清单".
const QList<InfoListRow>& thirdPartySharingRows();

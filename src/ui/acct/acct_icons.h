#pragma once

#include <QApplication>
#include <QIcon>
#include <QStyle>

// The open-folder icon of the application style, shown on the entries that import voucher pictures.
inline QIcon acctVoucherImportEntryIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
}

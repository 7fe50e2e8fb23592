/*
 * Builds one parentless button for a jump bar; whoever calls it must place it in a layout or
 * delete it, and connect its click, since none is wired here.
 */
#include "ui/acct/mapping/acct_map_nav_button.h"

#include "ui/kit/app_colors.h"
#include "ui/kit/material_icons.h"

#include <QPushButton>

QPushButton* acctMapNavButton(const QString& label, const QString& iconName, const QString& objectName) {
    auto* button = new QPushButton(material_icons::icon(iconName, AppColors::kTeal), label);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Colour, size and padding: QPushButton[acctMapNav="true"] in the style sheet.
    button->setProperty("acctMapNav", true);
    return button;
}

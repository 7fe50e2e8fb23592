#pragma once

#include <QWidget>

// The first page until the start-up gate takes its place.
class StartPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit StartPlaceholderPage(QWidget* parent = nullptr);
};

#pragma once

class QLabel;
class QWidget;

// The small "AI 生成" badge that marks what the accounting AI decided (a category's subjects, a
// register): the text in the accounting teal at `fontSize` pixels, in a box tinted and outlined in
// the same teal.
QLabel* acctAiBadge(int fontSize = 9, QWidget* parent = nullptr);

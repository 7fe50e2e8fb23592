// The floor of the start probe (bench/start_probe.py): a bare Qt Widgets window of 800 by 500
// showing one line of Chinese text in the client's font, so that it loads a CJK font as every page
// of the client must; nothing else.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont font = app.font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(11);
    app.setFont(font);
    QLabel window(QStringLiteral("青禾簿，记下每一笔"));
    window.setWindowTitle(QStringLiteral("bare"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(800, 500);
    window.show();
    return app.exec();
}

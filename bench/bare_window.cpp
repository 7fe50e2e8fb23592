// The floor of the start probe (bench/start_probe.py): a bare Qt Widgets window of the client's size,
// nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(420, 860);
    window.show();
    return app.exec();
}

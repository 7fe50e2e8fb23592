// How long one frame of the park's petting effect takes with 200 live particles: one physics step
// and the paint of the whole scene into an image of the window's size. Run by hand:
//
//     cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
//     cmake --build build-release --target bench_pet_effect
//     QT_QPA_PLATFORM=offscreen build-release/bin/bench_pet_effect
//
// Each figure is the median and the worst of 300 frames, per effect kind; the target is a median
// frame within 4 ms, printed with PASS or FAIL (exit code 1 when one is missed).

#include "bench_targets.h"
#include "ui/park/park_pet_widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(420, 900);
    constexpr int kParticles = 200;
    constexpr int kFrames = 300;
    BenchTargets targets;
    for (int kind = 0; kind < 3; ++kind) {
        PetEffectOverlay overlay(&window, kind, 3, QStringLiteral("ocean"));
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> times;
        for (int frame = 0; frame < kFrames; ++frame) {
            // Taps keep about 200 particles alive.
            while (overlay.effect().particles().size() < kParticles)
                overlay.effect().spawnBurst(QPointF(200, 400), 10);
            QElapsedTimer timer;
            timer.start();
            overlay.advance();
            QPainter painter(&image);
            overlay.paintScene(painter, QSizeF(image.size()));
            painter.end();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        std::printf("kind %d: %d particles, worst frame %.2f ms\n", kind, kParticles, times.back());
        targets.below("kind " + std::to_string(kind) + ": the median frame", times[times.size() / 2], 4);
    }
    return targets.finish();
}

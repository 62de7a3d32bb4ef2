// The cost of one frame of the mascot overlay: the whole scene (mascot,
// "z z Z", speech bubble) painted in the pose that covers the most pixels.

#include "Mascot/mirukpicture.h"
#include "Mascot/mirukscene.h"
#include "mascot/mirukanimation.h"
#include "mascot/mirukcue.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// The pose with the largest mascot area among the built-in animations.
MirukPose largestPose()
{
    MirukPose largest;
    for (const MirukAnimation &animation : MirukAnimation::all()) {
        for (int step = 0; step <= 100; ++step) {
            const MirukPose pose = animation.pose(step / 100.0);
            if (pose.s * pose.s * pose.sy > largest.s * largest.s * largest.sy)
                largest = pose;
        }
    }
    largest.o = 1;
    return largest;
}

void paintFrame(benchmark::State &state)
{
    const qreal ratio = qreal(state.range(0));
    const std::optional<MirukPicture> image = MirukPicture::load();
    if (!image) {
        state.SkipWithError("no mascot picture");
        return;
    }
    const MirukCue cue = MirukCue::macLocalized(10, 600);
    MirukScene scene(*image, ratio, cue.title, cue.message);
    scene.setFrame({largestPose(), QStringLiteral("zzz")}, 1);
    QImage target(scene.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        scene.paint(painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(paintFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

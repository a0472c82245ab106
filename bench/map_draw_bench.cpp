// A full redraw of the DX map, as the window does it on every new DX and the plot once.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include <string>

#include "geo/shorelines.h"
#include "map/map_drawing.h"

namespace {

// Times painting a map of ten thousand dots into an in-memory image, and separately the reading of
// shoreline files. Both drawing benchmarks build the same fixed scene before their timed loops, so
// the loops measure painting and not the making of data. The second one passes a view as well,
// whose zoom either stays put or changes on each pass. The Qt application has to exist before the
// benchmarks run, which is why the program has its own main.
brenlow::MapScene tenThousandDots() {
    brenlow::MapScene scene;
    scene.stationLatitude = 52.1;
    scene.stationLongitude = 5.2;
    scene.stationLocator = "JO22HC";
    scene.periodLabel = "Last 30 days";
    for (int i = 0; i < 10000; ++i) {
        brenlow::MapDot d;
        // Integer division and remainder lay the dots out as a 100 by 100 grid: dot 250 gets
        // latitude 30 + 50 * 0.45 = 52.5 and longitude -25 + 2 * 0.6 = -23.8.
        d.latitude = 30 + (i % 100) * 0.45;
        d.longitude = -25 + (i / 100) * 0.6;
        // The oldest dot is 9999 * 250 = 2,499,750 seconds old, just under 29 days, so the ages
        // fit the thirty days of the label.
        d.ageSeconds = i * 250.0;
        d.spotted = i % 5 == 0;
        d.mmsi = 200000000 + i;
        d.km = 300 + i % 1500;
        scene.dots.push_back(d);
    }
    scene.dots[10].bestConfirmed = true;
    scene.dots[20].bestDirect = true;
    scene.range.resize(brenlow::kMapSectors);
    for (int s = 0; s < brenlow::kMapSectors; ++s) {
        scene.range[s] = brenlow::MapRangePoint{800, 52.1 + (s % 5), 5.2 + s * 0.5};
    }
    return scene;
}

void BM_DrawMapTenThousandDots(benchmark::State& state) {
    const brenlow::MapScene scene = tenThousandDots();
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        brenlow::drawMap(painter, QRectF(0, 0, 1000, 1000), scene);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DrawMapTenThousandDots)->Unit(benchmark::kMillisecond);

// The same with the shorelines of the view read afresh each time (a zoom or a pan), and with
// them kept (a new DX).
void BM_DrawMapWithShorelines(benchmark::State& state) {
    const brenlow::MapScene scene = tenThousandDots();
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    brenlow::MapView view;
    const bool fresh = state.range(0) != 0;
    for (auto _ : state) {
        if (fresh) {
            // Whatever the zoom was, this gives a different one, so no two passes in a row share a
            // view.
            view.zoom = view.zoom == 1 ? 1.0001 : 1;
        }
        QPainter painter(&image);
        brenlow::drawMap(painter, QRectF(0, 0, 1000, 1000), scene, view);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(fresh ? "shorelines read each time" : "shorelines kept");
}
BENCHMARK(BM_DrawMapWithShorelines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading one GSHHG file from disk, as the first map of a run does.
void BM_LoadShorelines(benchmark::State& state) {
    const auto resolution = static_cast<brenlow::ShorelineResolution>(state.range(0));
    const std::string path = brenlow::shorelineFile(brenlow::kShorelineDirectory, resolution);
    std::size_t points = 0;
    for (auto _ : state) {
        const auto set = brenlow::ShorelineSet::read(path);
        if (set == nullptr) {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError("gmt-gshhg-low is not installed");
            return;
        }
        points = set->pointCount();
    }
    state.SetLabel(path + ": " + std::to_string(points) + " points");
}
BENCHMARK(BM_LoadShorelines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

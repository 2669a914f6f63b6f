// Text drawing speed: 1000 double-byte characters at size 24 with the
// anti-aliased renderer, glyph cache warm, against copying the same frame
// bytes with memcpy as a baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "screen/frame_slots.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"
#include "screen/font_library.h"
#include "screen/text_draw.h"

namespace {

using namespace tarv;

// 40 double-byte characters on each of 25 lines make the 1000 characters drawn on each page.
constexpr int kColumns = 40, kLines = 25, kSize = 24;

struct TextBench {
    HeadlessPlatform platform;
    Engine engine{platform};
    // 968 by 658 pixels: 40 characters of 24 pixels, 25 lines of 26, plus a 4-pixel margin on each
    // side.
    std::unique_ptr<Frame> frame =
        create_frame(kColumns * kSize + 8, kLines*(kSize + 2) + 8, 32, 0);
    std::string line;

    TextBench() {
        // The font library and draw tables must exist before `draw_text` runs.
        engine.text.fonts = std::make_unique<FontLibrary>(fallback_font_faces());
        build_draw_tables(engine.frames.tables, engine.rng);
        engine.shell.settings.default_font = sjis("ＭＳ ゴシック");
        const std::string pool = sjis(
            "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめ"
            "した所で");
        while (line.size() < size_t(kColumns) * 2) line += pool;
        line.resize(size_t(kColumns) * 2);
    }
    void draw_page() {
        for (int l = 0; l < kLines; ++l) {
            // Each line sits 26 pixels below the last: the 24-pixel size plus a 2-pixel gap.
            draw_text(text_tools(engine.screen_view), *frame, 4, 4 + l * (kSize + 2), 0xFFFFFF,
                      0xFFFFFFFF, -1, kSize, kSize, kRendererAntialiased, line);
        }
    }
};

void BM_Antialiased1000Chars(benchmark::State& state) {
    TextBench b;
    b.draw_page();  // warms the glyph cache
    for (auto _ : state) {
        b.draw_page();
        benchmark::DoNotOptimize(b.frame->pixels);
    }
    // 1000 characters are counted per iteration, so items per second are characters per second.
    state.SetItemsProcessed(state.iterations() * kColumns * kLines);
}
BENCHMARK(BM_Antialiased1000Chars)->Unit(benchmark::kMillisecond);

void BM_BaselineFrameMemcpy(benchmark::State& state) {
    TextBench b;
    // Stride times height covers the whole frame buffer, row padding included.
    const size_t bytes = b.frame->stride() * size_t(b.frame->height);
    std::vector<uint8_t> copy(bytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), b.frame->pixels, bytes);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BaselineFrameMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

// The start-up sequence, the run of the main loop and the shut-down.
#include "shell/startup.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "common/png.h"
#include "common/sjis.h"
#include "common/wav_writer.h"
#include "engine.h"
#include "gfx/frame_ops.h"
#include "platform/headless/headless_platform.h"
#include "platform/make_platform.h"
#include "screen/display.h"
#include "screen/font_select.h"
#include "shell/command_line.h"
#include "shell/input.h"
#include "shell/main_loop.h"
#include "shell/processor.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/window.h"
#include "shell/window_events.h"
#include "vm/context.h"
#include "vm/loader.h"

namespace fs = std::filesystem;

namespace tarv {

namespace {

// This is what --version prints.
constexpr const char* kVersion = "tarv 0.1.0";

// What the runner writes besides the game's own files.
struct RunOutputs {
    fs::path screenshot;
    // 0 means no periodic shots. parse_arguments requires shot_dir whenever this is positive.
    long long shot_every = 0;
    fs::path shot_dir;
    WavWriter audio;
    // This stays null for any platform other than the headless one, so audio is captured only in
    // headless runs, even with --audio-out.
    HeadlessPlatform* headless = nullptr;  // audio capture follows its virtual clock
    // The buffer is reused between captures and cleared each time, so it holds only the newest
    // samples.
    std::vector<int16_t> audio_buffer;
};

void write_screen(Engine& engine, const fs::path& file) {
    int w = 0, h = 0;
    const std::vector<uint32_t>& pixels = engine.platform.presented_image(w, h);
    // A zero size or a buffer smaller than w*h pixels skips the shot silently. The row stride
    // passed on is w pixels.
    if (w <= 0 || h <= 0 || pixels.size() < size_t(w) * size_t(h)) return;
    if (!write_png(file, pixels.data(), w, h, w, false)) {
        std::fprintf(stderr, "tarv: cannot write %s\n", file.c_str());
    }
}

void capture_audio(RunOutputs& out) {
    if (!out.audio.is_open() || !out.headless) return;
    out.audio_buffer.clear();
    out.headless->render_audio_to_now(out.audio_buffer);
    // Samples are stereo, two per frame, so the frame count is half the size. Example: 1470
    // samples make 735 frames, which is 1/60 s at 44100 Hz.
    out.audio.write(out.audio_buffer.data(), out.audio_buffer.size() / 2);
}

bool key_held(Engine& engine, int key) {
    return key_down(engine, key);
}

// Takes the events that are already waiting off the queue, so the key state
// reflects them, and keeps them for the first pump of the main loop.
void collect_early_events(Engine& engine) {
    // Every waiting event is moved into early_events; none are handled here.
    PlatformEvent event;
    while (engine.platform.poll_event(event)) engine.shell.early_events.push_back(event);
}

void log_info(Engine& engine, const char* utf8_text) {
    // The texts are UTF-8 literals converted to Shift_JIS, which write_error_log expects.
    write_error_log(engine.error_log, sjis("情報"), sjis(utf8_text));
}

// Start-up up to the main loop, the loop and the closing steps. Returns the
// exit status.
int run_game(Engine& engine, const CommandLine& cl, RunOutputs& outputs) {
    ShellState& shell = engine.shell;
    Settings& settings = shell.settings;
    std::error_code ec;

    // The run location: the game folder named on the command line, else the
    // current folder. The error log lives there until the install
    // information names another folder.
    fs::path game = cl.game_dir.empty() ? fs::current_path(ec) : fs::path(cl.game_dir);
    // The path is made absolute, so it no longer depends on the current folder. Errors are ignored
    // here and caught by the folder check below.
    game = fs::absolute(game, ec);
    shell.game_folder = game;
    settings.install_folder = game;
    engine.error_log.install_folder = game;
    // This is logged before the folder is checked. write_error_log writes nothing unless a save
    // folder already exists there.
    log_info(engine, "起動しました");

    shell.options.single_instance = cl.single_instance;
    shell.options.pool_capacity = cl.pool_capacity;
    if (cl.has_cd_marker) settings.cd_marker_file = cl.cd_marker;

    SingleInstance instance;
    if (cl.single_instance && !cl.headless) {
        // Headless runs (tests, batch jobs) run side by side and have no
        // window to raise, so they take no part in the check.
        // The lock lives beside the user folders of every game.
        const fs::path lock_folder = cl.user_dir.empty()
                                         ? engine.platform.user_data_root()
                                         : fs::absolute(cl.user_dir, ec).parent_path();
        // A second windowed instance ends with status 1. acquire has already left a raise request
        // for the first instance.
        if (!instance.acquire(lock_folder)) return 1;
    }

    if (!fs::is_directory(game, ec)) {
        std::fprintf(stderr, "tarv: %s is not a folder\n", game.c_str());
        return 1;
    }
    engine.files.game_folder = game;
    if (cl.has_data_path) {
        std::string prefix = cl.data_path;
        // A trailing backslash is added unless the prefix already ends in a separator. Example:
        // "-pathD:\data" gives "D:\data\".
        if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
        set_data_folder_prefix(engine.files, prefix);
    }

    // If gamestr.txt is missing, the identity strings keep their defaults.
    if (auto file = engine.files.resolver.resolve(game, "gamestr.txt")) {
        read_identity_strings(*file, shell.identity);
    }
    // The window title is capped at 1023 bytes.
    shell.title = shell.identity.game_title.substr(0, 1023);
    shell.user_folder =
        engine.platform.user_folder(utf8_from_sjis(shell.identity.save_folder_name));
    shell.config_dir = engine.platform.config_dir();

    // The install information may name another folder, and the error log moves there.
    if (read_install_info(shell)) engine.error_log.install_folder = settings.install_folder;
    shell.desktop_depth = 32;
    read_settings_file(shell);
    // Only a configured value of exactly 1 means full screen.
    settings.window_mode = settings.window_mode_cfg == 1 ? 1 : 0;
    // With no default font set, the first face is tried. The second is selected only when
    // select_font returns 0 for the first.
    if (settings.default_font.empty() && select_font(engine, sjis("ＭＳ 明朝")) == 0) {
        select_font(engine, sjis("ＭＳ ゴシック"));
    }
    check_directx_version(settings);
    processor_check(engine);

    collect_early_events(engine);
    // collect_early_events ran first, so a Shift held at start is already in the key state. The
    // notice shows only while single-instance checking is on, which -w turns off.
    if ((settings.cfg_state == 2 || key_held(engine, vk::shift)) && cl.single_instance) {
        show_box(
            engine, BoxIcon::info, BoxButtons::ok, sjis("起動時の情報"),
            sjis("前回正常終了しませんでした\nゲームが安定動作しない場合、DirectXを使わない設定に"
                 "するか\nWindowsのアクセラレーションなどの設定を見直して下さい\n電子マニュアル"
                 "に、正常動作しない場合の詳しい対処法があります\n是非ご参照下さい"));
    }
    // The dialog appears unless cfg_state is 1, or whenever Control is held. Cancel ends the run
    // with status 0 before any window opens or script loads.
    if (settings.cfg_state != 1 || key_held(engine, vk::control)) {
        if (!settings_dialog(engine)) return 0;
        settings.cfg_state = 1;
    }
    // Without DirectX mode, Direct3D is always off.
    if (settings.dx_mode <= 0) settings.d3d_flag = 0;

    // The display back-end: the settings' choice, or the command line's for
    // this run only (the settings file keeps the player's choice).
    bool use_directx = settings.dx_mode > 0;
    bool use_direct3d = use_directx && settings.d3d_flag != 0;
    // Backend 0 keeps DirectX but drops Direct3D, and 1 forces both. Any other value keeps the
    // settings' choice. The settings themselves are left unchanged.
    if (cl.backend == 0) {
        use_direct3d = false;
    } else if (cl.backend == 1) {
        use_directx = use_direct3d = true;
    }
    // A negative value means neither --fullscreen nor --window was given.
    if (cl.fullscreen >= 0) settings.window_mode = cl.fullscreen;
    display_select(engine, use_directx, use_direct3d);

    init_input(engine);
    // The pool is rebuilt only for a non-default size. A failed build ends the run with status 1.
    if (shell.options.pool_capacity != kDefaultPoolCapacity &&
        !engine.vm.pool.build(shell.options.pool_capacity)) {
        std::fprintf(stderr, "tarv: cannot build a value pool of %d cells\n",
                     shell.options.pool_capacity);
        return 1;
    }
    build_draw_tables(engine);  // dissolve shuffle (seed 3) and square roots

    WindowSpec window;
    window.title_utf8 = utf8_from_sjis(shell.title);
    window.fullscreen = settings.window_mode == 1;
    window.scale = cl.scale;
    // If the dialog already opened a window, that window is reused and retitled rather than a
    // second one being created.
    if (engine.platform.has_window()) {
        // Opened early by the settings dialog.
        engine.platform.set_title(window.title_utf8);
        engine.platform.set_fullscreen(window.fullscreen);
    } else if (!engine.platform.create_window(window)) {
        std::fprintf(stderr, "tarv: cannot open the window\n");
        log_info(engine, "ゲームを終了しました");
        return 1;
    }
    shell.window_open = true;
    shell.window_active = true;
    engine.trace.title(window.title_utf8);
    // The stuck-pad question belongs to the main window, and the pad reads
    // the keyboard only while the window is active.
    check_stuck_pad(engine);

    // Context 0 is the main script, loaded under the game title. If it cannot load, the start-up
    // error box is shown, the window and engine are torn down, and the run returns 1.
    ScriptContext* main = create_context(engine.vm, 0);
    if (!main || !load_script(engine.vm, *main, shell.identity.game_title)) {
        show_box(engine, BoxIcon::warning, BoxButtons::ok, sjis("起動時のエラー"),
                 sjis("起動時に必要なファイルが読めません\nインストールしたフォルダに異常がないか\n"
                      "またはＣＤがちゃんと挿入されているか\n確認し直してみてください"));
        shell.window_open = false;
        window_destroyed(engine);
        shut_down(engine);
        log_info(engine, "ゲームを終了しました");
        return 1;
    }
    // The main context is linked alone: its own index is 0 and it has no next context.
    main->own_index = 0;
    main->next_index = -1;

    // The run marker is written only once the main script has loaded.
    write_run_marker(shell);
    log_info(engine, "ゲームを開始します");

    // This callback runs once per main-loop pass, after that pass's work.
    main_loop(engine, [&] {
        // Shots are taken on passes where frames is a multiple of N. Example: with N of 60 and
        // frames at 120, the file is shot-000120.png.
        if (outputs.shot_every > 0 && shell.frames % outputs.shot_every == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "shot-%06lld.png", shell.frames);
            write_screen(engine, outputs.shot_dir / name);
        }
        capture_audio(outputs);
        // Raise requests are polled only every 32 passes.
        if (shell.frames % 32 == 0 && instance.take_raise_request()) engine.platform.raise_window();
    });
    // The final screenshot and the remaining audio are taken before shut_down.
    if (!outputs.screenshot.empty()) write_screen(engine, outputs.screenshot);
    capture_audio(outputs);
    shut_down(engine);
    instance.release();
    log_info(engine, "ゲームを終了しました");
    // Status 3 is returned only by headless runs that hit a fatal script error. A windowed run
    // returns 0 even then.
    return shell.fatal_error && cl.headless ? 3 : 0;
}

bool parse_or_report(const std::vector<std::string>& args, CommandLine& cl) {
    std::string error;
    if (!parse_arguments(args, cl, error)) {
        // A parse error is reported as one line on stderr, and the caller returns 2.
        std::fprintf(stderr, "tarv: %s (see tarv --help)\n", error.c_str());
        return false;
    }
    return true;
}

PlatformOptions platform_options(const CommandLine& cl) {
    PlatformOptions options;
    options.headless = cl.headless;
    options.answer = parse_box_answer(cl.answer);
    options.input_file = cl.input_path;
    options.user_dir = cl.user_dir;
    return options;
}

// A trace or audio file that cannot be opened returns 2 before run_game starts.
int run_parsed(Engine& engine, const CommandLine& cl) {
    if (!cl.trace_path.empty()) {
        if (!engine.trace.open(cl.trace_path)) {
            std::fprintf(stderr, "tarv: cannot write the trace %s\n", cl.trace_path.c_str());
            return 2;
        }
        // From here on, error-log entries also reach the trace.
        engine.error_log.trace = &engine.trace;
    }
    RunOutputs outputs;
    outputs.screenshot = cl.screenshot;
    outputs.shot_every = cl.shot_every;
    outputs.shot_dir = cl.shot_dir;
    outputs.headless = dynamic_cast<HeadlessPlatform*>(&engine.platform);
    if (!cl.shot_dir.empty()) {
        std::error_code ec;
        // A failure is ignored here. Shots that cannot be written report themselves later through
        // write_screen.
        fs::create_directories(cl.shot_dir, ec);
    }
    if (!cl.audio_out.empty() && !outputs.audio.open(cl.audio_out, 44100, 2)) {
        std::fprintf(stderr, "tarv: cannot write %s\n", cl.audio_out.c_str());
        return 2;
    }
    ShellState& shell = engine.shell;
    shell.options.headless = cl.headless;
    shell.options.max_frames = cl.frames;
    shell.options.until_ms = cl.until_ms;
    shell.options.backend = cl.backend;
    shell.options.fullscreen = cl.fullscreen;
    shell.options.scale = cl.scale;

    const int code = run_game(engine, cl, outputs);
    outputs.audio.close();
    // An exit event is written for every status run_game returns, together with the pass count and
    // engine time.
    engine.trace.exit(code, shell.frames, (long long)engine_time(engine));
    return code;
}

}  // namespace

// This runs on an engine supplied by the caller, with no --help, --version or platform creation.
int run_on_engine(Engine& engine, const std::vector<std::string>& args) {
    CommandLine cl;
    if (!parse_or_report(args, cl)) return 2;
    return run_parsed(engine, cl);
}

int run_tarv(int argc, char** argv) {
    std::vector<std::string> args;
    // argv[0] is skipped. --help is checked before --version, so it wins when both are given.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    CommandLine cl;
    if (!parse_or_report(args, cl)) return 2;
    if (cl.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("%s\n", kVersion);
        return 0;
    }
    std::string error;
    std::unique_ptr<Platform> platform = make_platform(platform_options(cl), error);
    if (!platform) {
        std::fprintf(stderr, "tarv: %s\n", error.c_str());
        // A scripted-input file that cannot be used is a bad command line.
        return cl.headless && !cl.input_path.empty() ? 2 : 1;
    }
    // The engine is declared after the platform, so it is destroyed first while the platform it
    // was built on still exists.
    auto engine = std::make_unique<Engine>(*platform);
    return run_parsed(*engine, cl);
}

}  // namespace tarv

// The start-up sequence, the run of the main loop and the shut-down.
#include "runtime/startup.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "common/sjis.h"
#include "common/text_encoding.h"
#include "files/patch_folders.h"
#include "gfx/frame_ops.h"
#include "platforms/make_platform.h"
#include "runtime/command_line.h"
#include "runtime/debug_run.h"
#include "runtime/diagnostics.h"
#include "runtime/engine.h"
#include "runtime/engine_words.h"
#include "runtime/input.h"
#include "runtime/main_loop.h"
#include "runtime/patch_listing.h"
#include "runtime/player_settings.h"
#include "runtime/processor.h"
#include "runtime/run_outputs.h"
#include "runtime/settings.h"
#include "runtime/settings_dialog.h"
#include "runtime/single_instance.h"
#include "runtime/stop_signals.h"
#include "runtime/window.h"
#include "runtime/window_events.h"
#include "screen/display.h"
#include "screen/font_select.h"
#include "vm/context.h"
#include "vm/loader.h"

namespace fs = std::filesystem;

namespace tarv {

namespace {

constexpr const char* kVersion = "tarv 0.1.0";

bool key_held(Engine& engine, int key) {
    return key_down(engine.platform, key);
}

// Takes the events that are already waiting off the queue, so the key state
// reflects them, and keeps them for the first pump of the main loop.
void collect_early_events(Engine& engine) {
    PlatformEvent event;
    while (engine.platform.poll_event(event)) engine.shell.early_events.push_back(event);
}

void log_info(Engine& engine, const char* utf8_text) {
    write_error_log(engine.error_log, sjis("情報"), sjis(utf8_text));
}

// The run location: the game folder named on the command line, else the
// current folder. The error log lives there until the install information
// names another folder.
fs::path locate_game(Engine& engine, const CommandLine& cl) {
    std::error_code ec;
    fs::path game = cl.game_dir.empty() ? fs::current_path(ec) : fs::path(cl.game_dir);
    game = fs::absolute(game, ec);
    engine.shell.game_folder = game;
    engine.shell.settings.install_folder = game;
    engine.error_log.install_folder = game;
    return game;
}

void apply_engine_options(Engine& engine, const CommandLine& cl) {
    ShellState& shell = engine.shell;
    shell.options.single_instance = cl.single_instance;
    shell.options.pool_capacity = cl.pool_capacity;
    if (cl.has_cd_marker) shell.settings.cd_marker_file = cl.cd_marker;
}

// False when another instance holds the lock (it was asked to come forward).
bool claim_single_instance(Engine& engine, const CommandLine& cl, SingleInstance& instance) {
    // Headless runs (tests, batch jobs) run side by side and have no window
    // to raise, so they take no part in the check.
    if (!cl.single_instance || cl.headless) return true;
    const fs::path lock_folder =
        single_instance_folder(cl.user_dir, engine.platform.user_data_root());
    return instance.acquire(lock_folder);
}

bool open_game_folder(Engine& engine, const CommandLine& cl, const fs::path& game) {
    std::error_code ec;
    if (!fs::is_directory(game, ec)) {
        std::fprintf(stderr, "tarv: %s is not a folder\n", game.c_str());
        return false;
    }
    engine.files.game_folder = game;
    if (cl.has_data_path) set_data_folder_prefix(engine.files, data_folder_prefix(cl));
    engine.files.patch_folders = gather_patch_folders(engine.files, cl.patch_dirs);
    return true;
}

// The game's identity strings, its folders, the install information, the
// settings file and the fonts and hardware checks that follow from them.
void load_identity_and_settings(Engine& engine) {
    ShellState& shell = engine.shell;
    Settings& settings = shell.settings;
    if (auto file = resolve_game_file(engine.files, "gamestr.txt")) {
        shell.identity.encoding =
            read_identity_strings(*file, shell.identity, shell.identity.encoding);
    }
    engine.text.encoding = shell.identity.encoding;
    engine.files.resolver.set_encoding(shell.identity.encoding);
    shell.title = shell.identity.game_title.substr(0, 1023);
    shell.user_folder =
        engine.platform.user_folder(
            utf8_from_game(engine.text.encoding, shell.identity.save_folder_name));
    shell.config_dir = engine.platform.config_dir();

    if (read_install_info(shell)) engine.error_log.install_folder = settings.install_folder;
    shell.desktop_depth = 32;
    read_settings_file(shell);
    settings.window_mode = settings.window_mode_cfg == 1 ? 1 : 0;
    if (settings.default_font.empty() && select_font(engine.screen_view, sjis("ＭＳ 明朝")) == 0) {
        select_font(engine.screen_view, sjis("ＭＳ ゴシック"));
    }
    check_directx_version(settings);
    processor_check(engine.shell.cpu, engine.platform.virtual_clock());
}

// The notice after an abnormal end and the settings dialog when the
// settings ask for it (or Shift / Ctrl is held). False when the player
// leaves the dialog without starting.
bool confirm_settings(Engine& engine, const CommandLine& cl) {
    Settings& settings = engine.shell.settings;
    collect_early_events(engine);
    if ((settings.cfg_state == 2 || key_held(engine, vk::shift)) && cl.single_instance) {
        show_box(
            engine, BoxIcon::info, BoxButtons::ok, sjis("起動時の情報"),
            sjis("前回正常終了しませんでした\nゲームが安定動作しない場合、DirectXを使わない設定に"
                 "するか\nWindowsのアクセラレーションなどの設定を見直して下さい\n電子マニュアル"
                 "に、正常動作しない場合の詳しい対処法があります\n是非ご参照下さい"));
    }
    if (settings.cfg_state != 1 || key_held(engine, vk::control)) {
        if (!settings_dialog(engine)) return false;
        settings.cfg_state = 1;
    }
    if (settings.dx_mode <= 0) settings.d3d_flag = 0;
    return true;
}

// The display back-end: the settings' choice, or the command line's for
// this run only (the settings file keeps the player's choice).
void choose_backend(Engine& engine, const CommandLine& cl) {
    Settings& settings = engine.shell.settings;
    bool use_directx = settings.dx_mode > 0;
    bool use_direct3d = use_directx && settings.d3d_flag != 0;
    if (cl.backend == 0) {
        use_direct3d = false;
    } else if (cl.backend == 1) {
        use_directx = use_direct3d = true;
    }
    if (cl.fullscreen >= 0) settings.window_mode = cl.fullscreen;
    display_select(engine.screen_view, use_directx, use_direct3d);
}

// Input, the value pool and the drawing tables; false when the pool the
// command line asks for cannot be had.
bool prepare_subsystems(Engine& engine) {
    init_input(engine.shell, engine.platform);
    const int capacity = engine.shell.options.pool_capacity;
    if (capacity != kDefaultPoolCapacity && !engine.vm.pool.build(capacity)) {
        std::fprintf(stderr, "tarv: cannot build a value pool of %d cells\n", capacity);
        return false;
    }
    build_draw_tables(engine.frames.tables,
                      engine.rng);  // dissolve shuffle (seed 3) and square roots
    return true;
}

bool open_main_window(Engine& engine, const CommandLine& cl) {
    ShellState& shell = engine.shell;
    WindowSpec window;
    window.title_utf8 = utf8_from_game(engine.text.encoding, shell.title);
    window.scale = cl.scale;
    if (engine.platform.has_window()) {
        // Opened early by the settings dialog.
        engine.platform.set_title(window.title_utf8);
    } else if (!engine.platform.create_window(window)) {
        std::fprintf(stderr, "tarv: cannot open the window\n");
        log_info(engine, "ゲームを終了しました");
        return false;
    }
    shell.window_open = true;
    shell.window_active = true;
    engine.trace.title(window.title_utf8);
    // The stuck-pad question belongs to the main window, and the pad reads
    // the keyboard only while the window is active.
    check_stuck_pad(engine);
    return true;
}

// The main script in context 0; on failure the player is told and the
// window goes down.
bool load_first_script(Engine& engine) {
    ShellState& shell = engine.shell;
    ScriptContext* main = create_context(engine.vm, 0);
    if (!main || !load_script(engine.vm, *main, shell.identity.game_title)) {
        const std::string text = sjis(
            "起動時に必要なファイルが読めません\nインストールしたフォルダに異常がないか\n"
            "またはＣＤがちゃんと挿入されているか\n確認し直してみてください");
        report_missing_main_script(engine, text);
        show_box(engine, BoxIcon::warning, BoxButtons::ok, sjis("起動時のエラー"), text,
                 BoxLine::reported);
        shell.window_open = false;
        window_destroyed(engine);
        shut_down(engine);
        log_info(engine, "ゲームを終了しました");
        return false;
    }
    main->own_index = 0;
    main->next_index = -1;
    return true;
}

// True when the run was stopped by a signal.
bool run_main_loop(Engine& engine, RunOutputs& outputs, SingleInstance& instance,
                   const StopSignals* signals) {
    write_run_marker(engine.shell);
    log_info(engine, "ゲームを開始します");
    bool stopped = false;
    main_loop(engine, [&] {
        if (signals && signals->requested() && !stopped) {
            // Ends the loop the way a closed window does, without the quit
            // question: the settings are kept and everything is shut down.
            stopped = true;
            diagnose(engine, std::string("stopping on ") + signal_name(signals->requested()));
            if (engine.shell.quit_flag == 0) engine.shell.quit_flag = 1;
        }
        if (engine.debug) engine.debug->poll();
        write_pass_outputs(engine, outputs);
        tick_text_hook(engine);
        if (engine.shell.frames % 32 == 0 && instance.take_raise_request()) {
            engine.platform.raise_window();
        }
    });
    return stopped;
}

// A stop by signal counts as an early stop (1), a fatal script error as 3.
int finish_run(Engine& engine, RunOutputs& outputs, SingleInstance& instance, bool stopped) {
    write_final_outputs(engine, outputs);
    shut_down(engine);
    instance.release();
    log_info(engine, "ゲームを終了しました");
    if (engine.shell.fatal_error) return 3;
    return stopped ? 1 : 0;
}

// Start-up up to the main loop, the loop and the closing steps. Returns the
// exit status.
int run_game(Engine& engine, const CommandLine& cl, RunOutputs& outputs,
             const StopSignals* signals) {
    const fs::path game = locate_game(engine, cl);
    log_info(engine, "起動しました");
    apply_engine_options(engine, cl);
    SingleInstance instance;
    if (!claim_single_instance(engine, cl, instance)) return 1;
    if (!open_game_folder(engine, cl, game)) return 1;
    load_identity_and_settings(engine);
    if (!confirm_settings(engine, cl)) return 0;
    choose_backend(engine, cl);
    if (!prepare_subsystems(engine)) return 1;
    if (!open_main_window(engine, cl)) return 1;
    if (!load_first_script(engine)) return 1;
    // Under the debugger the game waits for its breakpoints; a client that
    // leaves first ends it at once.
    if (engine.debug) engine.debug->start();
    const bool stopped = run_main_loop(engine, outputs, instance, signals);
    return finish_run(engine, outputs, instance, stopped);
}

bool parse_or_report(const std::vector<std::string>& args, CommandLine& cl) {
    std::string error;
    if (!parse_arguments(args, cl, error)) {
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
    options.exclusive_fullscreen = cl.exclusive_fullscreen;
    options.filter = cl.filter;
    options.integer_scale = cl.integer_scale;
    if (!cl.display_modes.empty()) options.display_modes = cl.display_modes;
    return options;
}

void apply_run_options(Engine& engine, const CommandLine& cl) {
    RunOptions& options = engine.shell.options;
    options.headless = cl.headless;
    options.max_frames = cl.frames;
    options.until_ms = cl.until_ms;
    options.backend = cl.backend;
    options.fullscreen = cl.fullscreen;
    options.scale = cl.scale;
    engine.sound.midi.soundfont = cl.soundfont;
    engine.vm.translated = !cl.vm_direct;
    engine.shell.fast_forward.factor = cl.fast_forward;
    if (cl.utf8_text) engine.shell.identity.encoding = TextEncoding::utf8;
    engine.text.font_override = cl.font;
    // The settings file's [player] lang is the default; --lang wins.
    const std::string file_lang = read_player_settings(engine.platform.config_dir()).lang;
    engine.shell.english = english_words_wanted(cl.lang.empty() ? file_lang : cl.lang);
}

int run_parsed(Engine& engine, const CommandLine& given, const StopSignals* signals) {
    CommandLine cl = given;  // a debugger's client may name the game folder
    RunOutputs outputs;
    if (!open_run_outputs(engine, cl, outputs)) return 2;
    if (!open_text_outputs(engine, cl)) return 2;
    apply_run_options(engine, cl);
    engine.error_log.echo = cl.verbose;
    std::unique_ptr<DebugRun> debug;
    if (cl.dap || cl.debug_terminal) {
        debug = DebugRun::open(engine, cl);
        if (!debug) return 1;
        engine.debug = debug.get();
    }
    const int code = run_game(engine, cl, outputs, signals);
    if (debug) {
        debug->finish(code);
        engine.debug = nullptr;
    }
    outputs.audio.close();
    flush_text_hook(engine);
    engine.trace.exit(code, engine.shell.frames, (long long)engine_time(engine));
    return code;
}

}  // namespace

int run_on_engine(Engine& engine, const std::vector<std::string>& args) {
    CommandLine cl;
    if (!parse_or_report(args, cl)) return 2;
    return run_parsed(engine, cl, nullptr);
}

int run_tarv(int argc, char** argv, CommandHandlers commands) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (bool version = false; asks_for_help(args, version)) {
        if (version)
            std::printf("%s\n", kVersion);
        else
            std::fputs(usage_text(), stdout);
        return 0;
    }
    CommandLine cl;
    if (!parse_or_report(args, cl)) return 2;
    if (cl.list_patched) return print_patched_files(cl, stdout);
    std::string error;
    std::unique_ptr<Platform> platform = make_platform(platform_options(cl), error);
    if (!platform) {
        std::fprintf(stderr, "tarv: %s\n", error.c_str());
        // A scripted-input file that cannot be used is a bad command line.
        return cl.headless && !cl.input_path.empty() ? 2 : 1;
    }
    auto engine = std::make_unique<Engine>(*platform);
    engine->vm_host.bind_commands(commands);
    StopSignals signals;
    platform->set_stop_check([&signals] { return signals.requested() != 0; });
    const int code = run_parsed(*engine, cl, &signals);
    platform->set_stop_check(nullptr);
    return code;
}

void check_stuck_pad(Engine& engine) {
    Settings& s = engine.shell.settings;
    if (s.joystick_mode == 0) return;
    bool stuck = false;
    for (int k : {7, 6, 5, 4, 3, 1, 0}) {
        if (pad_state(engine.shell, engine.platform, k) != 0) stuck = true;
    }
    if (!stuck) return;
    int32_t v[8];
    for (int k = 0; k < 8; ++k) v[k] = pad_state(engine.shell, engine.platform, k);
    const std::string format = sjis(
        "現在ジョイスティックが有効になっていますが\n入力しっぱなし状態になっています\n(X "
        "%d,Y %d ボタン %d,%d,%d,%d,%d,%d)\nジョイスティック入力を無効にしますか？");
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                  v[7]);
    if (show_box(engine, BoxIcon::question, BoxButtons::yes_no,
                 sjis("ジョイスティック(パッド)設定"), text) == BoxAnswer::yes) {
        s.joystick_mode = 0;
    }
}

}  // namespace tarv

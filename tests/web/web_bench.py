#!/usr/bin/env python3
"""The browser build's media benchmark (a measurement, not a test):

  - MIDI: the engine plays a dense 60 s General MIDI song headless, in the
    page and natively, with the site's SoundFont; the cost of the music is
    the processor time of the run (all of Chromium's processes in the page)
    less that of the same game without the song. Its rendering alone is
    the cost of the last 50 s: a run to 60 s less a run to 10 s (which
    leaves out loading the synthesizer and the SoundFont).
  - FluidSynth alone: its own file player renders the same song with the
    same SoundFont and settings, natively (libfluidsynth through ctypes) and
    in the page (the site's WebAssembly build).
  - Films: the page plays a 640x480 30 fps WebM film of 10 s, headless and
    on the browser platform (real time); its cost is the processor time of
    all of Chromium's processes less that of the same game without the film.
    Beside it, the browser's own playing of the film: a bare page with the
    film in a <video> element the size of the engine's picture on the
    page, less an empty page.

  web_bench.py [SITE] [NATIVE_BUILD]

Each run is repeated and the lowest figure kept. The HTTP server and every
Chromium are ended at exit.
"""
import ctypes
import json
import os
import resource
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_run  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
ADDED = []  # files the bench put into the site, removed at its end


def make_games(site, native):
    subprocess.run(["cmake", "--build", native, "--target", "make_media_game", "tarvkit"],
                   check=True, stdout=subprocess.DEVNULL)
    base = os.path.join(site, "test", "bench")
    shutil.rmtree(base, ignore_errors=True)
    # The games are played through the site's own page (game=URL), which
    # takes the SoundFont from beside it: a site published for a game
    # without MIDI has none, so the bench brings it for its run.
    sf2 = os.path.join(site, "soundfont.sf2")
    if not os.path.exists(sf2):
        shutil.copy(SOUNDFONT, sf2)
        ADDED.append(sf2)
    made = os.path.join(base, "all")
    subprocess.run([os.path.join(native, "make_media_game"), "--bench", made], check=True,
                   stderr=subprocess.DEVNULL)
    os.makedirs(os.path.join(made, "obj"))
    subprocess.run([os.path.join(native, "tarvkit"), "cc", os.path.join(HERE, "bench.tsc"),
                    "-o", os.path.join(made, "obj", "bench.o")], check=True)
    os.remove(os.path.join(made, "obj", "bench.o.lines"))
    games = {}
    for name, keep in (("idle", ()), ("midi", ("song.mid",)), ("film", ("film.webm",))):
        folder = os.path.join(base, name)
        os.makedirs(os.path.join(folder, "obj"))
        files = ["gamestr.txt", "obj/bench.o"] + list(keep)
        for f in files:
            shutil.copy(os.path.join(made, f), os.path.join(folder, f))
        with open(os.path.join(folder, "files.json"), "w") as out:
            json.dump({"files": files}, out)
        games[name] = folder
    return games


def native_cpu(native, game, until):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([os.path.join(native, "tarv"), "--headless", "--until", str(until),
                    "--soundfont", SOUNDFONT, "--user-dir", "/tmp/tarv-web-bench-user", game],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def tree_cpu(pid):
    """Processor seconds of a process and its living descendants."""
    tick = os.sysconf("SC_CLK_TCK")
    children = {}
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            fields = open("/proc/%s/stat" % p).read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(p), fields))
    total, todo = 0.0, [pid]
    try:
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        total += (int(fields[11]) + int(fields[12])) / tick
    except OSError:
        pass
    while todo:
        for child, f in children.get(todo.pop(), []):
            total += (int(f[11]) + int(f[12])) / tick
            todo.append(child)
    return total


PROFILE = "/tmp/tarv-web-bench-profile"


def page(chrome, url, timeout):
    """Runs one page to its end: (its result, Chromium's processor seconds).
    The pages share a profile: the first (headless) run leaves the game's
    settings, so the runs on the page start without the settings dialog."""
    pipe = page_run.Pipe(chrome, PROFILE)
    try:
        deadline = time.time() + timeout
        target = pipe.call("Target.createTarget", {"url": "about:blank"}, deadline=deadline)["targetId"]
        session = pipe.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                            deadline=deadline)["sessionId"]
        pipe.call("Runtime.enable", {}, session, deadline)
        start = tree_cpu(pipe.proc.pid)
        pipe.call("Page.navigate", {"url": url}, session, deadline)
        while time.time() < deadline:
            if page_run.evaluate(pipe, session, "document.body && document.body.dataset.tarvDone || ''",
                                 deadline):
                break
            time.sleep(0.2)
        else:
            raise TimeoutError(url)
        cpu = tree_cpu(pipe.proc.pid) - start
        result = json.loads(page_run.evaluate(pipe, session,
                                              "document.getElementById('tarv-result').textContent",
                                              deadline) or "{}")
        return result, cpu
    finally:
        pipe.close()


def fluidsynth_alone_native(song):
    """Processor seconds of FluidSynth rendering the song by itself."""
    lib = ctypes.CDLL("libfluidsynth.so.3")
    lib.new_fluid_settings.restype = ctypes.c_void_p
    lib.new_fluid_synth.restype = ctypes.c_void_p
    lib.new_fluid_player.restype = ctypes.c_void_p
    for f in ("fluid_settings_setnum", "fluid_settings_setint", "fluid_settings_setstr",
              "new_fluid_synth", "fluid_synth_sfload", "new_fluid_player", "fluid_player_add_mem",
              "fluid_player_play", "fluid_synth_write_float", "delete_fluid_player"):
        getattr(lib, f).argtypes = None
    s = ctypes.c_void_p(lib.new_fluid_settings())
    lib.fluid_settings_setnum(s, b"synth.sample-rate", ctypes.c_double(44100))
    for key, value in ((b"synth.cpu-cores", 1), (b"synth.threadsafe-api", 0),
                       (b"synth.lock-memory", 0), (b"synth.dynamic-sample-loading", 0)):
        lib.fluid_settings_setint(s, key, value)
    lib.fluid_settings_setstr(s, b"player.timing-source", b"sample")
    synth = ctypes.c_void_p(lib.new_fluid_synth(s))
    lib.fluid_synth_sfload(synth, SOUNDFONT.encode(), 1)
    data = open(song, "rb").read()
    left, right = (ctypes.c_float * 1024)(), (ctypes.c_float * 1024)()
    best = None
    for _ in range(2):
        player = ctypes.c_void_p(lib.new_fluid_player(synth))
        lib.fluid_player_add_mem(player, data, len(data))
        lib.fluid_player_play(player)
        start = time.process_time()
        for _ in range(0, 44100 * 60, 1024):
            lib.fluid_synth_write_float(synth, 1024, left, 0, 1, right, 0, 1)
        took = time.process_time() - start
        best = took if best is None else min(best, took)
        lib.delete_fluid_player(player)
    return best


# The same in the page, through music.js and the site's libfluidsynth.js.
ALONE_PAGE = """<!DOCTYPE html><html><body><pre id="tarv-result"></pre>
<script src="music.js"></script><script>
(async () => {
  const {synth} = await TarvMusic.openSynth("(the page's SoundFont)", null);
  const f = TarvMusic.module;
  const song = new Uint8Array(await (await fetch('test/bench/midi/song.mid')).arrayBuffer());
  const mem = f._malloc(song.length), out = f._malloc(1024 * 8);
  f.HEAPU8.set(song, mem);
  let best = 1e9;
  for (let r = 0; r < 2; ++r) {
    const player = f._new_fluid_player(synth);
    f._fluid_player_add_mem(player, mem, song.length);
    f._fluid_player_play(player);
    const start = performance.now();
    for (let d = 0; d < 44100 * 60; d += 1024) f._fluid_synth_write_float(synth, 1024, out, 0, 1, out + 4096, 0, 1);
    best = Math.min(best, performance.now() - start);
    f._delete_fluid_player(player);
  }
  document.getElementById('tarv-result').textContent = JSON.stringify({ms: best});
  document.body.dataset.tarvDone = '1';
})();
</script></body></html>
"""


# The film played by the browser alone, at the size the engine's 640x480
# picture takes in the 1024x768 window.
FILM_PAGE = """<!DOCTYPE html><html><body style="margin:0;background:#000">
<pre id="tarv-result"></pre><script>
const done = () => {
  document.getElementById('tarv-result').textContent = '{}';
  document.body.dataset.tarvDone = '1';
};
if (location.search === '?film') {
  const v = document.createElement('video');
  v.muted = true;
  v.style = 'position:absolute;left:0;top:0;width:1024px;height:768px';
  v.src = 'test/bench/film/film.webm';
  v.onended = done;
  document.body.appendChild(v);
  v.play();
} else {
  setTimeout(done, 10000);
}
</script></body></html>
"""


def main():
    site = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-web/site"))
    native = os.path.realpath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build"))
    chrome = shutil.which("chromium") or shutil.which("chromium-browser")
    games = make_games(site, native)
    shutil.rmtree(PROFILE, ignore_errors=True)
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()
    server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1",
                               "--directory", site, str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        url = "http://127.0.0.1:%d/index.html?" % port
        runs = 2
        n_idle = min(native_cpu(native, games["idle"], 60000) for _ in range(runs))
        n_midi = min(native_cpu(native, games["midi"], 60000) for _ in range(runs))
        w = {}
        for name in ("idle", "midi"):
            for until in (10000, 60000):
                w[name, until] = min(
                    page(chrome, url + "headless=1&until=%d&game=test/bench/%s/" % (until, name), 280)[1]
                    for _ in range(runs))
        native_music = n_midi - n_idle
        web_music = w["midi", 60000] - w["idle", 60000]
        # The last 50 s: rendering only, the synthesizer and SoundFont loaded.
        web_rendering = web_music - (w["midi", 10000] - w["idle", 10000])
        print("MIDI, 60 s of a dense song: processor time natively %.2f s (%.2f - %.2f without the "
              "song), in the page %.2f s (%.2f - %.2f); page / native %.2f"
              % (native_music, n_midi, n_idle, web_music, w["midi", 60000], w["idle", 60000],
                 web_music / max(native_music, 1e-9)))
        alone_page = os.path.join(site, "bench-fluidsynth.html")
        with open(alone_page, "w") as out:
            out.write(ALONE_PAGE)
        try:
            web_alone = min(page(chrome, "http://127.0.0.1:%d/bench-fluidsynth.html" % port, 200)[0]["ms"]
                            for _ in range(runs)) / 1000
        finally:
            os.remove(alone_page)
        native_alone = fluidsynth_alone_native(os.path.join(games["midi"], "song.mid"))
        print("FluidSynth alone, the same song: natively %.2f s of processor time, in the page %.2f s "
              "(its run time); page / native %.2f. The page's engine against FluidSynth alone "
              "natively: %.2f for the whole run; rendering the last 50 s, %.2f s against %.2f s: "
              "%.2f" % (native_alone, web_alone, web_alone / native_alone, web_music / native_alone,
                        web_rendering, native_alone * 50 / 60,
                        web_rendering / (native_alone * 50 / 60)))
        for mode, query in (("headless (the film's decoding, copying and composition)", "headless=1&"),
                            ("on the page (and drawing the picture into the page)", "")):
            c = {}
            for name in ("idle", "film"):
                c[name] = min(page(chrome, url + query + "until=11000&game=test/bench/%s/" % name, 120)[1]
                              for _ in range(runs))
            print("Film, 10 s of 640x480 at 30 fps, %s: %.2f s of processor time for Chromium "
                  "(%.2f - %.2f without the film): %.2f of a core"
                  % (mode, c["film"] - c["idle"], c["film"], c["idle"], (c["film"] - c["idle"]) / 10))
        floor_page = os.path.join(site, "bench-film.html")
        with open(floor_page, "w") as out:
            out.write(FILM_PAGE)
        try:
            c = {}
            for name in ("empty", "film"):
                c[name] = min(page(chrome, "http://127.0.0.1:%d/bench-film.html?%s" % (port, name), 120)[1]
                              for _ in range(runs))
        finally:
            os.remove(floor_page)
        print("Film, the browser's own playing of it in a bare page (a <video> element of the "
              "picture's size on the page): %.2f s (%.2f - %.2f for an empty page): %.2f of a core"
              % (c["film"] - c["empty"], c["film"], c["empty"], (c["film"] - c["empty"]) / 10))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(PROFILE, ignore_errors=True)
        shutil.rmtree(os.path.join(site, "test", "bench"), ignore_errors=True)
        for f in ADDED:
            os.remove(f)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The browser build's performance beside the native program's on this
machine (scripts/web --bench). Measures, prints, and checks nothing. For
each of the page's two engine builds (tarv.wasm, tarv-asyncify.wasm):

  - the script machine's arithmetic loop and the full composition: the
    native benchmarks (tarv_bench), then the same workloads on the page's
    bench mode (index.html?bench=1), as a ratio to native;
  - the whole engine: the demo run headless to 60 s of engine time, natively
    and on the page;
  - the demo on the page's browser platform for 10 s in headless Chromium:
    pictures drawn a second and the processor time Chromium used (all its
    processes) per second, from its start (which includes the browser
    compiling the engine's busy code in its optimising tier) and after 5 s.

  bench.py SITE NATIVE_BUILD [--workloads]   (--workloads: the first two only)
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_run  # noqa: E402


class QuietHandler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def native_benchmarks(build):
    out = subprocess.run(
        [os.path.join(build, "tarv_bench"),
         "--benchmark_filter=^(BM_VmArithmeticLoopVsLua|BM_ComposeFullVsPixman)/",
         "--benchmark_format=json"], capture_output=True, text=True, timeout=300, check=True)
    figures = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        if b["name"].startswith("BM_VmArithmetic"):
            figures["vm"] = b["ours_Miter/s"]
        else:
            figures["compose"] = b["ours_fps"]
    return figures


def native_demo(build):
    with tempfile.TemporaryDirectory() as user:
        start = time.time()
        cpu0 = os.times()
        subprocess.run([os.path.join(build, "tarv"), "--headless", "--until", "60000",
                        "--user-dir", user, os.path.join(build, "games", "demo")],
                       stdout=subprocess.DEVNULL, timeout=120, check=True)
        cpu1 = os.times()
        return time.time() - start, (cpu1.children_user - cpu0.children_user +
                                     cpu1.children_system - cpu0.children_system)


def page_result(pipe, session, url, start_stage, deadline, profile, after=0):
    """The page's result, and the processor time Chromium used (all its
    processes, and the busiest thread) and the wall time from the page's
    stage `start_stage` (None: from its start), or `after` seconds later,
    to the end of its run."""
    page_run.navigate(pipe, session, url, deadline)
    while start_stage and time.time() < deadline:
        stage = page_run.evaluate(pipe, session, "document.body && document.body.dataset.tarvStage || ''", deadline)
        if stage == start_stage or page_run.evaluate(
                pipe, session, "document.body && document.body.dataset.tarvDone || ''", deadline):
            break
        time.sleep(0.02)
    time.sleep(after)
    cpu0, threads0, wall0 = pipe.cpu_seconds(), pipe.thread_cpu(), time.time()
    page_run.wait_done(pipe, session, deadline, os.path.join(profile, "page.html"))
    cpu1, threads1, wall1 = pipe.cpu_seconds(), pipe.thread_cpu(), time.time()
    busiest = max((t - threads0.get(k, 0) for k, t in threads1.items()), default=0)
    text = page_run.evaluate(pipe, session, "document.getElementById('tarv-result').textContent",
                             deadline)
    return json.loads(text or "{}"), cpu1 - cpu0, busiest, wall1 - wall0


BUILDS = (("", "tarv.wasm"), ("&asyncify=1", "tarv-asyncify.wasm"))
WORKLOADS = (("vm", "script machine, arithmetic loop", "M loops/s"),
             ("compose", "composition, 1280x720, 32 sprites", "frames/s"))


def main():
    site, build = sys.argv[1], sys.argv[2]
    workloads_only = "--workloads" in sys.argv[3:]
    chrome = next((c for c in ("/usr/bin/chromium", "/usr/bin/chromium-browser") if os.path.exists(c)), None)
    if not chrome:
        sys.exit("bench: no chromium")
    print("native benchmarks (tarv_bench)...", flush=True)
    native = native_benchmarks(build)
    native_wall, native_cpu = (0, 0) if workloads_only else native_demo(build)

    server = ThreadingHTTPServer(("127.0.0.1", 0), partial(QuietHandler, directory=site))
    serving = threading.Thread(target=server.serve_forever)
    serving.start()
    base = "http://127.0.0.1:%d/index.html?" % server.server_address[1]
    deadline = time.time() + 600
    rows = []
    with tempfile.TemporaryDirectory() as profile:
        pipe = page_run.Pipe(chrome, profile)
        try:
            target = pipe.call("Target.createTarget", {"url": "about:blank"}, deadline=deadline)["targetId"]
            session = pipe.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                deadline=deadline)["sessionId"]
            for query, engine in BUILDS:
                for key, what, unit in WORKLOADS:
                    print("%s: %s..." % (engine, what), flush=True)
                    r, _, busiest, _ = page_result(
                        pipe, session, base + "bench=1&only=%s%s" % (key, query), "timing-" + key,
                        deadline, profile)
                    r = r.get(key, {})
                    # The page's rate is per second of wall time; per second
                    # of the busiest thread's processor time, as natively
                    # measured, it leaves out what other programs took.
                    cpu = r.get("browser", 0) * r.get("wall", 0) / max(busiest, 1e-9)
                    rows.append("%-36s %-19s %9.1f %9.1f %6.2f  (%s; wall-time rate %.1f)" %
                                (what, engine, native[key], cpu, cpu / native[key], unit,
                                 r.get("browser", 0)))
            if not workloads_only:
                for query, engine in BUILDS:
                    # The headless run first: it confirms the settings
                    # dialog, which the page's run then skips.
                    print("%s: the demo headless to 60 s..." % engine, flush=True)
                    # A headless run does not return to the browser until
                    # it ends: its time is taken from the page's start.
                    whole, _, busiest, _ = page_result(pipe, session,
                                                       base + "headless=1&until=60000" + query,
                                                       None, deadline, profile)
                    rows.append("%-36s %-19s %9.2f %9.2f %6.2f  (processor seconds, the page's"
                                " start included; wall %.2f s native, %.2f s browser)" %
                                ("demo headless to 60 s", engine, native_cpu, busiest,
                                 native_cpu / max(busiest, 1e-9), native_wall,
                                 whole.get("ms", 0) / 1000))
                    for until, after, what in ((10000, 0, "first 10 s"), (15000, 5, "after 5 s")):
                        print("%s: the demo on the page, %s..." % (engine, what), flush=True)
                        demo, cpu, _, wall = page_result(pipe, session,
                                                         base + "until=%d" % until + query,
                                                         "running", deadline, profile, after)
                        seconds = demo.get("ms", 0) / 1000 or wall
                        rows.append("%-36s %-19s %9s %9.1f %6s  (goal 60)" %
                                    ("demo on the page: pictures a second", engine, "",
                                     demo.get("frames", 0) / seconds, ""))
                        rows.append("%-36s %-19s %9s %9.2f %6s  (goal < 0.5)" %
                                    ("demo on the page: cores, " + what, engine, "", cpu / wall, ""))
        finally:
            pipe.close()
            server.shutdown()
            serving.join()
            server.server_close()
    print()
    print("load average %.1f %.1f %.1f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
    print("%-36s %-19s %9s %9s %6s" % ("", "browser build", "native", "browser", "ratio"))
    print("\n".join(rows))


if __name__ == "__main__":
    main()

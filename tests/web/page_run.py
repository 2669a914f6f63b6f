#!/usr/bin/env python3
"""Opens pages one after the other in one tab of headless Chromium, waits
each time until the page marks its run as done (data-tarv-done on <body>),
and writes the page's DOM to a file. Chromium is driven through its
DevTools pipe (file descriptors 3 and 4), so no driver is needed; IndexedDB
works (it does not under virtual time), and it is kept between the pages.

  page_run.py [--timeout S] CHROMIUM PROFILE_DIR PAGE [PAGE ...]
  PAGE: URL OUT.html [--inject JS ...] [--do STEPS]

--inject runs JS in the page before its own scripts (for this page only). STEPS is a JSON list
of what a player does once the page is open, in order, each an object:
  {"until": JS, "seconds": S}
                        wait until the expression is true (at most S
                        seconds when given, then go on)
  {"eval": JS}          evaluate it (a promise is awaited)
  {"click": CSS}        a mouse click in the middle of that element
  {"key": KEY}          a key pressed and released (Enter, Escape, " ")
  {"touch": [[X, Y], ...], "hold": S, "during": JS}
                        fingers down on those game points, held S seconds
                        (JS is evaluated just before they are lifted)
  {"download": CSS, "to": DIR}
                        click it and wait for the download in DIR
  {"upload": CSS, "file": PATH}
                        choose that file in that file input
Chromium is ended in every case.
"""
import json
import os
import subprocess
import sys
import time


class Pipe:
    def __init__(self, chrome, profile):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()

        def wire():
            # Moved through free numbers first: a pipe end may already be 3 or 4.
            a, b = os.dup(to_chrome_r), os.dup(from_chrome_w)
            os.dup2(a, 3)
            os.dup2(b, 4)
            os.set_inheritable(3, True)
            os.set_inheritable(4, True)

        self.proc = subprocess.Popen(
            [chrome, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--autoplay-policy=no-user-gesture-required", "--remote-debugging-pipe",
             "--user-data-dir=" + profile, "--window-size=1024,768", "about:blank"],
            preexec_fn=wire, close_fds=False, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.console = []  # the page's console messages and exceptions

    def call(self, method, params=None, session=None, deadline=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                if deadline and time.time() > deadline:
                    raise TimeoutError(method)
                chunk = os.read(self.from_chrome, 1 << 16)
                if not chunk:
                    raise EOFError("chromium closed its pipe")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(raw)
            method_name = reply.get("method", "")
            if method_name in ("Runtime.consoleAPICalled", "Runtime.exceptionThrown"):
                self.console.append(json.dumps(reply.get("params", {}))[:400])
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def processes(self):
        """Chromium and every process it started: {pid: processor seconds}."""
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                stat = read_stat("/proc/%s/stat" % entry)
                if stat:
                    parents[int(entry)] = stat
        tree, grew = {self.proc.pid}, True
        while grew:
            more = {pid for pid, (parent, _) in parents.items() if parent in tree} - tree
            tree |= more
            grew = bool(more)
        return {pid: parents[pid][1] for pid in tree if pid in parents}

    def cpu_seconds(self):
        """Processor time used so far by Chromium and every process it started."""
        return sum(self.processes().values())

    def thread_cpu(self):
        """{(pid, tid): processor seconds} of every thread of Chromium's processes."""
        threads = {}
        for pid in self.processes():
            try:
                tids = os.listdir("/proc/%d/task" % pid)
            except OSError:
                continue
            for tid in tids:
                stat = read_stat("/proc/%d/task/%s/stat" % (pid, tid))
                if stat:
                    threads[(pid, int(tid))] = stat[1]
        return threads

    def close(self):
        try:
            self.call("Browser.close", deadline=time.time() + 5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def read_stat(path):
    """(parent pid, processor seconds) from a /proc stat file, or None."""
    try:
        stat = open(path).read()
    except OSError:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[1]), (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def evaluate(pipe, session, expression, deadline):
    result = pipe.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                       session, deadline)
    return result.get("result", {}).get("value")


def navigate(pipe, session, url, deadline):
    """Opens url in the tab and waits until its document has replaced the
    one before (which may linger a while after Page.navigate returns)."""
    evaluate(pipe, session, "window.tarvPageBefore = true", deadline)
    pipe.call("Page.navigate", {"url": url}, session, deadline)
    # Past "loading", the page's own scripts have run and set up their handlers.
    until(pipe, session, "!window.tarvPageBefore && document.readyState !== 'loading'", deadline)


def wait_done(pipe, session, deadline, out):
    dom = lambda: evaluate(pipe, session, "document.documentElement.outerHTML", deadline + 5)
    while time.time() < deadline:
        done = evaluate(pipe, session, "document.body && document.body.dataset.tarvDone || ''",
                        deadline)
        if done:
            open(out, "w", encoding="utf-8").write(dom())
            return
        time.sleep(0.2)
    open(out, "w", encoding="utf-8").write(dom())  # to see how far it came
    raise TimeoutError("the page did not finish its run")


def until(pipe, session, expression, deadline, seconds=None):
    """Waits until the expression is true (a page that is loading again
    counts as false); with `seconds`, gives up quietly after that long."""
    give_up = min(deadline, time.time() + seconds) if seconds else deadline
    while time.time() < give_up:
        try:
            if evaluate(pipe, session, "!!(%s)" % expression, deadline):
                return
        except RuntimeError:
            pass
        time.sleep(0.05)
    if not seconds:
        raise TimeoutError("never true: " + expression)


def centre(pipe, session, selector, deadline):
    return evaluate(pipe, session, """(() => {
        const r = document.querySelector(%s).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2]; })()""" % json.dumps(selector),
                    deadline)


def run_steps(pipe, session, steps, deadline):
    for step in steps:
        if "until" in step:
            until(pipe, session, step["until"], deadline, step.get("seconds"))
        elif "eval" in step:
            evaluate(pipe, session, step["eval"], deadline)
        elif "click" in step:
            # The element may come a little after the load (the page builds it).
            until(pipe, session, "document.querySelector(%s)" % json.dumps(step["click"]), deadline)
            x, y = centre(pipe, session, step["click"], deadline)
            for kind in ("mousePressed", "mouseReleased"):
                pipe.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                       "button": "left", "clickCount": 1},
                          session, deadline)
        elif "key" in step:
            key = step["key"]
            code = {" ": "Space"}.get(key, key)
            codes = {"Enter": 13, "Escape": 27, " ": 32}
            for kind in ("keyDown", "keyUp"):
                pipe.call("Input.dispatchKeyEvent", {
                    "type": kind, "key": key, "code": code,
                    "windowsVirtualKeyCode": codes.get(key, 0),
                    "text": "\r" if key == "Enter" and kind == "keyDown" else ""}, session, deadline)
        elif "touch" in step:
            points = [evaluate(pipe, session, "tarvClientPoint(%d, %d)" % tuple(p), deadline)
                      for p in step["touch"]]
            fingers = [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]
            pipe.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": fingers},
                      session, deadline)
            time.sleep(step.get("hold", 0.05))
            if "during" in step:
                evaluate(pipe, session, step["during"], deadline)
            pipe.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []},
                      session, deadline)
        elif "download" in step:
            pipe.call("Browser.setDownloadBehavior", {"behavior": "allow",
                                                      "downloadPath": step["to"]}, None, deadline)
            before = set(os.listdir(step["to"]))
            run_steps(pipe, session, [{"click": step["download"]}], deadline)
            while time.time() < deadline:
                new = set(os.listdir(step["to"])) - before
                if new and not any(n.endswith(".crdownload") for n in new):
                    break
                time.sleep(0.1)
        elif "upload" in step:
            until(pipe, session, "document.querySelector(%s)" % json.dumps(step["upload"]), deadline)
            # The element as a remote object: DOM node ids go stale when the
            # page changes its document meanwhile.
            found = pipe.call("Runtime.evaluate", {
                "expression": "document.querySelector(%s)" % json.dumps(step["upload"])},
                session, deadline)
            pipe.call("DOM.setFileInputFiles", {"files": [os.path.abspath(step["file"])],
                                                "objectId": found["result"]["objectId"]},
                      session, deadline)


def main():
    args = sys.argv[1:]
    timeout = 90.0
    if args[0] == "--timeout":
        timeout = float(args[1])
        args = args[2:]
    chrome, profile, pages = args[0], args[1], args[2:]
    deadline = time.time() + timeout
    pipe = Pipe(chrome, profile)
    try:
        target = pipe.call("Target.createTarget", {"url": "about:blank"},
                           deadline=deadline)["targetId"]
        session = pipe.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                            deadline=deadline)["sessionId"]
        pipe.call("Runtime.enable", {}, session, deadline)
        pipe.call("Page.enable", {}, session, deadline)
        while pages:
            url, out, pages = pages[0], pages[1], pages[2:]
            injected, steps = [], []
            while pages and pages[0] in ("--inject", "--do"):
                if pages[0] == "--inject":
                    injected.append(pipe.call("Page.addScriptToEvaluateOnNewDocument",
                                              {"source": pages[1]}, session, deadline)["identifier"])
                else:
                    steps = json.loads(pages[1])
                pages = pages[2:]
            navigate(pipe, session, url, deadline)
            run_steps(pipe, session, steps, deadline)
            wait_done(pipe, session, deadline, out)
            for identifier in injected:
                pipe.call("Page.removeScriptToEvaluateOnNewDocument", {"identifier": identifier},
                          session, deadline)
    except Exception:
        sys.stderr.write("\n".join(pipe.console[-20:]) + "\n")
        raise
    finally:
        pipe.close()


if __name__ == "__main__":
    main()

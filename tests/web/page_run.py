#!/usr/bin/env python3
"""Opens pages one after the other in one tab of headless Chromium, waits
each time until the page marks its run as done (data-tarv-done on <body>),
and writes the page's DOM to a file. Chromium is driven through its
DevTools pipe (file descriptors 3 and 4), so no driver is needed; IndexedDB
works (it does not under virtual time), and it is kept between the pages.

  page_run.py [--timeout S] CHROMIUM PROFILE_DIR URL OUT.html [URL OUT.html ...]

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


def evaluate(pipe, session, expression, deadline):
    result = pipe.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                       session, deadline)
    return result.get("result", {}).get("value")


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
        for url, out in zip(pages[::2], pages[1::2]):
            pipe.call("Page.navigate", {"url": url}, session, deadline)
            time.sleep(0.3)
            wait_done(pipe, session, deadline, out)
    except Exception:
        sys.stderr.write("\n".join(pipe.console[-20:]) + "\n")
        raise
    finally:
        pipe.close()


if __name__ == "__main__":
    main()

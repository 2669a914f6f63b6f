#!/usr/bin/env python3
"""Opens pages one after the other in one tab of headless Chromium, waits
each time until the page marks its run as done (data-tarv-done on <body>),
and writes the page's DOM to a file. Chromium is driven through its
DevTools pipe (file descriptors 3 and 4), so no driver is needed; IndexedDB
works (it does not under virtual time), and it is kept between the pages.

  page_run.py [--timeout S] CHROMIUM PROFILE_DIR [ACTION...] URL OUT.html [...]

Actions act on the page that follows them, once it has loaded:
  --files SELECTOR PATH   give the file input SELECTOR the file or folder PATH
                          (as a player choosing it; a folder for webkitdirectory)
  --click SELECTOR        click the element SELECTOR when it is there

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


def act(pipe, session, actions, deadline):
    for kind, selector, path in actions:
        # The element may come a little after the load (the page builds it).
        while not evaluate(pipe, session, "!!document.querySelector(%s)" % json.dumps(selector),
                           deadline):
            if time.time() > deadline:
                raise TimeoutError("no element " + selector)
            time.sleep(0.1)
        if kind == "--click":
            evaluate(pipe, session, "document.querySelector(%s).click()" % json.dumps(selector),
                     deadline)
            continue
        root = pipe.call("DOM.getDocument", {}, session, deadline)["root"]["nodeId"]
        node = pipe.call("DOM.querySelector", {"nodeId": root, "selector": selector}, session,
                         deadline)["nodeId"]
        pipe.call("DOM.setFileInputFiles", {"files": [os.path.abspath(path)], "nodeId": node},
                  session, deadline)


def main():
    args = sys.argv[1:]
    timeout = 90.0
    if args[0] == "--timeout":
        timeout = float(args[1])
        args = args[2:]
    chrome, profile, rest = args[0], args[1], args[2:]
    pages = []  # (actions, url, out)
    actions = []
    while rest:
        if rest[0] == "--files":
            actions.append(("--files", rest[1], rest[2]))
            rest = rest[3:]
        elif rest[0] == "--click":
            actions.append(("--click", rest[1], None))
            rest = rest[2:]
        else:
            pages.append((actions, rest[0], rest[1]))
            actions, rest = [], rest[2:]
    deadline = time.time() + timeout
    pipe = Pipe(chrome, profile)
    try:
        target = pipe.call("Target.createTarget", {"url": "about:blank"},
                           deadline=deadline)["targetId"]
        session = pipe.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                            deadline=deadline)["sessionId"]
        pipe.call("Runtime.enable", {}, session, deadline)
        for actions, url, out in pages:
            # The old page is marked, so that nothing is read from it once
            # the new one is asked for.
            evaluate(pipe, session, "window.pageRunOld = true", deadline)
            pipe.call("Page.navigate", {"url": url}, session, deadline)
            time.sleep(0.3)
            while evaluate(pipe, session, "!!window.pageRunOld || document.readyState === 'loading'",
                           deadline):
                if time.time() > deadline:
                    raise TimeoutError("the page did not load: " + url)
                time.sleep(0.1)
            act(pipe, session, actions, deadline)
            wait_done(pipe, session, deadline, out)
    except Exception:
        sys.stderr.write("\n".join(pipe.console[-20:]) + "\n")
        raise
    finally:
        pipe.close()


if __name__ == "__main__":
    main()

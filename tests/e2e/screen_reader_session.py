#!/usr/bin/env python3
"""What a screen reader hears of the real windows, in English and in Chinese.
Under tools/with-xvfb and dbus-run-session, the test starts a private
accessibility bus (at-spi-bus-launcher, switched on as a screen reader
switches it on), then the application against an emulated receiver, and
reads its windows through the bus with atspi-tree, as a screen reader reads
them: the prompt before a receiver is there, every page of the settings
window, and the low-battery notice. Every control that shows must have a
name in the language of the session and the role and state of what it is: page
tabs with one selected, the magnifications as radio buttons with one checked,
switches that say whether they are on, links that can be followed, and a
top-level role for each window."""

import argparse
import asyncio
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from desktopharness import Checks, ReceiverServer, application_env

# The roles of at-spi2 (AtspiRole) a screen reader goes by.
ROLES = {"alert": 2, "check box": 7, "combo box": 11, "dialog": 16, "frame": 23, "image": 27, "label": 29,
         "page tab": 37, "password text": 40, "push button": 43, "radio button": 44, "slider": 51,
         "spin button": 52, "text": 61, "toggle button": 62, "entry": 79, "link": 88}
ROLE_NAMES = {number: name for name, number in ROLES.items()}
CONTROLS = {ROLES[name] for name in ("push button", "toggle button", "check box", "radio button", "combo box",
                                     "page tab", "link", "text", "entry", "password text", "spin button", "slider")}
# Switches the user turns on and off, by their text in each language.
SWITCHES = {"en": ("Start at login", "Spotlight on", "Timer"), "zh_CN": ("开机自动启动", "聚光灯开关", "定时器")}
SPEAKS_CHINESE = re.compile(r"[\u4e00-\u9fff]")
LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")


def gdbus(*args, timeout=10):
    return subprocess.run(["gdbus", "call", "--session", "--timeout", "5", *args],
                          capture_output=True, text=True, timeout=timeout)


def nodes(tree):
    """Every object of the tree that shows, depth first."""
    stack = [tree]
    while stack:
        node = stack.pop()
        if node is not tree and "showing" not in node["states"]:
            continue
        yield node
        stack.extend(reversed(node["children"]))


def role(node, *names):
    return node["role"] in {ROLES[name] for name in names}


def describe(node):
    kind = ROLE_NAMES.get(node["role"], f"{node['roleName']} ({node['role']})")
    return f"{kind} \"{node['name']}\" {node['states']}"


class Reader(Checks):
    def __init__(self, args, home, language):
        super().__init__(home)
        self.args = args
        self.language = language
        self.env = application_env(home)
        self.env["LANGUAGE"] = language
        self.seen = []  # the windows there were when one was not found
        self.trouble = ""  # what atspi-tree last said went wrong

    def tree(self):
        """The application as the bus has it now, or None."""
        started = time.monotonic()
        try:
            done = subprocess.run([self.args.atspi_tree, "dump", "presenter"], capture_output=True, text=True,
                                  timeout=60)
        except subprocess.TimeoutExpired:
            print("atspi-tree took more than 60 s", flush=True)
            return None
        if time.monotonic() - started > 5:
            print(f"atspi-tree took {time.monotonic() - started:.1f} s", flush=True)
        if done.returncode != 0:
            self.trouble = done.stderr.strip()
            return None
        return json.loads(done.stdout)

    def windows(self):
        tree = self.tree()
        if not tree:
            return []
        return [w for w in tree["children"] if "showing" in w["states"]]

    async def window_where(self, wanted, timeout=20):
        """The first showing window for which wanted(window) holds."""
        found = []

        def look():
            found[:] = [w for w in self.windows() if wanted(w)]
            return bool(found)

        await self.wait_for(look, timeout)
        self.seen = [describe(w) for w in self.windows()] if not found else []
        if not found and not self.seen:
            self.seen = [self.trouble]
        return found[0] if found else None

    def spoken(self, text):
        """A name in the session's language: Chinese names hold Chinese."""
        return bool(text.strip()) and (not self.language.startswith("zh") or bool(SPEAKS_CHINESE.search(text)))

    def check_controls(self, window, where):
        nameless = [describe(n) for n in nodes(window) if n["role"] in CONTROLS
                    and not (n["name"].strip() or n["labelledBy"])]
        self.check(f"{where}: every control has a name", not nameless, "; ".join(nameless))
        marks = [describe(n) for n in nodes(window) if n["role"] in CONTROLS and n["name"].strip()
                 and not re.search(r"\w", n["name"])]
        self.check(f"{where}: no control is read as punctuation alone", not marks, "; ".join(marks))
        # A button that holds a state is read as one that does: a push
        # button's "checked" alone does not say on or off.
        stateful = [describe(n) for n in nodes(window) if role(n, "push button") and "checked" in n["states"]]
        self.check(f"{where}: no switch is read as a plain button", not stateful, "; ".join(stateful))
        for name in SWITCHES[self.language]:
            found = [n for n in nodes(window) if n["name"] == name and n["role"] in CONTROLS]
            if found:
                self.check(f"{where}: \"{name}\" is read as a switch", role(found[0], "check box", "toggle button"),
                           describe(found[0]))
        links = [n for n in nodes(window) if role(n, "link")]
        dead = [describe(n) for n in links if "Press" not in n["actions"]]
        self.check(f"{where}: every link can be followed", not dead, "; ".join(dead))
        lists = [describe(n) for n in nodes(window) if role(n, "combo box") and not n["labelledBy"]]
        self.check(f"{where}: every drop-down list has its caption", not lists, "; ".join(lists))
        return links

    def tabs(self, window):
        return [n for n in nodes(window) if role(n, "page tab")]

    async def press(self, node):
        done = await self.run_program(self.args.atspi_tree, "do", node["service"], node["path"], "Press",
                                      capture_output=True, text=True)
        return done.returncode == 0

    async def run(self):
        server = ReceiverServer(self.args.emulator, f"{self.home}/bus.sock")
        await server.listen()
        presenter = await asyncio.create_subprocess_exec(
            self.args.presenter, "--receiver-emulator", server.sock, env=self.env,
            stdout=asyncio.subprocess.DEVNULL)
        r = await server.accept()
        try:
            await self.scenario(r)
        finally:
            if presenter.returncode is None:
                presenter.send_signal(signal.SIGTERM)
                try:
                    await asyncio.wait_for(presenter.wait(), 20)
                except asyncio.TimeoutError:
                    presenter.kill()
                    self.check("presenter quits on SIGTERM", False, "still running after 20 s")
            server.close()

    async def scenario(self, r):
        where = f"[{self.language}]"
        # No receiver yet: the prompt.
        prompt = await self.window_where(lambda w: any(role(n, "link") for n in nodes(w)))
        self.check(f"{where} the prompt is read as a window with its title",
                   prompt is not None and role(prompt, "frame") and self.spoken(prompt["name"]),
                   describe(prompt) if prompt else f"windows on the bus: {self.seen}")
        if prompt:
            links = self.check_controls(prompt, f"{where} prompt")
            self.check(f"{where} the prompt's instructions are a link in the session's language",
                       len(links) == 1 and self.spoken(links[0]["name"]), str([describe(n) for n in links]))

        r.identity = (0x50, 6, 12345)  # a firmware that offers the keys page too
        await r.attach()
        r.remote_on = True
        # The pages the remote offers show once its keys are known.
        self.check(f"{where} the remote's keys are read", await self.logged("USB自定义按键接收成功", timeout=20))
        settings = await self.window_where(lambda w: bool(self.tabs(w)))
        self.check(f"{where} the settings window is read as a window with its title",
                   settings is not None and role(settings, "frame") and self.spoken(settings["name"]),
                   describe(settings) if settings else f"windows on the bus: {self.seen}")
        if not settings:
            return
        battery = [n for n in nodes(settings) if role(n, "image", "label") and n["name"]
                   and r"%" in n["name"]]
        self.check(f"{where} the header reads the battery out", len(battery) == 1,
                   str([describe(n) for n in battery]))

        pages = [tab["name"] for tab in self.tabs(settings)]
        self.check(f"{where} the page tabs are named in the session's language",
                   len(pages) >= 3 and all(self.spoken(name) for name in pages), str(pages))
        for page in pages:
            tab = next((t for t in self.tabs(settings) if t["name"] == page), None)
            pressed = tab is not None and await self.press(tab)

            def chosen(window):
                return [t["name"] for t in self.tabs(window) if "selected" in t["states"]] == [page]

            settings = await self.window_where(chosen, 10)
            self.check(f"{where} {page}: pressed as a screen reader presses it, the one page tab selected",
                       pressed and settings is not None)
            if not settings:
                continue
            self.check_controls(settings, f"{where} {page}")
            radios = [n for n in nodes(settings) if role(n, "radio button")]
            if radios:
                checked = [n["name"] for n in radios if "checked" in n["states"]]
                self.check(f"{where} {page}: one of its radio buttons is checked", len(checked) == 1,
                           str([describe(n) for n in radios]))

        # A low battery: the notice is read as an alert, with its words.
        r.heartbeat_flags = 0x01
        alert = await self.window_where(lambda w: role(w, "alert"))
        r.heartbeat_flags = 0x00
        self.check(f"{where} the low-battery notice is read as an alert with its words",
                   alert is not None and self.spoken(alert["name"]),
                   describe(alert) if alert else f"windows on the bus: {self.seen}")


def start_accessibility_bus():
    """The bus a screen reader listens on, switched on as a screen reader
    switches it on; None where at-spi2 is missing."""
    launcher = next((path for path in LAUNCHERS if os.access(path, os.X_OK)), None)
    if not launcher:
        return None
    process = subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while gdbus("--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                "--method", "org.a11y.Bus.GetAddress").returncode != 0:
        if time.monotonic() > deadline or process.poll() is not None:
            process.kill()
            return None
        time.sleep(0.1)
    gdbus("--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
          "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>")
    return process


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--atspi-tree", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS") or not shutil.which("gdbus"):
        print("needs an X server, a session bus and gdbus")
        return 77
    bus = start_accessibility_bus()
    if not bus:
        print("needs at-spi2's bus launcher")
        return 77
    failures = []
    try:
        for language in ("en", "zh_CN"):
            with tempfile.TemporaryDirectory() as home:
                session = Reader(args, home, language)
                asyncio.run(session.run())
                if session.failures:
                    print("\nlog:\n" + "\n".join(session.log_lines()))
                failures += session.failures
    finally:
        bus.terminate()
        bus.wait(10)
    if failures:
        return 1
    print("ok: a screen reader hears every window's controls by name, role and state, in both languages")
    return 0


if __name__ == "__main__":
    sys.exit(main())

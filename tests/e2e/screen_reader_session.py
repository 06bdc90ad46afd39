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
# The pages the remote of the session offers, in their order.
PAGES = {"en": ["Keys", "General", "Support"], "zh_CN": ["按键设置", "通用设置", "支持和服务"]}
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
        self.last_windows = []  # what the bus showed when a wait ended

    def tree(self):
        """The application as the bus has it now, or what went wrong."""
        try:
            done = subprocess.run([self.args.atspi_tree, "dump", "presenter"], capture_output=True, text=True,
                                  timeout=90)
        except subprocess.TimeoutExpired:
            return None, "atspi-tree took more than 90 s"
        if done.returncode != 0:
            return None, done.stderr.strip()
        return json.loads(done.stdout), ""

    async def window_where(self, wanted, timeout=30):
        """The first showing window for which wanted(window) holds, or None;
        self.last_windows then says what there was."""
        found = []

        def look():
            tree, trouble = self.tree()
            windows = [w for w in tree["children"] if "showing" in w["states"]] if tree else []
            self.last_windows = [describe(w) for w in windows] or [trouble or "no window shows"]
            found[:] = [w for w in windows if wanted(w)]
            return bool(found)

        await self.wait_for(look, timeout)
        return found[0] if found else None

    def spoken(self, text):
        """A name in the session's language: Chinese names hold Chinese,
        English ones none (a missing translation falls back to Chinese)."""
        chinese = bool(SPEAKS_CHINESE.search(text))
        return bool(text.strip()) and chinese == self.language.startswith("zh")

    def check_controls(self, window, where):
        nameless = [describe(n) for n in nodes(window) if n["role"] in CONTROLS
                    and not (n["name"].strip() or any(label.strip() for label in n["labelledBy"]))]
        self.check(f"{where}: every control has a name", not nameless, "; ".join(nameless))
        marks = [describe(n) for n in nodes(window) if n["role"] in CONTROLS and n["name"].strip()
                 and not re.search(r"\w", n["name"])]
        self.check(f"{where}: no control is read as punctuation alone", not marks, "; ".join(marks))
        # A button that holds a state is read as one that does: a push
        # button's "checked" alone does not say on or off.
        stateful = [describe(n) for n in nodes(window) if role(n, "push button") and "checked" in n["states"]]
        self.check(f"{where}: no switch is read as a plain button", not stateful, "; ".join(stateful))
        links = [n for n in nodes(window) if role(n, "link")]
        dead = [describe(n) for n in links if "Press" not in n["actions"]]
        self.check(f"{where}: every link can be followed", not dead, "; ".join(dead))
        lists = [describe(n) for n in nodes(window) if role(n, "combo box")
                 and not any(label.strip() for label in n["labelledBy"])]
        self.check(f"{where}: every drop-down list has its caption", not lists, "; ".join(lists))
        return links

    def tabs(self, window):
        return [n for n in nodes(window) if role(n, "page tab")]

    def settled(self, window):
        """The settings window once the remote's pages and battery show."""
        tabs = self.tabs(window)
        return ([t["name"] for t in tabs] == PAGES[self.language]
                and len([t for t in tabs if "selected" in t["states"]]) == 1
                and any(role(n, "image", "label") and "%" in n["name"] for n in nodes(window)))

    async def press(self, node, action="Press"):
        done = await self.run_program(self.args.atspi_tree, "do", node["service"], node["path"], action,
                                      capture_output=True, text=True)
        return done.returncode == 0

    async def run(self):
        server = ReceiverServer(self.args.emulator, f"{self.home}/bus.sock")
        await server.listen()
        presenter = await asyncio.create_subprocess_exec(
            self.args.presenter, "--receiver-emulator", server.sock, env=self.env,
            stdout=asyncio.subprocess.DEVNULL)
        try:
            await self.scenario(await server.accept())
        finally:
            await self.stop_program(presenter, "presenter")
            self.check("presenter ends cleanly", presenter.returncode == 0, f"exit {presenter.returncode}")
            server.close()

    async def scenario(self, r):
        where = f"[{self.language}]"
        # No receiver yet: the prompt.
        prompt = await self.window_where(lambda w: any(role(n, "link") for n in nodes(w)))
        self.check(f"{where} the prompt is read as a window with its title",
                   prompt is not None and role(prompt, "frame") and self.spoken(prompt["name"]),
                   describe(prompt) if prompt else f"windows on the bus: {self.last_windows}")
        if prompt:
            links = self.check_controls(prompt, f"{where} prompt")
            self.check(f"{where} the prompt's instructions are a link in the session's language",
                       len(links) == 1 and self.spoken(links[0]["name"]), str([describe(n) for n in links]))

        r.identity = (0x50, 6, 12345)  # a firmware that offers the keys page too
        await r.attach()
        r.remote_on = True
        settings = await self.window_where(self.settled)
        self.check(f"{where} the settings window is read as a window with its title, its pages and its battery",
                   settings is not None and role(settings, "frame") and self.spoken(settings["name"]),
                   describe(settings) if settings else f"windows on the bus: {self.last_windows}")
        if not settings:
            return
        radios = []
        switches = set()
        for page in PAGES[self.language]:
            tab = next(t for t in self.tabs(settings) if t["name"] == page)
            pressed = await self.press(tab)
            settings = await self.window_where(
                lambda w: [t["name"] for t in self.tabs(w) if "selected" in t["states"]] == [page], 10)
            self.check(f"{where} {page}: pressed as a screen reader presses it, the one page tab selected",
                       pressed and settings is not None, f"windows on the bus: {self.last_windows}")
            if not settings:
                return
            self.check_controls(settings, f"{where} {page}")
            for name in SWITCHES[self.language]:
                for n in nodes(settings):
                    if n["name"] == name and n["role"] in CONTROLS:
                        switches.add(name)
                        self.check(f"{where} {page}: \"{name}\" is read as a switch",
                                   role(n, "check box", "toggle button"), describe(n))
            shown = [n for n in nodes(settings) if role(n, "radio button")]
            if shown:
                checked = [n["name"] for n in shown if "checked" in n["states"]]
                self.check(f"{where} {page}: one of its radio buttons is checked", len(checked) == 1,
                           str([describe(n) for n in shown]))
            radios += shown
        self.check(f"{where} the magnifications are radio buttons", len(radios) == 4,
                   str([describe(n) for n in radios]))
        self.check(f"{where} every switch is found", switches == set(SWITCHES[self.language]),
                   str(sorted(switches)))

        # A low battery: the notice is read as an alert, with its words.
        r.heartbeat_flags = 0x01
        alert = await self.window_where(lambda w: role(w, "alert"))
        r.heartbeat_flags = 0x00
        words = [n["name"] for n in nodes(alert) if role(n, "label") and n["name"].strip()] if alert else []
        self.check(f"{where} the low-battery notice is read as an alert with its words",
                   alert is not None and self.spoken(alert["name"]) and words and all(map(self.spoken, words)),
                   f"{describe(alert)} {words}" if alert else f"windows on the bus: {self.last_windows}")


def start_accessibility_bus(launcher):
    """The bus a screen reader listens on, switched on as a screen reader
    switches it on; the launcher's process, or a reason it is not there.
    The launcher keeps the switch in the desktop's settings, which here stay
    in its memory: the user's own must not turn accessibility on for every
    later program."""
    env = dict(os.environ, GSETTINGS_BACKEND="memory")
    process = subprocess.Popen([launcher, "--launch-immediately", "--a11y=1"], env=env, stdout=subprocess.DEVNULL)
    # Asked for its address before it holds its name, the session bus would
    # start a launcher of its own, which may win the name.
    deadline = time.monotonic() + 30
    while "true" not in gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                              "--method", "org.freedesktop.DBus.NameHasOwner", "org.a11y.Bus").stdout:
        if process.poll() is not None:
            return None, f"at-spi-bus-launcher ended with {process.returncode}"
        if time.monotonic() > deadline:
            stop(process)
            return None, "at-spi-bus-launcher took no name in 30 s"
        time.sleep(0.1)
    gdbus("--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
          "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>")
    enabled = gdbus("--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                    "org.freedesktop.DBus.Properties.Get", "org.a11y.Status", "IsEnabled").stdout
    if "true" not in enabled:
        stop(process)
        return None, f"the accessibility bus stays off: {enabled.strip()}"
    return process, ""


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--atspi-tree", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS") or not shutil.which("gdbus"):
        print("needs an X server, a session bus and gdbus")
        return 77
    launcher = next((path for path in LAUNCHERS if os.access(path, os.X_OK)), None)
    if not launcher:
        print("needs at-spi2's bus launcher")
        return 77
    bus, trouble = start_accessibility_bus(launcher)
    if not bus:
        print(f"FAIL the accessibility bus: {trouble}")
        return 1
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
        stop(bus)
    if failures:
        return 1
    print("ok: a screen reader hears every window's controls by name, role and state, in both languages")
    return 0


if __name__ == "__main__":
    sys.exit(main())

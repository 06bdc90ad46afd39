#!/usr/bin/env python3
"""End to end in a Wayland session: the whole application on a headless sway
or KWin (run under tools/with-sway --xwayland, or tools/with-kwin --xwayland
with the test's desktop entries and --compositor kwin), against an emulated
receiver that this test plays. The application's windows live on Xwayland; what is checked is
read from the compositor by a native client of the test's own
(waylandprobe): the remote's motion moves the compositor's pointer, the
spotlight shows over a native window, a native presentation program in front
is recognised, a key ends the black screen over an ordinary native program,
the overlays cover a panel on the layer shell's top layer, and SIGTERM quits
cleanly."""

import argparse
import asyncio
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from desktopharness import Checks, ReceiverServer, application_env


SLIDE = (240, 240, 240)  # the native window's light grey
PANEL = (0x20, 0x60, 0xc0)  # the probe's panel, along the bottom 40 pixels
IN_PANEL = (40, 885)


def near(colour, wanted, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


class Sway:
    """sway, read back and driven through the wlroots tools."""
    name = "sway"
    tools = ("grim", "wtype")
    lists_windows = True
    takes_keys = True
    panel = True
    focuses_new_windows = True
    lacks = []

    def __init__(self, probe):
        self.probe = probe

    def pixel(self, x, y):
        """The colour at (x, y) as the compositor shows it."""
        out = subprocess.run(["grim", "-g", f"{int(x)},{int(y)} 1x1", "-t", "ppm", "-"], capture_output=True,
                             timeout=20).stdout
        return tuple(out[-3:]) if len(out) >= 3 else (-1, -1, -1)

    def pointer(self):
        return None  # read by the probe, whose surfaces are on top here

    def window_place(self, app_id):
        """A place near the top left of a window: sway tiles the windows,
        ours too while shown, so where each lies changes."""
        tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree", "-r"], capture_output=True, text=True,
                                         timeout=10).stdout or "{}")
        nodes = [tree]
        while nodes:
            node = nodes.pop()
            if node.get("app_id") == app_id:
                return node["rect"]["x"] + 60, node["rect"]["y"] + 100
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def focused_shell(self):
        """The kind of window that has the focus: "native" or "xwayland"."""
        tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree", "-r"], capture_output=True, text=True,
                                         timeout=10).stdout or "{}")
        nodes = [tree]
        while nodes:
            node = nodes.pop()
            if node.get("focused") and "shell" in node:
                return "xwayland" if node["shell"] == "xwayland" else "native"
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def focus(self, app_id):
        done = subprocess.run(["swaymsg", f'[app_id="{app_id}"] focus'], capture_output=True, text=True, timeout=10)
        return done.returncode == 0, done.stderr

    def type_space(self):
        # From a virtual keyboard that appears with it, given time to be announced.
        done = subprocess.run(["wtype", "-s", "500", " "], capture_output=True, text=True, timeout=10)
        return done.returncode == 0, done.stderr

    def add_output(self):
        done = subprocess.run(["swaymsg", "-q", "create_output"], capture_output=True, text=True, timeout=10)
        return done.returncode == 0, done.stderr

    def show_empty_desktop(self):
        done = subprocess.run(["swaymsg", "workspace", "9"], capture_output=True, text=True, timeout=10)
        return done.returncode == 0 and self.focused_shell() is None, done.stderr + str(self.focused_shell())

    def move_pointer(self, x, y):
        """Puts the pointer there, as the user's mouse would."""
        done = subprocess.run(["swaymsg", f"seat seat0 cursor set {int(x)} {int(y)}"], capture_output=True, text=True,
                              timeout=10)
        return done.returncode == 0, done.stderr


class Kwin:
    """KWin, read back through its screenshot service and driven through its
    scripting and fake input: by the probe, which its desktop entry allows
    them, and by scripts sent over the session bus."""
    name = "KWin"
    tools = ("gdbus",)
    lists_windows = True
    takes_keys = True
    panel = True
    # KWin's focus stealing prevention may keep the focus on the window the
    # probe opened last, depending on how long our start takes.
    focuses_new_windows = False
    lacks = []

    def __init__(self, probe):
        self.probe = probe
        self.scripts = 0

    def pixel(self, x, y):
        out = subprocess.run([self.probe, "--pixel", str(int(x)), str(int(y))], capture_output=True, text=True,
                             timeout=20).stdout.split()
        return tuple(int(v) for v in out) if len(out) == 3 else (-1, -1, -1)

    def script(self, source):
        """Runs a KWin script; what it prints, from KWin's log."""
        self.scripts += 1
        name = f"presenter-test-{self.scripts}"
        mark = f"{name}:"
        log = os.path.join(os.environ["XDG_RUNTIME_DIR"], "kwin.log")
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as f:
            f.write(f'function say(text) {{ print("{mark}" + text); }}\n{source}\nsay("end");\n')
        try:
            def call(path, method, *args):
                return subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", path,
                                       "--method", method, *args], capture_output=True, text=True, timeout=10)
            loaded = call("/Scripting", "org.kde.kwin.Scripting.loadScript", f.name, name)
            number = "".join(c for c in loaded.stdout if c.isdigit())
            if loaded.returncode != 0 or not number:
                return None
            call(f"/{number}", "org.kde.kwin.Script.run")
            lines = []
            for _ in range(50):
                with open(log, errors="replace") as text:
                    lines = [line.split(mark, 1)[1].strip() for line in text if mark in line]
                if "end" in lines:
                    break
                time.sleep(0.1)
            call("/Scripting", "org.kde.kwin.Scripting.unloadScript", name)
            return lines[:-1] if "end" in lines else None
        finally:
            os.unlink(f.name)

    def pointer(self):
        # KWin keeps Xwayland's override-redirect windows (the overlays)
        # above the layer shell's overlay layer, out of the probe's reach.
        said = self.script('say(workspace.cursorPos.x + " " + workspace.cursorPos.y);')
        return tuple(float(v) for v in said[0].split()) if said else None

    def focused_shell(self):
        # An X11 window has an X11 window id; a native one has none.
        said = self.script('const w = workspace.activeClient; if (w) say(w.windowId ? "xwayland" : "native");')
        return said[0] if said else None

    def focus(self, app_id):
        said = self.script(f'for (const w of workspace.clientList()) if (w.resourceClass == "{app_id}") '
                           '{ workspace.activeClient = w; say("found"); }')
        return said == ["found"], str(said)

    def type_space(self):
        done = subprocess.run([self.probe, "--key"], capture_output=True, text=True, timeout=10)
        return done.returncode == 0, done.stderr

    def add_output(self):
        return None  # a virtual KWin has the outputs it started with

    def show_empty_desktop(self):
        self.script("for (const w of workspace.clientList()) if (w.normalWindow) w.minimized = true;")
        said = self.script("say(workspace.activeClient ? workspace.activeClient.resourceClass : 'none');")
        return said == ["none"], str(said)

    def move_pointer(self, x, y):
        done = subprocess.run([self.probe, "--move", str(x), str(y)], capture_output=True, text=True, timeout=10)
        return done.returncode == 0, done.stderr


class Gnome:
    """GNOME Shell in its unsafe mode, read back and driven through its own
    scripting (org.gnome.Shell.Eval) and screenshot service. Native windows
    are out of an Xwayland program's reach there: no window list, no panel
    of the test's, no keyboard taken from a native program."""
    name = "GNOME Shell"
    tools = ("gdbus",)
    lists_windows = False
    takes_keys = False
    focuses_new_windows = True
    panel = False
    lacks = ["当前为Wayland会话，合成器未提供：zwlr_layer_shell_v1, "
             "zwlr_foreign_toplevel_manager_v1 / org_kde_plasma_window_management"]

    def __init__(self, probe):
        self.probe = probe

    def eval(self, source):
        done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                               "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", source],
                              capture_output=True, text=True, timeout=10)
        # (true, 'JSON')
        out = done.stdout.strip()
        if done.returncode != 0 or not out.startswith("(true, '"):
            return None
        return json.loads(out[len("(true, '"):-2] or "null")

    def pixel(self, x, y):
        out = subprocess.run([self.probe, "--pixel", str(int(x)), str(int(y))], capture_output=True, text=True,
                             timeout=20).stdout.split()
        return tuple(int(v) for v in out) if len(out) == 3 else (-1, -1, -1)

    def pointer(self):
        at = self.eval("global.get_pointer().slice(0, 2)")
        return tuple(float(v) for v in at) if at else None

    def focused_shell(self):
        kind = self.eval("global.display.focus_window ? global.display.focus_window.get_client_type() : -1")
        return {0: "native", 1: "xwayland"}.get(kind)

    def focus(self, app_id):
        found = self.eval("(() => { for (const a of global.get_window_actors()) { const w = a.meta_window; "
                          f"if (w.get_wm_class() == {json.dumps(app_id)}) {{ w.activate(global.get_current_time()); "
                          "return true; } } return false; })()")
        return found is True, str(found)

    def type_space(self):
        return False, "no virtual keyboard"

    def add_output(self):
        return None

    def move_pointer(self, x, y):
        done = self.eval("imports.gi.Clutter.get_default_backend().get_default_seat()"
                         f".warp_pointer({int(x)}, {int(y)}); true")
        return done is True, str(done)


class GnomeScaled(Gnome):
    """GNOME Shell on a monitor of scale 2 (run with GNOME_MONITOR=2880x1800):
    in Mutter's physical layout mode it moves the pointer twice as far as a
    relative move asks, which the application must take out. Only the
    pointer's motion is checked: the Shell's screenshot counts in other
    units there, and the Shell's own warp of the pointer is no mouse (the
    next motion starts from where the pointer was before it)."""
    only_motion = True

    def prepare(self):
        state = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                                "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                                "org.gnome.Mutter.DisplayConfig.GetCurrentState"],
                               capture_output=True, text=True, timeout=10).stdout
        serial = state.split(",", 1)[0].split()[-1]
        mode = state.split("[('", 1)[1].split("'", 1)[0]  # the first monitor's first mode
        done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                               "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                               "org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig", serial, "1",
                               f"[(0, 0, 2.0, 0, true, [('Meta-0', '{mode}', {{}})])]", "{}"],
                              capture_output=True, text=True, timeout=10)
        if done.returncode != 0:
            raise RuntimeError(f"the monitor's scale could not be set: {done.stderr}")
        time.sleep(1)


class GnomeAsShipped(Gnome):
    """GNOME Shell as on a desktop (not in its unsafe mode): the test can
    neither drive it nor read its screen, so only what the application says
    of it is checked. Mutter's remote desktop answers; the Shell's
    screenshot service does not, and with no PipeWire daemon Mutter's
    screen cast has nowhere to record to."""
    lacks = [Gnome.lacks[0] + ", PipeWire"]
    only_notices = True


class Session(Checks):
    def __init__(self, args, home, desktop):
        super().__init__(home)
        self.args = args
        self.desktop = desktop
        self.env = application_env(home)
        self.positions = []
        self.keys = {}  # key presses each native window got, by app id

    def pixel(self, x, y):
        return self.desktop.pixel(x, y)

    def pointer(self):
        """Where the compositor's pointer is, as the compositor or the probe says."""
        return self.desktop.pointer() or (self.positions[-1] if self.positions else None)

    async def start_probe(self):
        # An ordinary program and the presentation program, in front.
        panel = ["--panel"] if self.desktop.panel else []
        probe = await asyncio.create_subprocess_exec(self.args.probe, "--window", "org.example.notes",
                                                     "--window", "libreoffice-impress", *panel,
                                                     stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE)
        self.probe = probe
        line = (await asyncio.wait_for(probe.stdout.readline(), 15)).decode().strip()
        if line != "ready":
            raise RuntimeError(f"the probe did not start: {line!r}")

        async def read():
            while line := await probe.stdout.readline():
                fields = line.decode().split()
                if fields[:1] == ["pointer"]:
                    self.positions.append((float(fields[1]), float(fields[2])))
                elif fields[:1] == ["keys"]:
                    self.keys[fields[1]] = int(fields[2])
        probe.reader = asyncio.create_task(read())
        return probe

    async def probe_aside(self, aside):
        """The probe lets the pointer through to what is below it, as if it
        were not there, or takes it again at its next motion."""
        self.probe.stdin.write(b"aside\n" if aside else b"back\n")
        await self.probe.stdin.drain()
        await asyncio.sleep(0.2)
        self.positions.clear()

    async def user_pointer_at(self, place, what):
        """The user's own mouse puts the pointer there."""
        self.check(f"the user's pointer is put {what}", *self.desktop.move_pointer(*place))
        self.check(f"and the compositor has it there", await self.wait_for(lambda: self.at(place)), str(self.pointer()))

    def at(self, place, tolerance=1):
        now = self.pointer()
        return now is not None and abs(now[0] - place[0]) <= tolerance and abs(now[1] - place[1]) <= tolerance

    async def opens_at_the_pointer(self, r, place, scene_report, opened, colour, far=None, laser=False):
        """Opens a scene with the user's pointer at place: it is drawn there
        (the spotlight clear beside the pointer and dimmed far from it; the
        laser's dot beside it and nothing far from it), and the first motion
        moves the pointer from there by exactly the motion's distance. The
        probe stands aside meanwhile."""
        await r.report(scene_report)
        self.check("scene opened", await opened())
        beside = (place[0] - (12 if laser else 25), place[1])  # beside the pointer's own picture
        if far is None:
            far = (place[0] + 350, place[1]) if place[0] < 700 else (place[0] - 350, place[1])
        if laser:
            # The dot is the laser's red, drawn over what is there.
            def red(colour):
                return colour[0] > 180 and colour[1] < 90 and colour[2] < 90
            self.check("the laser's dot is at the user's pointer",
                       await self.wait_for(lambda: red(self.pixel(*beside))), str(self.pixel(*beside)))
            self.check("and nowhere else", not red(self.pixel(*far)), str(self.pixel(*far)))
        else:
            # Drawn at all first: before that, the place shows clear anyway.
            self.check("it dims away from the pointer", await self.wait_for(lambda: sum(self.pixel(*far)) < 500),
                       str(self.pixel(*far)))
            self.check("and opens at the user's pointer",
                       await self.wait_for(lambda: near(self.pixel(*beside), colour)), str(self.pixel(*beside)))
        await self.probe_aside(False)
        await r.report([0xA1, 1, 0, 0, 10, 0, 0, 0])
        moved = (place[0] + 10, place[1])
        self.check("the first motion moves the pointer from there by as much, no jump",
                   await self.wait_for(lambda: self.at(moved)), f"{self.pointer()} for {moved}")

    async def run(self):
        getattr(self.desktop, "prepare", lambda: None)()
        server = ReceiverServer(self.args.emulator, f"{self.home}/bus.sock")
        await server.listen()
        probe = await self.start_probe()
        presenter = await asyncio.create_subprocess_exec(
            self.args.presenter, "--receiver-emulator", server.sock, env=self.env,
            stdout=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.DEVNULL)
        r = await server.accept()
        try:
            await self.scenario(r)
        finally:
            if await self.stop_program(presenter, "presenter"):
                self.check("presenter quits on SIGTERM", presenter.returncode == 0, f"exit {presenter.returncode}")
            probe.kill()
            await probe.wait()
            server.close()

    async def scenario(self, r):
        await r.attach()
        r.remote_on = True
        self.check("remote switched on", await self.logged("设备电源开启"))
        notices = [line for line in self.log_lines() if line.startswith("当前为Wayland会话")]
        keys = "当前为Wayland会话，全局按键监视只能收到XWayland程序的按键"
        self.check("only the key monitor's limit and what the compositor lacks are logged",
                   notices == [keys] + self.desktop.lacks, str(notices))
        if getattr(self.desktop, "only_notices", False):
            return

        # The settings window (on Xwayland) shows without a status area and
        # takes the focus; the user goes back to the native presentation program.
        self.check("settings window shown", await self.logged("桌面没有状态区，启动后显示设置窗口"))
        if self.desktop.focuses_new_windows:
            self.check("an Xwayland window of ours has the focus",
                       await self.wait_for(lambda: self.desktop.focused_shell() == "xwayland"))
        if self.desktop.panel:
            self.check("the panel shows", await self.wait_for(lambda: near(self.pixel(*IN_PANEL), PANEL)),
                       str(self.pixel(*IN_PANEL)))
        if getattr(self.desktop, "only_motion", False):
            self.check("the presentation program takes the focus", *self.desktop.focus("libreoffice-impress"))
            await r.report([0xA1, 1, 0, 0, 0, 0, 0, 0])
            self.check("scene opened", await self.logged("打开场景1"))
            # Xwayland on a scaled monitor in Mutter's physical layout mode
            # may report a place the pointer is not at (a corner): the first
            # reports may put the pointer there; the next ones move it from
            # there, a report at a time.
            steady = 0
            for _ in range(10):
                before_report = self.pointer()
                await r.report([0xA1, 1, 0, 0, 10, 0, 0, 0])
                await asyncio.sleep(0.4)
                after_report = self.pointer()
                small = before_report and after_report and abs(after_report[0] - before_report[0]) <= 30 \
                    and abs(after_report[1] - before_report[1]) <= 30
                steady = steady + 1 if small else 0
                if steady == 3:
                    break
        else:
            # The user's own pointer rests over the native presentation
            # program, where the application never put it, and the user
            # clicks there.
            user = getattr(self.desktop, "window_place", lambda _: None)("libreoffice-impress") or (1000, 120)
            await self.user_pointer_at(user, "over the native program")
            await self.probe_aside(True)
            self.check("the presentation program takes the focus", *self.desktop.focus("libreoffice-impress"))
            await self.opens_at_the_pointer(r, user, [0xA1, 1, 0, 0, 0, 0, 0, 0],
                                            lambda: self.logged("打开场景1"), SLIDE)
        if self.desktop.lists_windows:
            self.check("native presentation program recognised", await self.logged("当前应用为PowerPoint"))
        start = self.pointer()

        def travelled():
            now = self.pointer()
            return now[0] - start[0] if now and start else 0
        for _ in range(10):
            await r.report([0xA1, 1, 0, 0, 10, 0, 0, 0])
            await asyncio.sleep(0.02)
        # Ten reports of 10 move it 100 pixels: not less, nor more (relative
        # moves counted from a place Xwayland reports late would add up).
        await self.wait_for(lambda: travelled() >= 90)
        await asyncio.sleep(0.5)
        self.check("motion moves the compositor's pointer as far as asked", 80 <= travelled() <= 120,
                   f"{travelled()} pixels to the right")
        if getattr(self.desktop, "only_motion", False):
            return
        # Over the native program, right of where the splash may still show:
        # clear at the pointer, dimmed far from it.
        for _ in range(30):
            await r.report([0xA1, 1, 0, 0, 10, 0, 0, 0])
            await asyncio.sleep(0.02)
        await self.wait_for(lambda: travelled() >= 390)
        x, y = self.pointer() or (720, 450)
        x -= 25  # beside the pointer's own picture
        self.check("spotlight shows the native window around the pointer",
                   await self.wait_for(lambda: near(self.pixel(x, y), SLIDE)), str(self.pixel(x, y)))
        self.check("spotlight dims the rest", await self.wait_for(lambda: sum(self.pixel(40, 800)) < sum(SLIDE) * 0.6),
                   str(self.pixel(40, 800)))
        if self.desktop.panel:
            self.check("spotlight dims the panel too",
                       await self.wait_for(lambda: sum(self.pixel(*IN_PANEL)) < sum(PANEL) * 0.6),
                       str(self.pixel(*IN_PANEL)))
        await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
        self.check("the scene closes", await self.logged("关闭场景1"))

        # The magnifier's lens shows the screen as the compositor shows it:
        # the native window, not a black disc (Xwayland's own picture of the
        # screen) nor the overlay's dimming (a copy taken with the overlay on).
        await r.report([0xA1, 1, 2, 0, 0, 0, 0, 0])
        self.check("magnifier opened", await self.logged("打开场景2"))
        await asyncio.sleep(1)  # the snapshot is taken a moment after the scene opens
        self.check("its lens shows the native window",
                   await self.wait_for(lambda: near(self.pixel(x, y), SLIDE)), str(self.pixel(x, y)))
        await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
        self.check("the magnifier closes", await self.logged("关闭场景2"))

        # The laser's dot, with the user's pointer moved elsewhere over the
        # native program meanwhile; then the spotlight with it over the panel.
        elsewhere = (x - 200, y + 60)
        await self.user_pointer_at(elsewhere, "elsewhere over the native program")
        await self.probe_aside(True)
        await self.opens_at_the_pointer(r, elsewhere, [0xA1, 1, 3, 0, 0, 0, 0, 0],
                                        lambda: self.logged("打开场景3"), None, far=(elsewhere[0] + 200, y), laser=True)
        await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
        self.check("the laser closes", await self.logged("关闭场景3"))
        if self.desktop.panel:
            over_panel = (700, IN_PANEL[1])
            await self.user_pointer_at(over_panel, "over the panel")
            await self.probe_aside(True)
            await self.opens_at_the_pointer(r, over_panel, [0xA1, 1, 1, 0, 0, 0, 0, 0],
                                            lambda: self.logged("打开场景1", 2), PANEL, far=(1050, 700))
            await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
            self.check("the spotlight over the panel closes", await self.logged("关闭场景1", 2))

        # An output plugged in while the application runs gets an overlay too.
        added = self.desktop.add_output()
        if added is not None:
            self.check("a second output is added", *added)
            await self.added_output(r)

        # Over an ordinary native program the black screen takes the keyboard
        # (through the compositor: no Xwayland window can take it from a
        # native one), so that a key ends it.
        self.check("the ordinary program takes the focus", *self.desktop.focus("org.example.notes"))
        await r.report([0xA6, 1, 0, 0, 0, 0, 0, 0])
        self.check("black screen shown", await self.wait_for(lambda: sum(self.pixel(40, 800)) < 30),
                   str(self.pixel(40, 800)))
        if not self.desktop.takes_keys:
            # No way to take the keyboard from a native program: the remote ends it.
            await r.report([0xA6, 0, 0, 0, 0, 0, 0, 0])
            await r.report([0xA6, 1, 0, 0, 0, 0, 0, 0])
            self.check("the remote ends the black screen",
                       await self.wait_for(lambda: near(self.pixel(40, 800), SLIDE)), str(self.pixel(40, 800)))
            return
        self.check("black screen covers the panel", await self.wait_for(lambda: sum(self.pixel(*IN_PANEL)) < 30),
                   str(self.pixel(*IN_PANEL)))
        self.check("a key typed", *self.desktop.type_space())
        self.check("a key ends the black screen", await self.logged("任意键退出黑屏"))
        await asyncio.sleep(0.5)
        self.check("and goes no further", not self.keys, str(self.keys))
        self.check("the native window shows again", await self.wait_for(lambda: near(self.pixel(40, 800), SLIDE)),
                   str(self.pixel(40, 800)))
        self.check("and the panel", near(self.pixel(*IN_PANEL), PANEL), str(self.pixel(*IN_PANEL)))
        # With no overlay, keys reach the program again (the probe sees them).
        self.desktop.type_space()
        self.check("later keys reach the program",
                   await self.wait_for(lambda: self.keys.get("org.example.notes", 0) >= 1), str(self.keys))

        # Over an empty desktop, with no window focused, a key ends it too.
        empty = getattr(self.desktop, "show_empty_desktop", None)
        if empty:
            self.check("an empty desktop shows, no window focused", *empty())
            await r.report([0xA6, 1, 0, 0, 0, 0, 0, 0])
            self.check("black screen shown again", await self.logged("开启黑屏模式", 2))
            await asyncio.sleep(0.5)
            self.check("a key typed over the empty desktop", *self.desktop.type_space())
            self.check("a key ends the black screen over the empty desktop", await self.logged("任意键退出黑屏", 2))

    async def added_output(self, r):
        far = (1440 + 300, 400)
        await asyncio.sleep(2)  # the desktop settles on its new layout
        empty = self.pixel(*far)
        opened, closed = self.log_lines().count("打开场景1"), self.log_lines().count("关闭场景1")
        await r.report([0xA1, 1, 1, 0, 0, 0, 0, 0])
        self.check("spotlight opened again", await self.logged("打开场景1", opened + 1))
        self.check("the new output is dimmed too",
                   await self.wait_for(lambda: sum(self.pixel(*far)) < sum(empty) * 0.6), f"{empty} -> {self.pixel(*far)}")
        await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
        self.check("the spotlight closes", await self.logged("关闭场景1", closed + 1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--probe", required=True)
    kinds = {"sway": Sway, "kwin": Kwin, "gnome": Gnome, "gnome-scaled": GnomeScaled,
             "gnome-as-shipped": GnomeAsShipped}
    parser.add_argument("--compositor", choices=kinds, default="sway")
    args = parser.parse_args()
    desktop = kinds[args.compositor](args.probe)
    if not os.environ.get("WAYLAND_DISPLAY") or not os.environ.get("DISPLAY"):
        print(f"skip: needs tools/with-{args.compositor.split('-')[0]} --xwayland")
        return 77
    for tool in desktop.tools:
        if not shutil.which(tool):
            print(f"skip: {tool} is not installed")
            return 77
    with tempfile.TemporaryDirectory() as home:
        session = Session(args, home, desktop)
        asyncio.run(session.run())
        if session.failures:
            print("\n".join(["", "failed:"] + session.failures))
            print("\n".join(["", "log:"] + session.log_lines()[-40:]))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

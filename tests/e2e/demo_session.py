#!/usr/bin/env python3
"""End to end on a real X server (under tools/with-xvfb, with openbox and
xcompmgr, and no status area): "presenter --demo" as a new user sees it, over
a full-screen program, in a home of its own that already holds the user's
settings and login item. Checks that the settings window shows before the
effects and comes back after them, that the black screen shows the
five-minute countdown and then a QR code, that a click ending the black
screen is not undone by the script, and that the user's settings and login
item are left exactly as they were."""

import argparse
import asyncio
import os
import shutil
import subprocess
import sys
import tempfile
import time

from desktop_session import near, pixel, xdotool
from desktopharness import Checks, application_env

CORNER = (40, 860)
BLACK = (0, 0, 0)
GREEN = (0, 255, 0)
WHITE = (255, 255, 255)
SETTINGS = {
    "com.orvalis.presenter.conf": "[General]\nAutoStart=false\nLastDeviceId=777\n",
    "777.conf": "[General]\nFirstLaunch=true\nScaleLevelSpotlight=40\nTimerDuration=1200\n",
}
LOGIN_ITEM = "[Desktop Entry]\nType=Application\nName=Presenter\nExec=/usr/bin/presenter\nHidden=true\n"


def column(x, height=900):
    """The colours of the screen's column x, top to bottom."""
    out = subprocess.run(["import", "-silent", "-window", "root", "-crop", f"1x{height}+{x}+0", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, timeout=20).stdout
    colours = []
    for line in out.splitlines()[1:]:
        values = line[line.index("(") + 1:line.index(")")].split(",")
        colours.append(tuple(int(float(v)) for v in values[:3]))
    return colours


def changes(a, b):
    return [name for name in sorted(set(a) | set(b)) if a.get(name) != b.get(name)]


class Demo(Checks):
    def __init__(self, args, home):
        super().__init__(home)
        self.args = args
        self.env = application_env(home)
        os.makedirs(f"{home}/tmp")
        self.env["TMPDIR"] = f"{home}/tmp"
        for name, text in SETTINGS.items():
            with open(f"{home}/config/com.orvalis.presenter/{name}", "w") as f:
                f.write(text)
        os.makedirs(f"{home}/config/autostart")
        with open(f"{home}/config/autostart/com.orvalis.presenter.desktop", "w") as f:
            f.write(LOGIN_ITEM)

    def config_files(self):
        """The user's settings and login items."""
        files = {}
        for top in ("com.orvalis.presenter", "autostart"):
            for folder, _, names in os.walk(f"{self.home}/config/{top}"):
                for name in names:
                    path = os.path.join(folder, name)
                    with open(path, "rb") as f:
                        files[os.path.relpath(path, self.home)] = f.read()
        return files

    def log_lines(self):
        """The application's daily logs only (the folder holds other files too)."""
        folder = f"{self.home}/cache/com.orvalis.presenter"
        lines = []
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if name.endswith(".log"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    lines += [line.rstrip("\n")[20:] for line in f]
        return lines

    def settings_shown(self):
        return xdotool("search", "--onlyvisible", "--name", "^Presenter$") != ""

    def black(self):
        return near(pixel(*CORNER), BLACK)

    async def run(self):
        slide = await asyncio.create_subprocess_exec(self.args.slide, "Gedit", stdout=asyncio.subprocess.PIPE,
                                                     env=self.env)
        await asyncio.wait_for(slide.stdout.readline(), 15)
        before = self.config_files()
        presenter = await asyncio.create_subprocess_exec(
            self.args.presenter, "--demo", env=self.env,
            stdout=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.PIPE)
        try:
            await self.scenario()
        finally:
            await self.stop_program(presenter, "the demonstration")
            slide.kill()
            await slide.wait()
        self.check("the demonstration quits cleanly", presenter.returncode == 0, str(presenter.returncode))
        changed = changes(before, self.config_files())
        self.check("the user's settings and login item are untouched", not changed, str(changed))
        left = os.listdir(f"{self.home}/tmp")
        self.check("the demonstration's own settings go with it", not left, str(left))

    async def scenario(self):
        self.check("the settings window shows before the effects", await self.wait_for(self.settings_shown, 15))
        self.check("the demonstration keeps its settings in a temporary folder", await self.wait_for(
            lambda: any(n.startswith("presenter-demo-") for n in os.listdir(f"{self.home}/tmp"))))
        self.check("the first effect hides it", await self.wait_for(lambda: not self.settings_shown(), 20))

        # The five-minute timer counts down on the black screen: the progress
        # bar under the digits is green while time is left.
        self.check("the remote starts the timer", await self.wait_for(lambda: "开关定时器" in self.log_lines(), 40))
        self.check("the black screen shows", await self.wait_for(self.black, 10))
        # The screen may turn black before the digits are drawn on it.
        middle = []

        def countdown_drawn():
            middle[:] = column(720)
            return GREEN in middle
        self.check("the black screen shows the countdown", await self.wait_for(countdown_drawn, 15),
                   f"{middle.count(GREEN)} green and {middle.count(WHITE)} white pixels in the middle column")
        self.check("the script ends the countdown", await self.wait_for(lambda: not self.black(), 10))

        # The remote's black-screen key: a QR code in the middle.
        self.check("the black screen shows again", await self.wait_for(self.black, 10))
        edges = 0

        def qr_code_drawn():
            nonlocal edges
            middle[:] = column(720)
            edges = sum(1 for a, b in zip(middle, middle[1:]) if (a == WHITE) != (b == WHITE))
            return edges >= 10 and GREEN not in middle
        self.check("the black screen shows a QR code", await self.wait_for(qr_code_drawn, 15),
                   f"{edges} edges, {middle.count(GREEN)} green pixels")

        # A click ends it, and the script does not bring it back.
        commands = self.log_lines().count("黑屏命令")
        xdotool("click", 1)
        self.check("a click ends the black screen", await self.wait_for(
            lambda: "鼠标点击退出黑屏" in self.log_lines() and not self.black()))
        deadline = time.monotonic() + 6
        came_back = False
        while time.monotonic() < deadline and not came_back:
            came_back = self.black()
            await asyncio.sleep(0.2)
        self.check("the black screen ended by a click stays ended", not came_back)
        self.check("the script pressed no black-screen key after the click",
                   self.log_lines().count("黑屏命令") == commands)
        self.check("the settings window comes back after the effects", await self.wait_for(self.settings_shown, 10))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--slide", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not shutil.which("xdotool") or not shutil.which("import"):
        print("needs an X server, xdotool and ImageMagick's import")
        return 77
    with tempfile.TemporaryDirectory() as home:
        demo = Demo(args, home)
        asyncio.run(demo.run())
        if demo.failures:
            print("\nlog:\n" + "\n".join(demo.log_lines()))
            return 1
    print("ok: the demonstration shows its effects and leaves the user's settings alone")
    return 0


if __name__ == "__main__":
    sys.exit(main())

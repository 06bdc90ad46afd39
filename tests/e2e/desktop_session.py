#!/usr/bin/env python3
"""End to end on a real X server (run under tools/with-xvfb, with openbox and
xcompmgr): the whole application against an emulated receiver that this test
plays itself, over a real socket, with a full-screen "presentation program"
below the overlays. Checks what a user sees and feels: the spotlight dims the
screen except around the pointer, the remote's motion moves the system
pointer, a click on the overlay ends the scene and does not reach the program
below, the keyboard focus goes back to the program, a key ends the black
screen, a presentation program keeps its focus and its own keys, a second
copy brings the first one forward, SIGTERM quits cleanly, and the pointer is
hidden during the laser and shown again after."""

import argparse
import asyncio
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from desktopharness import Checks, ReceiverServer, application_env

SLIDE = (240, 240, 240)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=10).stdout.strip()


def pointer():
    fields = dict(part.split(":") for part in xdotool("getmouselocation").split())
    return int(fields["x"]), int(fields["y"])


def pixel(x, y):
    """The colour at (x, y) of the root window, as the screen shows it."""
    out = subprocess.run(["import", "-silent", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, timeout=20).stdout
    line = out.splitlines()[-1]
    values = line[line.index("(") + 1:line.index(")")].split(",")
    return tuple(int(float(v)) for v in values[:3])


def near(colour, wanted, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


class Session(Checks):
    def __init__(self, args, home):
        super().__init__(home)
        self.args = args
        # No sound server, as on many a desktop without one: the alarms must stay silent, not crash.
        self.env = dict(application_env(home), PULSE_SERVER="unix:/nonexistent/presenter-no-sound")
        for domain in ("0", "12345"):
            with open(f"{home}/config/com.orvalis.presenter/{domain}.conf", "a") as f:
                f.write("LossPrevention=true\n")
        self.slides = []

    async def start_slide(self, window_class):
        slide = await asyncio.create_subprocess_exec(self.args.slide, window_class, stdout=asyncio.subprocess.PIPE,
                                                     env=dict(self.env, QT_QPA_PLATFORM="xcb"))
        line = (await asyncio.wait_for(slide.stdout.readline(), 15)).decode()
        window = int(line.split()[1])
        slide.window = window
        slide.received = []

        async def read():
            while line := await slide.stdout.readline():
                slide.received.append(line.decode().strip())
        slide.reader = asyncio.create_task(read())
        self.slides.append(slide)
        await self.wait_for(lambda: xdotool("getactivewindow") == str(window))
        return slide

    async def activate(self, slide):
        xdotool("windowactivate", "--sync", slide.window)
        await self.wait_for(lambda: xdotool("getactivewindow") == str(slide.window))

    async def run(self):
        server = ReceiverServer(self.args.emulator, f"{self.home}/bus.sock")
        await server.listen()
        slide = await self.start_slide("Gedit")
        presenter = await asyncio.create_subprocess_exec(
            self.args.presenter, "--receiver-emulator", server.sock, env=self.env,
            stdout=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.PIPE)
        r = await server.accept()
        try:
            await self.scenario(r, slide, presenter)
        finally:
            await self.stop_program(presenter, "presenter")
            for s in self.slides:
                s.kill()
                await s.wait()
            server.close()

    async def scenario(self, r, slide, presenter):
        await r.attach()
        r.remote_on = True
        self.check("remote switched on", await self.logged("设备电源开启"))
        # The splash goes after three seconds; without a status area the
        # settings window then shows.
        self.check("settings window shown without a status area", await self.wait_for(
            lambda: xdotool("search", "--onlyvisible", "--name", "^Presenter$") != "", 10))
        await self.activate(slide)
        self.check("settings window hides when the application is left", await self.wait_for(
            lambda: xdotool("search", "--onlyvisible", "--name", "^Presenter$") == ""))

        # Spotlight: hold the scene key and move right.
        xdotool("mousemove", 700, 450)
        await r.report([0xA1, 1, 0, 0, 0, 0, 0, 0])
        self.check("scene opened", await self.logged("打开场景1"))
        start = pointer()
        for _ in range(10):
            await r.report([0xA1, 1, 0, 0, 10, 0, 0, 0])
            await asyncio.sleep(0.02)
        moved = await self.wait_for(lambda: pointer()[0] > start[0] + 20)
        self.check("motion moves the system pointer", moved, f"{start} -> {pointer()}")
        x, y = pointer()
        self.check("spotlight dims the rest", await self.wait_for(lambda: sum(pixel(40, 860)) < sum(SLIDE) * 0.6),
                   str(pixel(40, 860)))
        self.check("spotlight shows the slide around the pointer", await self.wait_for(lambda: near(pixel(x, y), SLIDE)),
                   str(pixel(x, y)))
        focus = xdotool("getwindowfocus")
        self.check("the overlay takes the keyboard from an ordinary program", focus != str(slide.window), focus)

        # A click on the overlay ends the scene and goes no further.
        xdotool("click", 1)
        self.check("a click ends the scene", await self.logged("鼠标点击退出场景"))
        self.check("the slide shows again", await self.wait_for(lambda: near(pixel(40, 860), SLIDE)),
                   str(pixel(40, 860)))
        self.check("the focus went back to the program", await self.wait_for(
            lambda: xdotool("getactivewindow") == str(slide.window)), xdotool("getactivewindow"))
        await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
        # A marker click on the program, elsewhere: once it is there, so would
        # the first click be, had it gone through the overlay.
        xdotool("mousemove", 5, 5, "click", 1)
        self.check("the program gets a click after the scene",
                   await self.wait_for(lambda: "click 5 5" in slide.received, 15), str(slide.received))
        clicks = [l for l in slide.received if l.startswith("click")]
        self.check("the click did not reach the program", clicks[:1] == ["click 5 5"], str(slide.received))

        # The black screen, ended by a key that the program does not get.
        await r.report([0xA6, 1, 0, 0, 0, 0, 0, 0])
        self.check("black screen shown", await self.wait_for(lambda: sum(pixel(40, 860)) < 30), str(pixel(40, 860)))
        xdotool("key", "space")
        self.check("a key ends the black screen", await self.logged("任意键退出黑屏"))
        self.check("the slide shows again after the black screen",
                   await self.wait_for(lambda: near(pixel(40, 860), SLIDE)))
        self.check("the key did not reach the program", not any(l.startswith("key") for l in slide.received),
                   str(slide.received))

        # The application's own countdown, with the scene key held over it:
        # the scene replaces it, and nothing is left when the key is let go.
        await self.run_program(self.args.presenter, "-c", "timer", env=self.env)
        self.check("the countdown shows", await self.wait_for(lambda: sum(pixel(40, 860)) < 30), str(pixel(40, 860)))
        await r.report([0xA1, 1, 0, 0, 0, 0, 0, 0])
        self.check("a scene replaces the countdown", await self.logged("显示退出黑屏窗口"))
        await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
        self.check("the scene closes", await self.logged("关闭场景1", 2))
        self.check("the slide shows again after scene and countdown",
                   await self.wait_for(lambda: near(pixel(40, 860), SLIDE)), str(pixel(40, 860)))
        self.check("the focus is the program's again", await self.wait_for(
            lambda: xdotool("getactivewindow") == str(slide.window)), xdotool("getactivewindow"))
        await r.report([0xA6, 1, 0, 0, 0, 0, 0, 0])
        self.check("one press of the black-screen key shows it after that",
                   await self.wait_for(lambda: sum(pixel(40, 860)) < 30), str(pixel(40, 860)))
        xdotool("key", "space")
        self.check("and a key ends it", await self.logged("任意键退出黑屏", 2))

        # Over our own settings window the overlay takes the keyboard, not the
        # program the window manager would pick when the window hides.
        await self.run_program(self.args.presenter, "-c", "settings", env=self.env)
        self.check("the settings window comes forward", await self.wait_for(
            lambda: xdotool("search", "--onlyvisible", "--name", "^Presenter$") != ""))
        await r.report([0xA1, 1, 0, 0, 0, 0, 0, 0])
        self.check("scene opened over our own window", await self.logged("打开场景1", 3))

        def overlay_focused():
            # One of ours and not the settings window: the overlay.
            focus = xdotool("getwindowfocus")
            return (focus != str(slide.window) and focus in xdotool("search", "--pid", presenter.pid).split()
                    and focus not in xdotool("search", "--onlyvisible", "--name", "^Presenter$").split())
        self.check("the overlay has the keyboard over our own window", await self.wait_for(overlay_focused, 15),
                   xdotool("getwindowfocus"))
        received = len(slide.received)
        xdotool("key", "space")
        self.check("a key ends that scene", await self.logged("任意键退出场景"))
        await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
        await self.logged("关闭场景1", 3)
        # A marker sent to the program after the scene, Ctrl+Space (the same
        # key, told apart by Ctrl): once it is there, so would the space be,
        # had it reached the program. The program sees Ctrl itself first, as
        # a key of its own with Ctrl down.
        await self.activate(slide)
        xdotool("key", "ctrl+space")

        def with_ctrl():
            return [i for i, line in enumerate(slide.received[received:]) if line.endswith(" ctrl")]
        self.check("the program gets a key sent after the scene", await self.wait_for(lambda: len(with_ctrl()) >= 2, 15),
                   str(slide.received))
        after, marker = slide.received[received:], with_ctrl()
        space = after[marker[1]].split()[1] if len(marker) >= 2 else None
        self.check("and does not reach the program behind",
                   space is not None and all(line.split()[1] != space for line in after[:marker[0]]), str(after))

        # A presentation program keeps the keyboard over a scene.
        impress = await self.start_slide("libreoffice-impress")
        await r.report([0xA1, 1, 0, 0, 0, 0, 0, 0])
        self.check("presentation program recognised", await self.logged("当前应用为PowerPoint"))
        await asyncio.sleep(0.5)
        self.check("the presentation program keeps the focus", xdotool("getwindowfocus") == str(impress.window),
                   xdotool("getwindowfocus"))
        # Its own Ctrl+P goes to it and leaves the scene open; any other key
        # that it gets ends the scene (seen by the global monitor).
        # Held as a hand holds it, not for the 12 ms xdotool leaves between events.
        xdotool("keydown", "ctrl")
        await asyncio.sleep(0.15)
        xdotool("key", "p")
        await asyncio.sleep(0.15)
        xdotool("keyup", "ctrl")
        await asyncio.sleep(0.5)
        # What each side saw, should the scene have ended after all.
        seen = (f"focus {xdotool('getwindowfocus')}, program got {impress.received}, "
                f"scene lines of the log: {[l for l in self.log_lines() if '场景' in l][-4:]}")
        self.check("Ctrl+P keeps the scene over the presentation program",
                   self.log_lines().count("任意键退出场景") == 1, seen)
        xdotool("key", "space")
        self.check("another key ends the scene", await self.logged("任意键退出场景", 2))
        self.check("the presentation program got its keys", await self.wait_for(lambda: len(impress.received) >= 2),
                   str(impress.received))
        await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
        self.check("the remote's release after that changes nothing", await self.logged("关闭场景1", 4))

        # Started again, as from a launcher: the first copy comes forward, and
        # the second ends on its own, with no box waiting for an answer.
        second = await asyncio.create_subprocess_exec(self.args.presenter, env=self.env,
                                                      stdout=asyncio.subprocess.DEVNULL,
                                                      stderr=asyncio.subprocess.DEVNULL)
        try:
            await asyncio.wait_for(second.wait(), 20)
            self.check("the second copy ends by itself", second.returncode == 0, str(second.returncode))
        except asyncio.TimeoutError:
            second.kill()
            self.check("the second copy ends by itself", False,
                       "still running; a box: " + xdotool("search", "--onlyvisible", "--name", "^Warning$"))
        self.check("the first copy's window comes forward", await self.wait_for(
            lambda: xdotool("search", "--onlyvisible", "--name", "^Presenter$") != ""))
        self.check("the first copy still runs", presenter.returncode is None)

        # Commands from the command line reach the running copy.
        command = await self.run_program(self.args.presenter, "-c", "black-screen", env=self.env, capture_output=True)
        self.check("presenter -c is delivered", command.returncode == 0, command.stderr.decode())
        self.check("presenter -c black-screen shows the black screen",
                   await self.wait_for(lambda: sum(pixel(40, 860)) < 30), str(pixel(40, 860)))
        await self.run_program(self.args.presenter, "-c", "black-screen", env=self.env)
        self.check("and hides it again", await self.wait_for(lambda: sum(pixel(40, 860)) > 100), str(pixel(40, 860)))

        # The remote goes silent: twenty seconds later the anti-loss reminder,
        # which without any audio device is a log line and silence.
        r.remote_on = False
        self.check("the remote's silence is noticed", await self.logged("设备电源关闭"))
        self.check("the anti-loss reminder comes", await self.logged("防丢语音播报", timeout=30))
        self.check("silently without an audio device",
                   await self.logged("没有音频输出设备，提示音不播放: AntiLoss.wav"))
        await asyncio.sleep(2)
        self.check("and the application still runs", presenter.returncode is None, str(presenter.returncode))

        presenter.send_signal(signal.SIGTERM)
        await asyncio.wait_for(presenter.wait(), 20)
        self.check("SIGTERM quits cleanly", presenter.returncode == 0, str(presenter.returncode))
        self.check("quitting is logged", "应用程序退出" in self.log_lines())
        command = await self.run_program(self.args.presenter, "-c", "settings", env=self.env, capture_output=True)
        self.check("presenter -c without a running copy says so", command.returncode == 1 and command.stderr,
                   f"{command.returncode} {command.stderr.decode()}")
        await self.pointer_hiding()

    async def pointer_hiding(self):
        """The pointer is hidden during the laser and shown again after. The
        server does not tell whether a pointer is hidden, so the application
        runs behind xtrace and its XFixes requests are counted."""
        if not shutil.which("xtrace"):
            print("skip pointer hiding: xtrace is not installed")
            return
        server = ReceiverServer(self.args.emulator, f"{self.home}/bus2.sock")
        await server.listen()
        trace = f"{self.home}/xtrace.txt"
        # A display number nobody uses; xtrace leaves its socket behind.
        number = next(n for n in range(100 + os.getpid() % 100, 1000)
                      if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
        fake = f":{number}"
        errors = open(f"{self.home}/xtrace-presenter.err", "wb")
        tracer = await asyncio.create_subprocess_exec(
            "xtrace", "-n", "-D", fake, "-d", os.environ["DISPLAY"], "-o", trace, "--",
            self.args.presenter, "--receiver-emulator", server.sock,
            # Shared-memory images pass file descriptors, which a proxy cannot carry.
            env=dict(self.env, QT_XCB_NO_MITSHM="1"),
            stdout=asyncio.subprocess.DEVNULL, stderr=errors)

        def requests(name):
            try:
                with open(trace, errors="replace") as f:
                    return sum(1 for line in f if f"): {name} " in line)
            except OSError:
                return 0
        try:
            r = await server.accept()
            await r.attach()
            r.remote_on = True
            await self.logged("设备电源开启", 2)
            await asyncio.sleep(3.5)  # past the splash
            await r.report([0xA1, 1, 3, 0, 0, 0, 0, 0])  # the laser
            self.check("laser opened", await self.logged("打开场景3"))
            hidden = await self.wait_for(lambda: requests("HideCursor") - requests("ShowCursor") == 1)
            self.check("the pointer is hidden during the laser", hidden,
                       f"{requests('HideCursor')} hides, {requests('ShowCursor')} shows")
            await r.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
            self.check("laser closed", await self.logged("关闭场景3"))
            shown = await self.wait_for(lambda: requests("HideCursor") == requests("ShowCursor") > 0)
            self.check("the pointer shows again after the laser", shown,
                       f"{requests('HideCursor')} hides, {requests('ShowCursor')} shows")
        except (ConnectionError, asyncio.TimeoutError) as error:
            errors.flush()
            with open(f"{self.home}/xtrace-presenter.err", errors="replace") as f:
                self.check("the application behind xtrace keeps running", False, f"{error!r}\n{f.read()[-3000:]}")
        finally:
            errors.close()
            subprocess.run(["pkill", "-TERM", "-P", str(tracer.pid)])
            try:
                await asyncio.wait_for(tracer.wait(), 20)
            except asyncio.TimeoutError:
                tracer.kill()
            server.close()
            try:
                os.unlink(f"/tmp/.X11-unix/X{number}")
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--slide", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not shutil.which("xdotool") or not shutil.which("import"):
        print("needs an X server, xdotool and ImageMagick's import")
        return 77
    with tempfile.TemporaryDirectory() as home:
        session = Session(args, home)
        asyncio.run(session.run())
        if session.failures:
            print("\nlog:\n" + "\n".join(session.log_lines()))
            return 1
    print("ok: the application on X11 behaves as a user expects")
    return 0


if __name__ == "__main__":
    sys.exit(main())

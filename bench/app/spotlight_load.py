#!/usr/bin/env python3
"""What the whole application costs on a real X server (run under
tools/with-xvfb with XVFB_SCREEN=1920x1080x24, openbox and xcompmgr), or in
a Wayland session (under tools/with-sway --xwayland with SWAY_OUTPUT=1920x1080,
the windows on Xwayland and the pointer moved through the compositor; under
tools/with-kwin --xwayland --entries build/release/bench/kwin-entries or
tools/with-gnome with --desktop kwin or gnome):

- start-up: from the process start to its first window on the screen;
- the spotlight following the remote's motion at 125 reports a second for a
  while (20 s by default): CPU time of `presenter` as a share of one core,
  and its resident memory;
- idle in the background with the remote on and nothing shown;
- the spotlight's opening: from the scene key's report to the first picture
  of the screen that shows it at the user's pointer (clear beside it,
  dimmed far from it), the pointer put somewhere new by the user each time;
  watched by spot_watch, which reads the screen as often as it can.

Prints each figure beside its target. The receiver is played by this script
over the emulated bus, as in tests/e2e."""

import argparse
import asyncio
import math
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from desktopharness import ReceiverServer, application_env  # noqa: E402

TARGETS = {"spotlight_cpu": 25.0, "spotlight_rss_mb": 80.0, "idle_cpu": 0.5, "startup_s": 0.5,
           "opening_ms": 2 * 1000 / 60}  # two frames at 60 Hz
# The compositor does the compositing there; what is left for us is less.
WAYLAND_TARGETS = dict(TARGETS, spotlight_cpu=10.0)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory_mb(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmRSS", "VmHWM")):
                key, value = line.split(":")
                values[key] = int(value.split()[0]) / 1024
    return values.get("VmRSS", 0.0), values.get("VmHWM", 0.0)


def put_user_pointer(desktop, watcher, x, y):
    """Where the user's own mouse would leave the pointer."""
    if desktop == "sway":
        command = ["swaymsg", "-q", f"seat seat0 cursor set {x} {y}"]
    elif desktop == "kwin":
        command = [watcher, "--put", str(x), str(y)]
    elif desktop == "gnome":
        command = ["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                   "--method", "org.gnome.Shell.Eval",
                   f"imports.gi.Clutter.get_default_backend().get_default_seat().warp_pointer({x}, {y}); true"]
    else:
        command = ["xdotool", "mousemove", str(x), str(y)]
    subprocess.run(command, capture_output=True, timeout=10)


async def opening_ms(receiver, desktop, watcher, place):
    """Milliseconds from the scene key's report to the first picture of the
    screen with the spotlight at the pointer, and between two pictures;
    None when it never came."""
    put_user_pointer(desktop, watcher, *place)
    await asyncio.sleep(0.5)
    x, y = place
    far = x + 500 if x < 720 else x - 500
    watch = await asyncio.create_subprocess_exec(watcher, str(x), str(y), str(far), stdout=asyncio.subprocess.PIPE)
    took, picture_ms, shown = None, None, None
    if (await watch.stdout.readline()).strip() == b"ready":
        started = 1000 * time.monotonic()
        await receiver.report([0xA1, 1, 1, 0, 0, 0, 0, 0])
        line = (await watch.stdout.readline()).split()
        if len(line) == 3:
            took, picture_ms, shown = float(line[0]) - started, float(line[1]), float(line[2]) - started
    await watch.wait()
    await receiver.report([0xA1, 0, 0, 0, 0, 0, 0, 0])
    await asyncio.sleep(1.0)
    return took, picture_ms, shown


def visible_windows_of(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    return out.stdout.split()


async def main_async(args):
    with tempfile.TemporaryDirectory() as home:
        env = application_env(home)
        server = ReceiverServer(args.emulator, f"{home}/bus.sock")
        await server.listen()
        slide = subprocess.Popen([args.slide, "Gedit"], stdout=subprocess.DEVNULL, env=env)
        await asyncio.sleep(1.0)

        started = time.monotonic()
        presenter = subprocess.Popen([args.presenter, "--receiver-emulator", server.sock], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not visible_windows_of(presenter.pid) and time.monotonic() - started < 10:
            await asyncio.sleep(0.01)
        startup = time.monotonic() - started

        receiver = await server.accept()
        await receiver.attach()
        receiver.remote_on = True
        await asyncio.sleep(4.5)  # past the splash
        subprocess.run(["xdotool", "search", "--pid", str(slide.pid), "windowactivate"], capture_output=True)
        subprocess.run(["xdotool", "mousemove", "960", "540"])
        await asyncio.sleep(1.0)

        # Idle: remote on, nothing shown.
        c0, t0 = cpu_seconds(presenter.pid), time.monotonic()
        await asyncio.sleep(args.idle_seconds)
        idle = 100 * (cpu_seconds(presenter.pid) - c0) / (time.monotonic() - t0)

        # The spotlight opens where the user left the pointer.
        openings, reads, firsts = [], [], []
        for place in [(500, 300), (1100, 700), (800, 800), (300, 600), (1200, 250)]:  # on 1440x900 too
            took, picture_ms, shown = await opening_ms(receiver, args.desktop, args.watch, place)
            openings.append(took)
            if shown is not None:
                firsts.append(shown)
            if picture_ms is not None:
                reads.append(picture_ms)
        put_user_pointer(args.desktop, args.watch, 960, 540)
        await asyncio.sleep(0.5)

        # The spotlight follows a circle at 125 reports a second.
        await receiver.report([0xA1, 1, 0, 0, 0, 0, 0, 0])
        await asyncio.sleep(0.5)
        c0, t0 = cpu_seconds(presenter.pid), time.monotonic()
        period, frame = 1 / 125, 0
        next_at = time.monotonic()
        while time.monotonic() - t0 < args.seconds:
            angle = 2 * math.pi * frame / 250
            dx, dy = round(-6 * math.sin(angle)), round(6 * math.cos(angle))
            await receiver.report([0xA1, 1, 0, 0, dx & 0xFF, dy & 0xFF, 0, 0])
            frame += 1
            next_at += period
            await asyncio.sleep(max(0.0, next_at - time.monotonic()))
        elapsed = time.monotonic() - t0
        spotlight = 100 * (cpu_seconds(presenter.pid) - c0) / elapsed
        rss, peak = memory_mb(presenter.pid)
        rate = frame / elapsed
        await receiver.report([0xA1, 0, 0, 0, 0, 0, 0, 0])

        presenter.send_signal(signal.SIGTERM)
        presenter.wait(timeout=20)
        slide.kill()
        server.close()

    wayland = args.desktop != "x11"
    targets = WAYLAND_TARGETS if wayland else TARGETS
    names = {"sway": "sway", "kwin": "KWin", "gnome": "GNOME Shell"}
    print("session:                              "
          + (f"Wayland ({names[args.desktop]}, windows on Xwayland)" if wayland else "X11"))
    print(f"start to first window:                {startup:7.3f} s     (target < {targets['startup_s']} s)")
    print(f"spotlight at {rate:5.1f} reports/s, CPU:   {spotlight:7.1f} %     of one core (target <= {targets['spotlight_cpu']} %)")
    print(f"spotlight resident memory:            {rss:7.1f} MB    peak {peak:.1f} MB (target <= {targets['spotlight_rss_mb']} MB)")
    print(f"idle with the remote on, CPU:         {idle:7.2f} %     of one core (target < {targets['idle_cpu']} %)")
    seen = sorted(t for t in openings if t is not None)
    if seen:
        print(f"spotlight at the pointer after the key: {seen[len(seen) // 2]:5.0f} ms    median of {len(openings)}, "
              f"longest {seen[-1]:.0f} ms, never {len(openings) - len(seen)} "
              f"(target <= {targets['opening_ms']:.0f} ms; a picture of the screen every {statistics.mean(reads):.0f} ms)")
        firsts.sort()
        print(f"  of which the first frame of the effect: {firsts[len(firsts) // 2]:5.0f} ms    median")
    else:
        print(f"spotlight at the pointer after the key:  never seen in {len(openings)} openings")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--slide", required=True)
    parser.add_argument("--watch", required=True, help="bench/app/spot_watch, built")
    parser.add_argument("--desktop", choices=["x11", "sway", "kwin", "gnome"],
                        help="where it runs; by default X11, or sway in a Wayland session")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("needs an X server (run it under tools/with-xvfb)")
        return 77
    if not args.desktop:
        args.desktop = "sway" if os.environ.get("SWAYSOCK") else "x11"
    return asyncio.run(main_async(args))


if __name__ == "__main__":
    sys.exit(main())

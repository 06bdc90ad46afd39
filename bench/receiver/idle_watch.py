#!/usr/bin/env python3
"""How much `presenter --watch` costs while idle with no receiver: CPU time
(user + system) as a share of one core, and how often it wakes, over a run
of the given length (60 s by default). Target: under 0.1 % of a core."""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time


def read_stat(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    utime, stime = int(fields[11]), int(fields[12])
    switches = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
    return (utime + stime) / os.sysconf("SC_CLK_TCK"), switches


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--seconds", type=float, default=60.0)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache")
        env.pop("DISPLAY", None)
        process = subprocess.Popen([args.presenter, "--watch"], stdout=subprocess.DEVNULL, env=env)
        time.sleep(2.0)  # past start-up
        cpu0, sw0 = read_stat(process.pid)
        t0 = time.monotonic()
        time.sleep(args.seconds)
        cpu1, sw1 = read_stat(process.pid)
        elapsed = time.monotonic() - t0
        process.send_signal(signal.SIGTERM)
        code = process.wait(timeout=10)
    share = 100.0 * (cpu1 - cpu0) / elapsed
    wakeups = (sw1 - sw0) / elapsed
    print(f"idle --watch over {elapsed:.0f} s: {share:.3f} % of a core (target < 0.1 %), "
          f"{wakeups:.1f} context switches per second, exit {code}")
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Every mode that runs the receiver link reports its crashes: `presenter
--watch` and `presenter --device-scan`, each against the remote emulator, get
SIGSEGV once their crash handler is in place (their crash file exists and
the process catches SIGSEGV); each must end with status 255 and leave the
report in the daily log. The collection service is a closed port on
127.0.0.1."""

import argparse
import glob
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

MODES = {
    "watch": ["--watch"],
    "device-scan": ["--device-scan"],
}


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


def catches_segv(pid):
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGSEGV - 1)) != 0
    except OSError:
        pass
    return False


def log_lines(folder):
    lines = []
    for name in sorted(glob.glob(f"{folder}/Presenter-*.log")):
        with open(name, encoding="utf-8", errors="replace") as f:
            lines += [line.rstrip("\n")[20:] for line in f]
    return lines


def run_mode(args, name, options):
    with tempfile.TemporaryDirectory() as home:
        config = f"{home}/config/com.orvalis.presenter"
        os.makedirs(config)
        with open(f"{config}/com.orvalis.presenter.conf", "w", encoding="utf-8") as f:
            f.write(f"[General]\nCollectServiceUrl=https://127.0.0.1:{closed_port()}/public/collect/\n")
        env = dict(os.environ, XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache", LANGUAGE="en",
                   QT_QPA_PLATFORM="offscreen",
                   # A sanitized build must leave the fatal signals to the handlers under test.
                   ASAN_OPTIONS="detect_leaks=0:handle_segv=0:handle_abort=0:handle_sigbus=0:"
                                "handle_sigfpe=0:handle_sigill=0:use_sigaltstack=0")
        env.pop("DISPLAY", None)
        cache = f"{home}/cache/com.orvalis.presenter"
        sock = f"{home}/bus.sock"
        emulator = subprocess.Popen([sys.executable, args.emulator, "--socket", sock, "--session", "idle"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        emulator.stdout.readline()  # listening
        presenter = subprocess.Popen([args.presenter, *options, "--receiver-emulator", sock],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        failures = []
        try:
            own = f"{cache}/crash-{presenter.pid}.report"
            ready = lambda: os.path.exists(own) and catches_segv(presenter.pid)
            if not wait_for(lambda: ready() or presenter.poll() is not None, 60):
                failures.append(f"{name}: no crash handler after 60 s")
            elif presenter.poll() is not None:
                failures.append(f"{name}: ended ({presenter.returncode}) without a crash handler in place")
            else:
                presenter.send_signal(signal.SIGSEGV)
                try:
                    presenter.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    failures.append(f"{name}: still running 60 s after SIGSEGV")
                if presenter.returncode != 255:
                    failures.append(f"{name}: exit status {presenter.returncode}, not 255")
                # The reporter writes the log; it may finish after the crashed process.
                wanted = ["应用程序异常(Signal)", "异常信号: segv"]
                if not wait_for(lambda: all(any(line.endswith(w) for line in log_lines(cache)) for w in wanted), 30):
                    failures.append(f"{name}: the daily log lacks the report:\n  " + "\n  ".join(log_lines(cache)))
        finally:
            if presenter.poll() is None:
                presenter.kill()
            presenter.communicate()
            emulator.kill()
            emulator.communicate()
        return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--emulator", required=True)
    args = parser.parse_args()
    failures = []
    for name, options in MODES.items():
        failures += run_mode(args, name, options)
    if failures:
        print("\n".join(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

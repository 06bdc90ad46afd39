#!/usr/bin/env python3
"""`presenter --device-scan`: answers without a display and without receivers,
and lists an emulated receiver with its properties."""

import argparse
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--emulator", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache", LANGUAGE="en")
        env.pop("DISPLAY", None)

        real = subprocess.run([args.presenter, "--device-scan"], capture_output=True, text=True, env=env, timeout=60)
        if real.returncode != 0:
            failures.append(f"scan of this machine exited {real.returncode}: {real.stderr}")

        sock = f"{home}/bus.sock"
        emulator = subprocess.Popen([sys.executable, args.emulator, "--socket", sock, "--session", "idle"],
                                    stdout=subprocess.PIPE, text=True, env=env)
        emulator.stdout.readline()  # listening
        scan = subprocess.run([args.presenter, "--device-scan", "--receiver-emulator", sock],
                              capture_output=True, text=True, env=env, timeout=60)
        emulator.wait(timeout=30)
        want = "r1  0c45:8206  usage page 0xff00 usage 0x0001  input 20 output 8  can be opened"
        if scan.returncode != 0 or scan.stdout.strip() != want:
            failures.append(f"emulated scan: exit {scan.returncode}\n got: {scan.stdout!r}\nwant: {want!r}")

        nobody = subprocess.run([args.presenter, "--device-scan", "--receiver-emulator", f"{home}/missing.sock"],
                                capture_output=True, text=True, env=env, timeout=60)
        if nobody.returncode != 0 or nobody.stdout.strip() != "No receiver found.":
            failures.append(f"scan without emulator: {nobody.returncode} {nobody.stdout!r}")

    if failures:
        print("\n".join(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

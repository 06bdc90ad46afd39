#!/usr/bin/env python3
"""End to end: `presenter --watch --receiver-emulator PATH` against the remote
emulator over a real socket. Checks the printed messages, the emulator's
verdict on every output report, the daily log lines and a clean exit on
SIGTERM."""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

EXPECTED_MESSAGES = [
    "HID_MSG_RECEIVER 1 0",
    "HID_MSG_ID_INFO 0 12293",
    "HID_MSG_POWER 1 0",
    "HID_MSG_CUSTOM_KEYS 0 0",
    "HID_MSG_SCENE 1 1",
] + ["HID_MSG_SCENE 0 0"] * 8 + [
    "HID_MSG_SCENE 2 1",
    "HID_MSG_SCENE 1 2",
    "HID_MSG_SCENE 2 1",
    "HID_MSG_ZOOM 0 0",
    "HID_MSG_SCENE 1 2",
    "HID_MSG_SCENE 2 1",
    "HID_MSG_BLACK_SCREEN 1 0",
    "HID_MSG_BLACK_SCREEN 0 0",
    "HID_MSG_SELF_MARKUP 1 0",
    "HID_MSG_SELF_MARKUP 2 0",
    "HID_MSG_SELF_MARKUP 0 0",
    "HID_MSG_TIMER 1 5",
    "HID_MSG_TIMER 0 0",
    "HID_MSG_BATTERY 1 2",
    "HID_MSG_CUSTOM_KEYS 0 0",
    "HID_MSG_POWER 0 0",
    "HID_MSG_RECEIVER 0 0",
]

EXPECTED_LOG_IN_ORDER = [
    "启动应用程序: Presenter 版本: ",
    "接收器插入",
    "USB设备ID接收成功",
    "当前配置文件：12345",
    "设备电源开启",
    "USB自定义按键接收成功",
    "打开场景1",
    "关闭场景1",
    "场景切换到2",
    "打开场景2",
    "光圈放大",
    "黑屏命令",
    "开启黑屏模式",
    "退出黑屏模式",
    "开启全时标注模式",
    "擦除全时标注",
    "退出全时标注模式",
    "开关定时器",
    "电池电量不足",
    "电池电量恢复正常",
    "USB查询键值信息",
    "设备电源关闭",
    "接收器拔出",
    "退出应用程序",
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    parser.add_argument("--emulator", required=True)
    args = parser.parse_args()

    failures = []
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache",
                   LANGUAGE="en", QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        sock = f"{home}/bus.sock"
        emulator = subprocess.Popen([sys.executable, args.emulator, "--socket", sock, "--session", "full"],
                                    stdout=subprocess.PIPE, text=True, env=env)
        first = json.loads(emulator.stdout.readline())
        assert first.get("listening") == sock, first
        presenter = subprocess.Popen([args.presenter, "--watch", "--receiver-emulator", sock],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        try:
            summary_line = emulator.stdout.readline()
            emulator.wait(timeout=120)
        finally:
            time.sleep(0.3)
            presenter.send_signal(signal.SIGTERM)
            try:
                out, err = presenter.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                presenter.kill()
                out, err = presenter.communicate()
                failures.append("presenter did not exit after SIGTERM")

        summary = json.loads(summary_line) if summary_line else {"ok": False, "error": "no summary"}
        if not summary.get("ok"):
            failures.append(f"emulator: {json.dumps(summary, ensure_ascii=False)}")
        if presenter.returncode != 0:
            failures.append(f"presenter exited with {presenter.returncode}; stderr:\n{err}")

        messages = out.splitlines()
        if messages != EXPECTED_MESSAGES:
            failures.append("messages differ:\n  got:  " + "\n        ".join(messages)
                            + "\n  want: " + "\n        ".join(EXPECTED_MESSAGES))

        logs = []
        log_dir = f"{home}/cache/com.orvalis.presenter"
        for name in sorted(os.listdir(log_dir)) if os.path.isdir(log_dir) else []:
            with open(os.path.join(log_dir, name), encoding="utf-8") as f:
                logs += [line.rstrip("\n")[20:] for line in f]
        position = 0
        for wanted in EXPECTED_LOG_IN_ORDER:
            found = next((i for i in range(position, len(logs)) if logs[i].startswith(wanted)), None)
            if found is None:
                failures.append(f"log line missing or out of order: {wanted}\nlog:\n" + "\n".join(logs))
                break
            position = found + 1

    if failures:
        print("\n\n".join(failures))
        return 1
    print(f"ok: {len(messages)} messages, {summary['outputs']} output reports checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())

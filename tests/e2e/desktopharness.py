"""What the tests and measurements of the whole application on an X server
share: a home of its own for the application, and a receiver on the emulated
bus that the caller plays (tools/remote-emulator's Receiver, which answers
the host's status reports as a receiver does)."""

import asyncio
import importlib.machinery
import importlib.util
import json
import os
import time


def load_emulator(path):
    loader = importlib.machinery.SourceFileLoader("remote_emulator", path)
    spec = importlib.util.spec_from_loader("remote_emulator", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def application_env(home):
    """Settings, caches and runtime folder inside home; not the first start,
    so that no help document opens in a browser."""
    env = dict(os.environ, XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache",
               XDG_RUNTIME_DIR=f"{home}/run", LANGUAGE="en", QT_QPA_PLATFORM="xcb")
    # In a Wayland session the compositor's socket stays reachable from the
    # application's own runtime folder when it is named whole.
    wayland = os.environ.get("WAYLAND_DISPLAY")
    if wayland and not os.path.isabs(wayland) and os.environ.get("XDG_RUNTIME_DIR"):
        env["WAYLAND_DISPLAY"] = os.path.join(os.environ["XDG_RUNTIME_DIR"], wayland)
    os.makedirs(f"{home}/run", mode=0o700)
    folder = f"{home}/config/com.orvalis.presenter"
    os.makedirs(folder)
    for domain in ("0", "12345"):  # before and after the receiver's identity
        with open(f"{folder}/{domain}.conf", "w") as f:
            f.write("[General]\nFirstLaunch=true\n")
    return env


class ReceiverServer:
    """Listens where the application's emulated bus connects, then plays one receiver."""

    def __init__(self, emulator_path, sock):
        self.emu = load_emulator(emulator_path)
        self.sock = sock
        self.tasks = []

    async def listen(self):
        self.connected = asyncio.get_running_loop().create_future()

        async def on_client(reader, writer):
            if not self.connected.done():
                self.connected.set_result((reader, writer))

        self.server = await asyncio.start_unix_server(on_client, path=self.sock)

    async def accept(self, timeout=20):
        reader, writer = await asyncio.wait_for(self.connected, timeout)
        receiver = self.emu.Receiver(writer, lambda text: None)

        async def read_lines():
            while line := await reader.readline():
                message = json.loads(line)
                if message.get("type") == "output":
                    await receiver.on_output(message)

        self.tasks = [asyncio.create_task(read_lines()), asyncio.create_task(self.emu.heartbeat(receiver))]
        return receiver

    def close(self):
        for task in self.tasks:
            task.cancel()
        self.server.close()


class Checks:
    """A session's findings, and waiting for what the application logs."""

    def __init__(self, home):
        self.home = home
        self.failures = []

    def check(self, name, ok, detail=""):
        print(f"{'ok  ' if ok else 'FAIL'} {name} {detail}", flush=True)
        if not ok:
            self.failures.append(f"{name}: {detail}")

    def log_lines(self):
        folder = f"{self.home}/cache/com.orvalis.presenter"
        lines = []
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                lines += [line.rstrip("\n")[20:] for line in f]
        return lines

    async def wait_for(self, predicate, timeout=8.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return True
            await asyncio.sleep(0.1)
        return predicate()

    async def logged(self, text, count=1, timeout=8.0):
        return await self.wait_for(lambda: self.log_lines().count(text) >= count, timeout)

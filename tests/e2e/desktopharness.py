"""What the tests and measurements of the whole application on an X server
share: a home of its own for the application, and a receiver on the emulated
bus that the caller plays (tools/remote-emulator's Receiver, which answers
the host's status reports as a receiver does)."""

import asyncio
import importlib.machinery
import importlib.util
import json
import os
import signal
import subprocess
import threading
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
    # And the session's PipeWire daemon, where there is one.
    if os.environ.get("XDG_RUNTIME_DIR") and not os.environ.get("PIPEWIRE_RUNTIME_DIR"):
        env["PIPEWIRE_RUNTIME_DIR"] = os.environ["XDG_RUNTIME_DIR"]
    os.makedirs(f"{home}/run", mode=0o700)
    folder = f"{home}/config/com.orvalis.presenter"
    os.makedirs(folder)
    for domain in ("0", "12345"):  # before and after the receiver's identity
        with open(f"{folder}/{domain}.conf", "w") as f:
            f.write("[General]\nFirstLaunch=true\n")
    return env


class ReceiverServer:
    """Listens where the application's emulated bus connects, then plays one
    receiver. The receiver lives on an event loop of its own, in a thread of
    its own, so that its remote goes on reporting while the test waits on a
    program it runs: a remote silent for four seconds counts as switched off,
    and on a busy machine a screenshot or a second copy of the application
    can take that long."""

    def __init__(self, emulator_path, sock):
        self.emu = load_emulator(emulator_path)
        self.sock = sock
        self.tasks = []
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, name="receiver", daemon=True)
        self.thread.start()

    async def _on_loop(self, coroutine):
        return await asyncio.wrap_future(asyncio.run_coroutine_threadsafe(coroutine, self.loop))

    async def listen(self):
        async def start():
            self.connected = self.loop.create_future()

            async def on_client(reader, writer):
                if not self.connected.done():
                    self.connected.set_result((reader, writer))

            self.server = await asyncio.start_unix_server(on_client, path=self.sock)

        await self._on_loop(start())

    async def accept(self, timeout=20):
        async def attach():
            reader, writer = await asyncio.wait_for(self.connected, timeout)
            receiver = self.emu.Receiver(writer, lambda text: None)

            async def read_lines():
                while line := await reader.readline():
                    message = json.loads(line)
                    if message.get("type") == "output":
                        await receiver.on_output(message)

            self.tasks = [asyncio.create_task(read_lines()), asyncio.create_task(self.emu.heartbeat(receiver))]
            return receiver

        return RemoteReceiver(await self._on_loop(attach()), self)

    def close(self):
        async def stop():
            for task in self.tasks:
                task.cancel()
            await asyncio.gather(*self.tasks, return_exceptions=True)
            if getattr(self, "server", None):
                self.server.close()

        if self.loop.is_running():
            try:
                asyncio.run_coroutine_threadsafe(stop(), self.loop).result(10)
            finally:
                self.loop.call_soon_threadsafe(self.loop.stop)
                self.thread.join(10)


class RemoteReceiver:
    """The emulator's Receiver as seen from the test's own loop: its
    coroutines run on the receiver's loop, its fields are read and set as
    they are."""

    def __init__(self, receiver, server):
        object.__setattr__(self, "_receiver", receiver)
        object.__setattr__(self, "_server", server)

    def __getattr__(self, name):
        value = getattr(self._receiver, name)
        if not asyncio.iscoroutinefunction(value):
            return value

        async def on_receiver_loop(*args, **kwargs):
            return await self._server._on_loop(value(*args, **kwargs))

        return on_receiver_loop

    def __setattr__(self, name, value):
        setattr(self._receiver, name, value)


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

    async def stop_program(self, process, name, wait=20):
        """Ends a program of the session with SIGTERM, as a desktop ends it,
        and kills it when it is still there after wait seconds (a failed
        check then). True when it ended by itself; its exit status is the
        caller's to judge. A program already gone is left as it is."""
        if process.returncode is not None:
            return False
        process.send_signal(signal.SIGTERM)
        try:
            await asyncio.wait_for(process.wait(), wait)
            return True
        except asyncio.TimeoutError:
            process.kill()
            await process.wait()
            self.check(f"{name} quits on SIGTERM", False, f"still running after {wait} s")
            return False

    async def run_program(self, *command, timeout=20, **options):
        """Runs a program to its end while the emulated remote goes on
        reporting: a second copy of the application can take seconds to
        start on a busy machine, and a remote silent for four seconds
        counts as switched off."""
        return await asyncio.to_thread(subprocess.run, list(command), timeout=timeout, **options)

    async def wait_for(self, predicate, timeout=8.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return True
            await asyncio.sleep(0.1)
        return predicate()

    async def logged(self, text, count=1, timeout=8.0):
        return await self.wait_for(lambda: self.log_lines().count(text) >= count, timeout)

#!/usr/bin/env python3
"""End to end on a real X server (under tools/with-xvfb): a portable copy of
the application (the release archive's layout, <folder>/bin/presenter, with
the archive's list share/presenter/portable, in a folder of the user's) is
asked with "-c update" to update itself from an HTTPS server on 127.0.0.1.
The server announces a newer version and serves a package whose program
answers --version and otherwise only notes that it was started. Checks that
the package replaced the folder, that the old copy waits beside it (for the
next start of the real program to remove), and that the application quit and started the new program by its path. Then a copy
whose folder holds a file of the user's besides the archive's: it is only
told where the new version is, and nothing in its folder changes."""

import argparse
import hashlib
import http.server
import io
import os
import re
import shutil
import ssl
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

from desktopharness import application_env

TLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "tls")


def portable_list(paths):
    """The list the release archive carries in share/presenter/portable."""
    return ("presenter portable archive 1\n" + "".join(p + "\n" for p in sorted(paths))).encode()


def portable_copy(folder, presenter):
    """A copy as the release archive unpacks: the program, a resource, the list."""
    os.makedirs(f"{folder}/bin")
    os.makedirs(f"{folder}/share/presenter")
    shutil.copy2(presenter, f"{folder}/bin/presenter")
    with open(f"{folder}/share-old.txt", "w") as f:
        f.write("from the old version\n")
    with open(f"{folder}/share/presenter/portable", "wb") as f:
        f.write(portable_list(["bin", "bin/presenter", "share", "share/presenter", "share/presenter/portable",
                               "share-old.txt"]))
    return f"{folder}/bin/presenter"


def read_logs(home):
    logs = ""
    log_folder = f"{home}/cache/com.orvalis.presenter"
    for name in sorted(os.listdir(log_folder)):
        if name.endswith(".log"):
            with open(os.path.join(log_folder, name), encoding="utf-8") as f:
                logs += f.read()
    return logs


def package():
    """A gzip tar archive whose single top folder is a new application folder."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        def add(name, data=None, mode=0o644):
            info = tarfile.TarInfo(name)
            info.mode = mode
            if data is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
        add("Presenter", mode=0o755)
        add("Presenter/bin", mode=0o755)
        add("Presenter/bin/presenter", b'#!/bin/sh\n[ "$1" = --version ] && { echo 99.0.0.1; exit 0; }\n'
            b'echo "started $*" > "$UPDATE_MARK"\n', 0o755)
        add("Presenter/share", mode=0o755)
        add("Presenter/share/version.txt", b"99.0\n")
        add("Presenter/share/presenter", mode=0o755)
        add("Presenter/share/presenter/portable", portable_list(
            ["bin", "bin/presenter", "share", "share/version.txt", "share/presenter", "share/presenter/portable"]))
    return out.getvalue()


class Server:
    def __init__(self):
        self.package = package()
        self.requests = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append(self.path)
                if self.path == "/kv/linux/version.xml":
                    body = owner.manifest().encode()
                elif self.path == "/kv/linux/Orvalis_Linux.tar.gz":
                    body = owner.package
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(TLS, "server.crt"), os.path.join(TLS, "server.key"))
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.root = f"https://127.0.0.1:{self.httpd.server_address[1]}/"

    def manifest(self):
        return ("<?xml version=\"1.0\"?><xml><version>99.0.0.1</version><name>Presenter</name>"
                f"<size>{len(self.package)}</size><md5>{hashlib.md5(self.package).hexdigest()}</md5>"
                f"<sha256>{hashlib.sha256(self.package).hexdigest()}</sha256></xml>")


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--presenter", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("needs an X server")
        return 77

    failures = []

    def check(name, ok, detail=""):
        print(f"{'ok  ' if ok else 'FAIL'} {name} {detail}", flush=True)
        if not ok:
            failures.append(name)

    server = Server()

    def start(home, folder):
        env = application_env(home)
        env["UPDATE_MARK"] = f"{home}/started-by-update"
        with open(f"{home}/config/com.orvalis.presenter/com.orvalis.presenter.conf", "w") as f:
            f.write(f"[General]\nUpdateServerRoot={server.root}\n"
                    f"UpdateCaCertificates={os.path.abspath(os.path.join(TLS, 'server.crt'))}\n")
        program = portable_copy(folder, args.presenter)
        app = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        socket = f"{home}/run/com.orvalis.presenter.instance"
        check("the application starts", wait_for(lambda: os.path.exists(socket), 20))
        sent = subprocess.run([program, "-c", "update"], env=env, capture_output=True, text=True, timeout=30)
        check("the command is delivered", sent.returncode == 0, sent.stderr.strip())
        return env, program, app

    with tempfile.TemporaryDirectory() as home:
        folder = f"{home}/apps/Presenter"
        env, program, app = start(home, folder)
        try:
            status = app.wait(timeout=60)
        except subprocess.TimeoutExpired:
            app.kill()
            status = None
        output = app.communicate()[0]
        check("the application quits after the install", status == 0, f"status {status}")
        check("the server was asked for the manifest, then the package",
              server.requests == ["/kv/linux/version.xml", "/kv/linux/Orvalis_Linux.tar.gz"], str(server.requests))
        check("the new program was started by its path", wait_for(lambda: os.path.exists(env["UPDATE_MARK"]), 10))
        with open(program, "rb") as f:
            check("the folder holds the new version", f.read().startswith(b"#!/bin/sh"))
        if os.path.exists(env["UPDATE_MARK"]):
            with open(env["UPDATE_MARK"]) as f:
                check("the new program was started, not only asked its version", "--version" not in f.read())
        beside = sorted(os.listdir(f"{home}/apps"))
        check("the old folder waits beside the new one, whole",
              len(beside) == 2 and beside[0] == "Presenter" and re.fullmatch(r"Presenter\.old-\d+", beside[1]) is not None
              and os.path.exists(f"{home}/apps/{beside[-1]}/share-old.txt")
              and not os.path.exists(f"{folder}/share-old.txt"), str(beside))
        logs = read_logs(home)
        for line in ("正在准备下载99.0.0.1版本", "软件下载成功", "应用程序写入目录: " + folder, "应用程序自动重启"):
            check(f"logged {line}", line in logs)
        if failures:
            print(output[-4000:])
            print(logs[-4000:])

    # A file of the user's in the folder: the folder is not the archive's alone.
    server.requests.clear()
    with tempfile.TemporaryDirectory() as home:
        folder = f"{home}/apps/Presenter"
        os.makedirs(folder)
        with open(f"{folder}/notes.txt", "w") as f:
            f.write("the user's\n")
        env, program, app = start(home, folder)
        told = wait_for(lambda: "不是便携包的目录" in read_logs(home), 30)
        check("a copy with a file of the user's is only told of the new version", told)
        subprocess.run([program, "-c", "quit"], env=env, capture_output=True, text=True, timeout=30)
        try:
            app.wait(timeout=30)
        except subprocess.TimeoutExpired:
            app.kill()
        output = app.communicate()[0]
        check("only the manifest was fetched", server.requests == ["/kv/linux/version.xml"], str(server.requests))
        check("the folder is as it was",
              sorted(os.listdir(folder)) == ["bin", "notes.txt", "share", "share-old.txt"]
              and sorted(os.listdir(f"{home}/apps")) == ["Presenter"], str(os.listdir(folder)))
        if failures:
            print(output[-4000:])
            print(read_logs(home)[-4000:])
    server.httpd.shutdown()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The local share under load: a 100 MB file downloaded by 16 clients at once
over the loopback, from the application's server (bench/share/share_server,
the same LocalShare the application runs) and from `python3 -m http.server`
on the same file, with the same clients. Prints each figure beside its
target:

- throughput of the local share against python's (target: at least half);
- motion latency: how late a timer of the server's main thread fires, worst
  and mean (the remote's motion messages are handled there, every 8 ms),
  beside the same timer while python serves the same load (what the
  machine's load alone costs; no target, the figures are for comparison);
- the server's resident memory growth while serving (target < 20 MB)."""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

TARGETS = {"throughput_ratio": 0.5, "rss_growth_mb": 20.0}


def download(url, expected, results, index):
    parts = urllib.parse.urlsplit(url)
    # Each client from an address of its own, as phones in a room are: the
    # share lets one address hold only a few connections.
    source = (f"127.0.1.{index + 1}", 0) if parts.hostname == "127.0.0.1" else None
    sock = socket.create_connection((parts.hostname, parts.port), timeout=60, source_address=source)
    request = f"GET {parts.path} HTTP/1.1\r\nHost: {parts.hostname}\r\nConnection: close\r\n\r\n"
    sock.sendall(request.encode())
    buffer = bytearray(1 << 20)
    view = memoryview(buffer)
    received = 0
    header = b""
    body = 0
    while True:
        n = sock.recv_into(view)
        if n == 0:
            break
        received += n
        if header is not None:
            header += bytes(view[:n])
            end = header.find(b"\r\n\r\n")
            if end >= 0:
                if not header.startswith(b"HTTP/1.") or header.split(b" ", 2)[1] != b"200":
                    break
                body = len(header) - end - 4
                header = None
        else:
            body += n
    sock.close()
    results[index] = body == expected


def load(url, expected, clients):
    results = [False] * clients
    threads = [threading.Thread(target=download, args=(url, expected, results, i)) for i in range(clients)]
    start = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    elapsed = time.monotonic() - start
    if not all(results):
        raise SystemExit(f"{results.count(False)} of {clients} downloads from {url} failed")
    return clients * expected / elapsed / 1e6  # MB/s


def memory_mb(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmRSS", "VmHWM")):
                key, value = line.split(":")
                values[key] = int(value.split()[0]) / 1024
    return values.get("VmRSS", 0.0), values.get("VmHWM", 0.0)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True, help="build/release/bench/share_server")
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--clients", type=int, default=16)
    args = parser.parse_args()
    size = args.megabytes * 1000 * 1000
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "talk.pptx")
        with open(path, "wb") as f:
            chunk = os.urandom(1 << 20)
            left = size
            while left > 0:
                f.write(chunk[: min(left, len(chunk))])
                left -= len(chunk)

        server = subprocess.Popen([args.server, path, str(args.clients)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)

        def command(text):
            server.stdin.write(text + "\n")
            server.stdin.flush()

        def report():
            command("report")
            worst, mean, ticks, finished = server.stdout.readline().split()
            return float(worst), float(mean), int(ticks), int(finished)

        python = None
        try:
            url = server.stdout.readline().strip()
            if not url:
                raise SystemExit("the share did not start")
            load(url, size, 1)  # the file in the page cache, the code paged in
            time.sleep(0.5)
            rss_before, _ = memory_mb(server.pid)
            command("start")
            ours = load(url, size, args.clients)
            ours_latency = report()
            rss_after, peak = memory_mb(server.pid)

            # The same clients on python's server; the share stays on, idle,
            # and its timer measures what the machine's load alone costs.
            port = free_port()
            python = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                                       folder, str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while True:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.05)
            load(f"http://127.0.0.1:{port}/talk.pptx", size, 1)
            command("start")
            theirs = load(f"http://127.0.0.1:{port}/talk.pptx", size, args.clients)
            base_latency = report()
            command("quit")
            server.wait(timeout=10)
        finally:
            if python:
                python.terminate()
                python.wait(timeout=10)
            if server.poll() is None:
                server.kill()

    growth = max(rss_after, peak) - rss_before
    ratio = ours / theirs
    print(f"local share, {args.clients} clients x {args.megabytes} MB on the loopback: {ours:.0f} MB/s; "
          f"python3 -m http.server: {theirs:.0f} MB/s; ratio {ratio:.2f} (target >= {TARGETS['throughput_ratio']})")
    worst, mean, ticks, finished = ours_latency
    base_worst, base_mean, _, _ = base_latency
    print(f"motion latency while serving: worst {worst:.2f} ms, mean {mean:.3f} ms over {ticks} ticks of 8 ms; "
          f"the same timer while python serves: worst {base_worst:.2f} ms, mean {base_mean:.3f} ms "
          f"(no target: what the machine's load alone costs, for comparison)")
    print(f"resident memory: {rss_before:.1f} MB before, {rss_after:.1f} MB after, peak {peak:.1f} MB; "
          f"growth {growth:.1f} MB (target < {TARGETS['rss_growth_mb']:.0f} MB); {finished} downloads finished")
    for name, met in (("throughput", ratio >= TARGETS["throughput_ratio"]),
                      ("memory growth", growth < TARGETS["rss_growth_mb"])):
        if not met:
            print(f"{name}: target not met on this run")
    # A figure off its target is reported, not failed: it moves with what
    # else the machine does. Downloads that did not all finish are a fault.
    return 0 if finished == args.clients + 1 else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Soak: the game headless for an hour of game time against gm-server through a fault proxy.

    tools/soak/soak.py [--build build/ci] [--minutes 60] [--seed 1] [--out DIR]

The game runs with --autoplay at a fixed step (seconds of wall time per hour of game time) and
talks to gm-server through a seeded fault proxy on loopback that drops requests (before or after
the service saw them), delays them, truncates answers and answers 500. The service is stopped
(SIGTERM) and started again on the same database at one third and two thirds of the run. The
game quits through its normal path after the hour; then it starts once more for a few minutes of
game time with the proxy passing everything, so that what it still holds can go out.

Game time is read from the session entry keys the game sends (player id _ server-aligned Unix
seconds, one entry per 30 s while uploads succeed); it lags behind while uploads fail, so the
restart points and the memory windows are approximate to that lag.

At the end the summary compares what the game produced (its own log: every progress record it
finalised, every session entry it sealed and its seconds) with the service's database, counts
what the game still holds in its stores (--dump-prefs; a progress batch still in flight counts as
stored when the service has its upload key), and compares the game's memory (the highest resident
size sampled) in the first and the last ten minutes. Exit code 0 when every record and second is
stored exactly once (or still queued in the game) and the last ten minutes stay within
MEMORY_TOLERANCE_MIB of the first ten; 1 otherwise. The summary is printed and
written to <out>/summary.json.
"""
import argparse
import asyncio
import json
import os
import random
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
GAME_ID = 1001
SENT_SESSION_KEY = "gmSentImpressionData"
IN_FLIGHT_PROGRESS_KEY = "gmPlayerProgressInFlight"
# The game's resident memory follows the level being played (the heap is trimmed when a level
# ends), and the windows hold different levels; the same level measures up to about 0.6 MiB apart
# between the first and a later pass through the sixteen (allocator pages still held), so the
# check allows 1 MiB (3 %); a leak of a level's worth per pass would be several MiB.
MEMORY_TOLERANCE_MIB = 1.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kib(pid):
    """(VmRSS, VmHWM) of a process in KiB."""
    out = {}
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith(("VmRSS:", "VmHWM:")):
                k, v = line.split(":", 1)
                out[k] = int(v.split()[0])
    except OSError:
        pass
    return out.get("VmRSS", 0), out.get("VmHWM", 0)


class Service:
    """gm-server on a fixed port and database; stopped with SIGTERM and started again."""

    def __init__(self, binary, config, db, port, log):
        self.binary, self.config, self.db, self.port, self.log = binary, config, db, port, log
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([str(self.binary), "--config", str(self.config), "--port", str(self.port),
                                      "--db", str(self.db), "--console-port", "0", "--quiet"],
                                     stdout=self.log, stderr=self.log)
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return
            except OSError:
                if self.proc.poll() is not None:
                    raise RuntimeError(f"gm-server exited with {self.proc.returncode}")
                time.sleep(0.05)
        raise RuntimeError("gm-server did not start listening")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


class FaultProxy:
    """An HTTP/1.1 proxy on loopback that injects faults per request, from a seeded draw."""

    FAULTS = [  # (name, weight)
        ("pass", 70), ("delay", 8), ("drop_before", 5), ("drop_after", 5), ("truncate", 6), ("error_500", 6),
    ]

    def __init__(self, upstream_port, seed):
        self.upstream_port = upstream_port
        self.rng = random.Random(seed)
        self.faulty = True
        self.counts = Counter()
        self.max_entry_seconds = None  # the newest session entry key's seconds the game sent
        self.first_entry_seconds = None
        self.port = free_port()
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        ready = threading.Event()
        self._ready = ready
        self.thread.start()
        ready.wait(10)

    def stop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(10)

    def game_seconds(self):
        """Game time seen in the session keys (player id _ server-aligned Unix seconds)."""
        if self.first_entry_seconds is None:
            return 0
        return self.max_entry_seconds - self.first_entry_seconds + 30

    def _run(self):
        asyncio.set_event_loop(self.loop)
        server = self.loop.run_until_complete(asyncio.start_server(self._client, "127.0.0.1", self.port))
        self._ready.set()
        try:
            self.loop.run_forever()
        finally:
            server.close()

    @staticmethod
    async def _read_message(reader):
        head = await reader.readuntil(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        body = await reader.readexactly(length) if length else b""
        return head, body

    def _note_keys(self, body):
        for m in re.finditer(rb"%22k%22%3A%22\d+_(\d+)%22|\"k\":\"\d+_(\d+)\"", body):
            secs = int(m.group(1) or m.group(2))
            if self.first_entry_seconds is None or secs < self.first_entry_seconds:
                self.first_entry_seconds = secs
            if self.max_entry_seconds is None or secs > self.max_entry_seconds:
                self.max_entry_seconds = secs

    async def _client(self, reader, writer):
        try:
            while True:
                try:
                    head, body = await self._read_message(reader)
                except (asyncio.IncompleteReadError, ConnectionError):
                    return
                self._note_keys(body)
                fault = "pass"
                if self.faulty:
                    fault = self.rng.choices([f for f, _ in self.FAULTS], [w for _, w in self.FAULTS])[0]
                self.counts[fault] += 1
                if fault == "drop_before":
                    return
                if fault == "error_500":
                    msg = b'{"ServerReturnCode":-1,"error":"injected"}'
                    writer.write(b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
                                 b"Content-Length: " + str(len(msg)).encode() + b"\r\nConnection: close\r\n\r\n" + msg)
                    await writer.drain()
                    return
                if fault == "delay":
                    await asyncio.sleep(self.rng.uniform(0.1, 1.5))
                try:
                    up_r, up_w = await asyncio.open_connection("127.0.0.1", self.upstream_port)
                except OSError:
                    self.counts["service_down"] += 1
                    return  # the service is restarting: the connection just closes
                try:
                    # One request per upstream connection: the proxy's own framing stays simple.
                    up_w.write(head + body)
                    await up_w.drain()
                    rhead, rbody = await self._read_message(up_r)
                except (asyncio.IncompleteReadError, ConnectionError):
                    self.counts["service_cut"] += 1
                    return
                finally:
                    up_w.close()
                if fault == "drop_after":
                    return  # the service stored it; the game never hears
                if fault == "truncate":
                    writer.write(rhead + rbody[: len(rbody) // 2])
                    await writer.drain()
                    return
                writer.write(rhead + rbody)
                await writer.drain()
                if b"connection: close" in rhead.lower():
                    return
        finally:
            writer.close()


def produced_from_log(lines):
    """What the game produced, from its debug log."""
    progress = Counter()
    entries = []
    for line in lines:
        m = re.search(r"Progress Stopped\.Name:(\S+) Status:(-?\d+)", line)
        if m:
            progress[(m.group(1), 1 if m.group(2) == "1" else 0)] += 1
        m = re.search(r"NewSessionData: Duration: (-?\d+)", line)
        if m:
            entries.append(int(m.group(1)))
    return progress, entries


def stored_in_db(db):
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    progress = Counter()
    rows = 0
    for name, status, count in con.execute(
            "SELECT step_name, status, step_count FROM progress WHERE game_id = ?", (GAME_ID,)):
        progress[(name, status)] += count
        rows += 1
    sessions = con.execute("SELECT entry_key, duration FROM session_entries WHERE game_id = ?", (GAME_ID,)).fetchall()
    uploads = {u for (u,) in con.execute("SELECT upload_id FROM progress_uploads WHERE game_id = ?", (GAME_ID,))}
    con.close()
    return progress, rows, sessions, uploads


def pending_in_game(gaterunner, data_dir, assets, stored_uploads):
    out = subprocess.run([str(gaterunner), "--headless", "--dump-prefs", "--data-dir", str(data_dir)],
                         capture_output=True, text=True, env=dict(os.environ, GR_ASSETS_DIR=str(assets)), timeout=60)
    prefs = json.loads(out.stdout[out.stdout.index("{"):])
    progress = Counter()
    def add(dictionary_text):
        for rec in json.loads(dictionary_text).get("m_values", []):
            progress[(rec["stepName"], rec["status"])] += rec["stepCount"]

    if "gmPlayerProgress" in prefs:
        add(prefs["gmPlayerProgress"])
    if IN_FLIGHT_PROGRESS_KEY in prefs:
        batch = json.loads(prefs[IN_FLIGHT_PROGRESS_KEY])
        # A batch whose answer was lost after the service stored it is stored, not queued.
        if batch.get("uploadId") not in stored_uploads:
            add(json.dumps(batch.get("progress", {})))
    queued = []  # sealed session entries not yet confirmed: (key, seconds)
    for k, v in prefs.items():
        if k == SENT_SESSION_KEY and isinstance(v, str) and v.startswith("{"):
            queued += [(e.get("k"), e.get("d", 0)) for e in json.loads(v).get("impressionDataList", [])]
    return progress, queued, prefs


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(ROOT / "build" / "ci"), help="build tree with gaterunner and gm-server")
    ap.add_argument("--minutes", type=float, default=60, help="game minutes under faults (default 60)")
    ap.add_argument("--drain-minutes", type=float, default=4, help="game minutes without faults at the end")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--fixed-dt", default="0.02")
    ap.add_argument("--out", default=None, help="folder for the run's files (default: a new temporary one)")
    args = ap.parse_args()

    build = Path(args.build)
    gaterunner = build / "apps" / "gaterunner" / "gaterunner"
    gmserver = build / "apps" / "gm-server" / "gm-server"
    for b in (gaterunner, gmserver):
        if not b.exists():
            sys.exit(f"soak: {b} is missing (build the ci preset first)")
    out = Path(args.out) if args.out else Path(tempfile.mkdtemp(prefix="gr-soak-"))
    out.mkdir(parents=True, exist_ok=True)
    data_dir, db = out / "game-data", out / "gm.sqlite"
    config = ROOT / "apps" / "gm-server" / "sample-config.json"
    assets = ROOT / "assets"

    service_log = open(out / "gm-server.log", "w")
    service = Service(gmserver, config, db, free_port(), service_log)
    service.start()
    proxy = FaultProxy(service.port, args.seed)
    proxy.start()

    lines = []

    def run_game(seconds, log_name, watch):
        """Runs the game for `seconds` of game time; `watch(pid)` is called every quarter second."""
        game = subprocess.Popen(
            [str(gaterunner), "--headless", "--autoplay", "--seed", str(args.seed), "--fixed-dt", args.fixed_dt,
             "--seconds", str(seconds), "--gm-url", f"http://127.0.0.1:{proxy.port}", "--data-dir", str(data_dir),
             "--debug-log"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=dict(os.environ, GR_ASSETS_DIR=str(assets)))

        def pump():
            with open(out / log_name, "w") as f:
                for line in game.stdout:
                    lines.append(line)
                    f.write(line)

        reader = threading.Thread(target=pump, daemon=True)
        reader.start()
        t0 = time.time()
        while game.poll() is None:
            time.sleep(0.25)
            watch(game.pid)
            if time.time() - t0 > 3 * 3600:
                game.kill()
                break
        reader.join(10)
        return game.returncode

    # The faulty hour: one process, whose memory is sampled against the game time the proxy sees.
    started = time.time()
    restarts = []
    samples = []  # (game seconds, VmRSS KiB, VmHWM KiB)
    restart_at = [args.minutes * 60 / 3, args.minutes * 60 * 2 / 3]

    def watch(pid):
        gs = proxy.game_seconds()
        rss, hwm = rss_kib(pid)
        if rss:
            samples.append((gs, rss, hwm))
        if restart_at and gs >= restart_at[0]:
            restart_at.pop(0)
            t0 = time.time()
            service.stop()
            time.sleep(1.0)
            service.start()
            restarts.append({"game_seconds": gs, "down_wall_seconds": round(time.time() - t0, 2)})

    code = run_game(args.minutes * 60, "game.log", watch)
    hour_wall = time.time() - started
    end_rss = samples[-1] if samples else (0, 0, 0)
    # The drain: the game starts again with the network sound, and sends what it still holds.
    proxy.faulty = False
    drain_code = run_game(args.drain_minutes * 60, "game-drain.log", lambda pid: None)
    wall = time.time() - started
    proxy.stop()
    service.stop()
    service_log.close()

    produced_progress, produced_entries = produced_from_log(lines)
    stored_progress, progress_rows, sessions, stored_uploads = stored_in_db(db)
    pending_progress, queued_entries, prefs = pending_in_game(gaterunner, data_dir, assets, stored_uploads)
    unsealed = prefs.get("gmSessionDuration", 0) if isinstance(prefs.get("gmSessionDuration", 0), int) else 0
    stored_keys = {k for k, _ in sessions}
    # A queued entry the service already has (its answer was lost) is stored, not pending.
    pending_seconds = sum(d for k, d in queued_entries if k not in stored_keys)

    keys = Counter(k for k, _ in sessions)
    progress_report = {}
    missing = duplicated = 0
    for key in sorted(set(produced_progress) | set(stored_progress) | set(pending_progress)):
        p, s, q = produced_progress[key], stored_progress[key], pending_progress[key]
        progress_report[f"{key[0]}/{key[1]}"] = {"produced": p, "stored": s, "queued": q}
        duplicated += max(0, s + q - p)
        missing += max(0, p - s - q)
    produced_seconds = sum(produced_entries)
    stored_seconds = sum(d for _, d in sessions)

    def window(lo, hi):
        vals = [(r, h) for g, r, h in samples if lo <= g < hi]
        return {"rss_max_mib": round(max(r for r, _ in vals) / 1024, 1), "peak_mib": round(max(h for _, h in vals) / 1024, 1)} if vals else None

    minutes = args.minutes
    first = window(0, 600)
    # The key-based game time lags behind the real one while uploads fail: the last ten minutes
    # are the samples from the last estimate minus ten minutes on.
    last_seen = max((g for g, _, _ in samples), default=0)
    last = window(max(600, last_seen - 600), last_seen + 1)
    by_minute = {}
    for g, r, _ in samples:
        by_minute[int(g // 60)] = max(by_minute.get(int(g // 60), 0), r)
    # The check: the highest resident size of the last ten minutes is not above that of the first
    # ten (within MEMORY_TOLERANCE_MIB). VmHWM only ever rises, so the windows compare sampled
    # VmRSS; minutes 20 to 30 are kept beside them in the summary.
    settled = window(minutes * 60 / 3, minutes * 60 / 2) if minutes >= 30 else first
    grew = bool(first and last and last["rss_max_mib"] > first["rss_max_mib"] + MEMORY_TOLERANCE_MIB)
    summary = {
        "game_minutes_under_faults": minutes,
        "game_seconds_seen": proxy.game_seconds(),
        "wall_seconds": {"faulty_hour": round(hour_wall, 1), "with_drain": round(wall, 1)},
        "game_exit_codes": [code, drain_code],
        "requests": dict(proxy.counts),
        "service_restarts": restarts,
        "progress_records": {"produced": sum(produced_progress.values()), "stored": sum(stored_progress.values()),
                             "stored_rows": progress_rows, "queued_in_game": sum(pending_progress.values()),
                             "duplicated": duplicated, "missing": missing, "by_step": progress_report},
        "session_entries": {"produced": len(produced_entries), "stored": len(sessions),
                            "duplicate_keys": sum(c - 1 for c in keys.values() if c > 1)},
        "session_seconds": {"produced": produced_seconds, "stored": stored_seconds, "queued_in_game": pending_seconds,
                            "not_yet_sealed_in_game": unsealed},
        "memory": {"first_10_min": first, "after_warm_up": settled, "last_10_min": last, "at_end": {"rss_mib": round(end_rss[1] / 1024, 1),
                   "peak_mib": round(end_rss[2] / 1024, 1)}, "tolerance_mib": MEMORY_TOLERANCE_MIB, "grew": grew,
                   "rss_mib_by_game_minute": {m: round(r / 1024, 1) for m, r in sorted(by_minute.items())}},
        "files": str(out),
    }
    ok = (code == 0 and drain_code == 0 and missing == 0 and duplicated == 0 and not grew and
          produced_seconds == stored_seconds + pending_seconds and
          summary["session_entries"]["duplicate_keys"] == 0)
    summary["ok"] = ok
    text = json.dumps(summary, indent=2)
    (out / "summary.json").write_text(text)
    print(text)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

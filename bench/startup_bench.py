#!/usr/bin/env python3
"""Start-up cost of the simulator against a bare Qt window of the panel's size.

Both programs run under one virtual X server, alternating. For each run it takes, from outside:
  first frame   time from starting the process until its window shows content on the screen
  resident      the process's resident memory at that moment (anonymous and file-backed)
and, ventilating an emergency adult (the right encoder button on the start view) for a set time:
  CPU           user + system time of the process as a share of one core (the X server's apart).
It prints the medians and the ratios simulator / bare window. CPU figures on a shared machine are
noisy: medians of alternating runs only soften that.
"""

import argparse
import ctypes
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ZPIXMAP = 2
IS_VIEWABLE = 2
ALL_PLANES = 0xFFFFFFFF
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024

# The right encoder button on the front panel, in window coordinates: it starts the emergency adult
# under the start view's cursor.
RIGHT_ENCODER_BUTTON = (301, 344)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Screen:
    """The few Xlib calls the benchmark needs, through ctypes (no extra package)."""

    def __init__(self, display_name):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                ctypes.POINTER(XWindowAttributes)]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = None
        deadline = time.monotonic() + 10
        while not self.dpy:
            self.dpy = self.x.XOpenDisplay(display_name.encode())
            if not self.dpy:
                if time.monotonic() > deadline:
                    sys.exit("cannot open display " + display_name)
                time.sleep(0.05)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def shown_window(self, min_width=300, min_height=200):
        """The first viewable top-level window of at least that size: (id, x, y, w, h) or None."""
        root_ret, parent_ret = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root_ret), ctypes.byref(parent_ret),
                                 ctypes.byref(children), ctypes.byref(count)):
            return None
        found = None
        try:
            for i in range(count.value):
                attrs = XWindowAttributes()
                if not self.x.XGetWindowAttributes(self.dpy, children[i], ctypes.byref(attrs)):
                    continue
                if (attrs.map_state == IS_VIEWABLE and attrs.width >= min_width
                        and attrs.height >= min_height):
                    found = (children[i], attrs.x, attrs.y, attrs.width, attrs.height)
                    break
        finally:
            if children:
                self.x.XFree(children)
        return found

    def grab(self, x, y, w, h):
        """The screen's pixels in that rectangle as (width, height, BGRX bytes)."""
        image = self.x.XGetImage(self.dpy, self.root, x, y, w, h, ALL_PLANES, ZPIXMAP)
        if not image:
            return None
        try:
            im = image.contents
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            rows = [data[r * im.bytes_per_line:r * im.bytes_per_line + 4 * im.width]
                    for r in range(im.height)]
            return im.width, im.height, b"".join(rows)
        finally:
            self.x.XDestroyImage(image)

    def shows_content(self, window):
        """Whether most of the window is painted: the server's root is black (-br) until then."""
        _, x, y, w, h = window
        grabbed = self.grab(x, y, w, h)
        if not grabbed:
            return False
        sample = grabbed[2][1::4 * 7]  # the green byte of every 7th pixel
        return sample.count(0) < len(sample) // 2

    def click(self, window, point):
        _, x, y, _, _ = window
        self.x.XSetInputFocus(self.dpy, window[0], 1, 0)
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x + point[0], y + point[1], 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 50)
        self.x.XSync(self.dpy, 0)

    def save_png(self, window, path):
        _, x, y, w, h = window
        width, height, bgrx = self.grab(x, y, w, h)
        raw = bytearray()
        for r in range(height):
            raw.append(0)
            row = bgrx[r * 4 * width:(r + 1) * 4 * width]
            for c in range(width):
                raw += bytes((row[4 * c + 2], row[4 * c + 1], row[4 * c]))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n"
                      + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                      + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


def resident_kb(pid):
    """VmRSS, RssAnon and RssFile (with RssShmem) of the process, in kB."""
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "RssAnon", "RssFile", "RssShmem"):
                values[key] = int(rest.split()[0])
    return values["VmRSS"], values["RssAnon"], values["RssFile"] + values["RssShmem"]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def run_once(screen, program, env, args):
    """One start: first-frame seconds, resident kB triple, CPU share (or None), X server share."""
    start = time.monotonic()
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = None
        deadline = start + args.timeout
        while True:
            if time.monotonic() > deadline or proc.poll() is not None:
                raise RuntimeError(f"{program} showed no window")
            window = window or screen.shown_window()
            if window and screen.shows_content(window):
                first_frame = time.monotonic() - start
                memory = resident_kb(proc.pid)
                break
            time.sleep(args.poll)
        cpu = server_cpu = None
        if args.cpu_seconds > 0:
            time.sleep(args.settle)
            if args.click:
                screen.click(window, RIGHT_ENCODER_BUTTON)
            time.sleep(args.settle)
            if args.shot:
                screen.save_png(window, args.shot)
            before, server_before, t0 = cpu_seconds(proc.pid), cpu_seconds(args.server_pid), time.monotonic()
            time.sleep(args.cpu_seconds)
            elapsed = time.monotonic() - t0
            cpu = (cpu_seconds(proc.pid) - before) / elapsed
            server_cpu = (cpu_seconds(args.server_pid) - server_before) / elapsed
        return first_frame, memory, cpu, server_cpu
    finally:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("simulator")
    parser.add_argument("bare")
    parser.add_argument("--runs", type=int, default=9, help="start-up runs of each program")
    parser.add_argument("--cpu-runs", type=int, default=3, help="of these, runs that also measure CPU")
    parser.add_argument("--cpu-seconds", type=float, default=20.0)
    parser.add_argument("--settle", type=float, default=2.0, help="seconds before and after the click")
    parser.add_argument("--display", default=":76")
    parser.add_argument("--port", default="7528", help="the simulator's service port")
    parser.add_argument("--poll", type=float, default=0.002)
    parser.add_argument("--timeout", type=float, default=30.0)
    parser.add_argument("--shot", help="save the ventilating screen of the last CPU run as PNG")
    args = parser.parse_args()

    server = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1024x768x24", "-br", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    scratch = tempfile.mkdtemp(prefix="corvex-startup-")
    results = {"bare": [], "sim": []}
    try:
        screen = Screen(args.display)
        args.server_pid = server.pid
        programs = {"bare": args.bare, "sim": args.simulator}
        shot = args.shot
        for run in range(args.runs):
            for name in ("bare", "sim"):
                tmp = os.path.join(scratch, f"{name}-{run}")
                os.mkdir(tmp)  # a device switched on for the first time, every run alike
                env = dict(os.environ, DISPLAY=args.display, TMPDIR=tmp, CORVEX_SERVICE_PORT=args.port,
                           QT_QPA_PLATFORM="xcb")
                measure_cpu = run < args.cpu_runs
                run_args = argparse.Namespace(**vars(args))
                run_args.cpu_seconds = args.cpu_seconds if measure_cpu else 0
                run_args.click = name == "sim"
                run_args.shot = shot if (name == "sim" and run == args.cpu_runs - 1) else None
                results[name].append(run_once(screen, programs[name], env, run_args))
                frame, (rss, anon, files), cpu, _ = results[name][-1]
                cpu_text = f"  cpu {100 * cpu:5.2f} %" if cpu is not None else ""
                print(f"run {run + 1} {name:4}: first frame {1000 * frame:6.1f} ms  resident {rss / 1024:5.1f} MB "
                      f"(anon {anon / 1024:4.1f}, files {files / 1024:4.1f}){cpu_text}", flush=True)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(scratch, ignore_errors=True)

    def summary(name):
        rows = results[name]
        return {
            "frame": median([r[0] for r in rows]) * 1000,
            "rss": median([r[1][0] for r in rows]) / 1024,
            "anon": median([r[1][1] for r in rows]) / 1024,
            "files": median([r[1][2] for r in rows]) / 1024,
            "cpu": median([r[2] for r in rows if r[2] is not None]) * 100,
            "server": median([r[3] for r in rows if r[3] is not None]) * 100,
        }

    bare, sim = summary("bare"), summary("sim")
    print(f"\nmedians of {args.runs} alternating runs ({args.cpu_runs} with {args.cpu_seconds:.0f} s of CPU):")
    print(f"{'':6}{'first frame':>14}{'resident':>12}{'anon':>8}{'files':>8}{'CPU':>9}{'X server':>10}")
    for name, row in (("bare", bare), ("sim", sim)):
        print(f"{name:6}{row['frame']:11.1f} ms{row['rss']:9.1f} MB{row['anon']:8.1f}{row['files']:8.1f}"
              f"{row['cpu']:7.2f} %{row['server']:8.2f} %")
    print(f"ratio {sim['frame'] / bare['frame']:12.2f}x{sim['rss'] / bare['rss']:11.2f}x"
          f"   (targets: first frame <= 1.2x, resident <= 1.5x, simulator CPU <= 1.5 % of one core)")


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# Soak run of the simulator under a mixed load: for a given time it clicks the front panel's keys and
# encoders, opens the panel's context menu over the display (left open a while, then closed or its
# screenshot chosen), switches the device off and on, and drives the service line:
#   - long connections (SOAK_CLIENTS) with up to 500 commands each, streams aborted after a second;
#   - many short connections (SOAK_SHORT workers, each one connection after the other) with 5 to 30
#     commands each, sent one by one or all at once, and then closed after the answers, half-closed
#     (the sending side shut after the last line, as `nc -N` does, and read until the device closes),
#     reset (SO_LINGER 0), or closed with answers left unread (which resets too);
#   - sensor streams (SOAK_STREAMS workers) of `getsensors 0 1 PAW`: read for a few seconds and
#     aborted, or left unread (a small receive buffer) for some 30 s, until the device ends them (or
#     another connection's `abort` does) and then closed or reset; finite ones on a half-closed
#     connection read to their end; and clients killed with SIGKILL in the middle of a stream or of
#     their commands.
# The service clients are written in python3 (embedded below, written to the output directory at start).
# It reports every stop of the simulator (a stopped simulator is started again), the memory over time
# and what the mix did. Needs Xvfb, xdotool and python3. Everything stops by itself when the time is up;
# at the end the power button is held until the program quits (so a profiler around it sees a normal
# end), and the program is killed only if it does not.
#
# usage: scripts/soak.sh [seconds] [out-dir]
# environment: SOAK_BUILD (build directory, default build), SOAK_PORT (service port, default 7524),
#              SOAK_DISPLAY (X display number, default 74), SOAK_CLIENTS (long service connections,
#              default 3), SOAK_SHORT (short-connection workers, default 3), SOAK_STREAMS (stream workers,
#              default 1), SOAK_POWER_CYCLE (seconds between two switch-offs, default 90), SOAK_WRAP (a
#              command the simulator is started under, e.g. "heaptrack -o out/heap"; memory is sampled
#              from the simulator itself).
# output (in out-dir): rss.csv (seconds, pid, resident kB, its anonymous and file-backed parts, open
#              descriptors, threads; every 10 s), events.log, stdout.log, stderr.log, mix-*.txt (counts
#              of each service worker), clients (the long connections' counts).
set -uo pipefail
cd "$(dirname "$0")/.."

duration=${1:-1800}
out=$(realpath -m "${2:-soak-out}")
build=${SOAK_BUILD:-build}
port=${SOAK_PORT:-7524}
display=:${SOAK_DISPLAY:-74}
clients=${SOAK_CLIENTS:-3}
short_workers=${SOAK_SHORT:-3}
stream_workers=${SOAK_STREAMS:-1}
power_cycle_s=${SOAK_POWER_CYCLE:-90} # between two switch-offs
read -r -a wrap <<<"${SOAK_WRAP:-}"
password=soak-${RANDOM}${RANDOM}
binary=$build/sim/corvex-sim
sample_s=10 # between two memory samples

[[ -x $binary ]] || { echo "no simulator at $binary" >&2; exit 2; }
command -v xdotool >/dev/null && command -v Xvfb >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 2; }
rm -rf "$out"
mkdir -p "$out/tmp"
# A copy: a rebuild during the run must not change the program under test.
cp "$binary" "$out/corvex-sim"
binary=$out/corvex-sim
deadline=$((SECONDS + duration))

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1

sim=0
stops=0
start_sim() {
    TMPDIR=$out/tmp CORVEX_SERVICE_PORT=$port CORVEX_SERVICE_PASSWORD=$password QT_QPA_PLATFORM=xcb \
        "${wrap[@]}" "$binary" >>"$out/stdout.log" 2>>"$out/stderr.log" &
    sim=$!
    echo "$sim" >"$out/sim.pid"
    echo "$SECONDS start pid $sim" >>"$out/events.log"
    for _ in $(seq 300); do
        window=$(xdotool search --name "Quilorex Corvex" 2>/dev/null | head -1)
        [[ -n $window ]] && { echo "$window" >"$out/window"; return 0; }
        sleep 0.2
    done
    echo "no window" >&2
}
# The simulator and its window as last started (the loops run in subshells of their own).
current() {
    sim=$(cat "$out/sim.pid")
    window=$(cat "$out/window" 2>/dev/null)
}
# The simulator's own process: the one started, or under SOAK_WRAP its child of that name.
program() {
    if [[ $(cat "/proc/$sim/comm" 2>/dev/null) == corvex-sim ]]; then
        echo "$sim"
    else
        pgrep -P "$sim" -x corvex-sim | head -1
    fi
}

# Panel coordinates (the skin file's key areas, centre points) and their names.
keys=(w:301,344 1:286,344 2:319,344 e:188,344 3:172,344 4:204,344 t:74,344 5:58,344 6:90,344
      o:416,102 d:419,154 a:419,207 c:416,258 trigger:495,315)
power=409,351
# Points over the display (the context menu opens over whatever screen part lies there).
display_points=(60,80 188,167 300,250 330,270 100,230)

# Without a window manager the window gets the keyboard focus only when asked.
click_at() {
    xdotool windowfocus "$window" mousemove --window "$window" "${1%,*}" "${1#*,}" click 1 2>/dev/null
}

# Holds the power button for `seconds`: 2 s switches the device off, 3 s quits the program. One xdotool
# for press and release: under load, starting another one for the release can take longer than the
# 0.6 s between a switch-off and a quit.
hold_power() {
    xdotool windowfocus "$window" mousemove --window "$window" "${power%,*}" "${power#*,}" \
        mousedown 1 sleep "$1" mouseup 1 2>/dev/null
}

# The context menu over the display, left open for up to 6 s while the device's timers go on (the main
# menu closes itself, the countdown starts ventilation), then closed with Escape, by a click on a key
# (which only closes it), or its screenshot chosen and the file dialog cancelled.
context_menu() {
    local at=${display_points[RANDOM % ${#display_points[@]}]} key=${keys[RANDOM % ${#keys[@]}]}
    xdotool windowfocus "$window" mousemove --window "$window" "${at%,*}" "${at#*,}" click 3 2>/dev/null
    sleep "$((RANDOM % 7)).$((RANDOM % 10))"
    case $((RANDOM % 3)) in
    0) xdotool key Escape 2>/dev/null ;;
    1) click_at "${key#*:}" ;;
    2)
        xdotool key Down Return 2>/dev/null
        sleep 1
        local dialog
        dialog=$(xdotool search --name "^save screenshot$" 2>/dev/null | head -1)
        [[ -n $dialog ]] && xdotool windowfocus "$dialog" key Escape 2>/dev/null
        ;;
    esac
    echo "$SECONDS context menu" >>"$out/events.log"
}

clicker() {
    local next_cycle=$((SECONDS + power_cycle_s)) n=0
    while ((SECONDS < deadline)); do
        current
        if ! kill -0 "$sim" 2>/dev/null; then
            sleep 0.5
            continue
        fi
        if ((SECONDS >= next_cycle)); then
            # Held 2 s switches the device off (held 3 s would quit the program); a click switches it on.
            hold_power 2.4
            sleep 1
            click_at "$power"
            echo "$SECONDS power cycle" >>"$out/events.log"
            next_cycle=$((SECONDS + power_cycle_s))
            continue
        fi
        if ((RANDOM % 20 == 0)); then
            context_menu
            continue
        fi
        local key=${keys[RANDOM % ${#keys[@]}]}
        click_at "${key#*:}"
        n=$((n + 1))
        sleep "0.$((RANDOM % 3 + 1))"
    done
    echo "$n" >"$out/clicks"
}

# Commands of one service connection; a few keep running until they are aborted.
commands=(
    "setconfig ventilationMode 2" "setconfig ventilationMode 101" "setconfig ventilationMode 102"
    "setconfig ventilationMode 103" "setconfig ventilationMode 105" "setconfig ventilationMode 106"
    "setconfig ventilationMode 107" "setconfig ventilationMode 5" "setconfig ventilationMode 104"
    "setconfig ventilationMode 108" "setconfig ventilationMode 7" "setconfig pMax 40" "setconfig pMax default"
    "setconfig peep 5" "setconfig peep default" "setconfig freq 20" "setconfig patientType 1" "setconfig vt 400"
    "getconfig ventilationMode" "getallconfig" "getsensors 0 1 PAW" "abort" "getuptime" "help"
    "getconfiglist" "setallconfig" "getstatusquilotrigger" "setconfig optQXT 1" "setconfig cprMode 1"
)

# Reads what comes back for up to a second (a stream never falls silent); false when the line closed.
read_replies() {
    local until=$((SECONDS + 1)) line rc
    while ((SECONDS < until)); do
        IFS= read -r -t 0.3 line <&"$fd"
        rc=$?
        ((rc > 128)) && return 0
        ((rc != 0)) && return 1
        replies=$((replies + 1))
        line=${line%$'\r'}
        [[ $1 == getallconfig && $line == c:* ]] && document+=("${line#c:}")
    done
}

client() {
    local id=$1 sent=0 replies=0 document=() fd cmd line
    while ((SECONDS < deadline)); do
        if ! exec {fd}<>"/dev/tcp/127.0.0.1/$port" 2>/dev/null; then
            sleep 1
            continue
        fi
        printf 'unlock %s\r\n' "$password" >&"$fd"
        for ((i = 0; i < 500 && SECONDS < deadline; i++)); do
            cmd=${commands[RANDOM % ${#commands[@]}]}
            printf '%s\r\n' "$cmd" >&"$fd" 2>/dev/null || break
            sent=$((sent + 1))
            if [[ $cmd == setallconfig ]]; then
                # The document last read with getallconfig, or a damaged one.
                for line in "${document[@]}"; do printf '%s\r\n' "$line" >&"$fd"; done
                ((RANDOM % 4 == 0)) && printf '<setting gid="x"/>\r\n' >&"$fd"
                printf '\r\n' >&"$fd"
            fi
            [[ $cmd == getallconfig ]] && document=()
            read_replies "$cmd" || break # closed: the device went off
            if [[ $cmd == "getsensors 0 1 PAW" ]]; then
                printf 'abort\r\n' >&"$fd" 2>/dev/null || break
                read_replies abort || break
            fi
        done
        exec {fd}>&- 2>/dev/null
    done
    echo "$id $sent $replies" >>"$out/clients"
}

# The short connections and the streams: mix.py <short|stream> <port> <password> <seconds> <counts file>
cat >"$out/mix.py" <<'PYTHON'
import os, random, select, signal, socket, struct, sys, time

mode, port, password, seconds, counts_file = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode(), float(sys.argv[4]), sys.argv[5]
deadline = time.monotonic() + seconds
rng = random.Random(os.getpid() ^ int(time.time()))
counts = {}
FINAL = (b"a:", b"!:", b"?:", b"e:")  # a reply that ends its command ("A:" only says it runs)
QUICK = [b"getconfig ventilationMode", b"getconfig peep", b"setconfig peep 5", b"setconfig peep default",
         b"setconfig freq 20", b"setconfig pMax 40", b"setconfig pMax default", b"getuptime", b"help",
         b"help getsensors", b"getconfiglist", b"getallconfig", b"getversions", b"getdatetime",
         b"getdevicetype", b"getpowerinfo 0", b"getstatusquilotrigger", b"getstatussdcard", b"abort",
         b"nonsense", b"", b"getsensors 20 1 PAW"]


def count(key, n=1):
    counts[key] = counts.get(key, 0) + n


class Line:
    def __init__(self, rcvbuf=0):
        self.s = socket.socket()
        if rcvbuf:
            self.s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.s.settimeout(3)
        self.s.connect(("127.0.0.1", port))
        self.s.settimeout(None)
        self.buf = b""
        self.eof = False

    def send(self, data):
        try:
            self.s.sendall(data)
            return True
        except OSError:
            self.eof = True
            return False

    def receive(self, timeout):
        if self.eof or not select.select([self.s], [], [], max(timeout, 0))[0]:
            return False
        try:
            data = self.s.recv(65536)
        except OSError:
            data = b""
        self.eof = not data
        self.buf += data
        return bool(data)

    # Reads until `n` final replies came, the device closed or the time ran out; the finals read.
    def finals(self, n, timeout):
        end, got = time.monotonic() + timeout, 0
        while True:
            while got < n and b"\n" in self.buf:
                line, self.buf = self.buf.split(b"\n", 1)
                got += line[:2] in FINAL
            left = end - time.monotonic()
            if got >= n or left <= 0 or not self.receive(left):
                return got

    # Reads until the device closes; false when the time ran out first.
    def until_closed(self, timeout):
        end = time.monotonic() + timeout
        while not self.eof:
            self.buf = self.buf[-4096:]
            left = end - time.monotonic()
            if left <= 0 or not self.receive(left) and not self.eof:
                return False
        return True

    def close(self, reset=False):
        if reset:
            self.s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.s.close()


def unlocked_line(rcvbuf=0):
    line = Line(rcvbuf)
    line.send(b"unlock " + password + b"\r\n")
    count("connections")
    return line


def short_session():
    line = unlocked_line()
    commands = [rng.choice(QUICK) for _ in range(rng.randint(5, 30))]
    ending = rng.choices(["closed", "half-closed", "reset", "unread"], [45, 30, 15, 10])[0]
    pipelined = rng.random() < 0.5
    if pipelined:
        line.send(b"".join(c + b"\r\n" for c in commands))
        count("commands", len(commands))
    else:
        line.finals(1, 3)
        for c in commands:
            if not line.send(c + b"\r\n"):
                break
            count("commands")
            if ending != "unread" and not line.finals(1, 3) and line.eof:
                break
    if ending == "half-closed":
        try:
            line.s.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        count("half-closed, closed by the device" if line.until_closed(30) else "half-closed, left open (30 s)")
    elif ending == "closed" and pipelined:
        line.finals(len(commands) + 1, 10)
    count(ending)
    line.close(reset=ending == "reset")


def stream_session():
    kind = rng.choices(["read", "unread", "half-closed", "killed"], [40, 15, 20, 25])[0]
    count("stream " + kind)
    if kind == "killed":
        child = os.fork()
        if child == 0:
            try:
                line = unlocked_line()
                if rng.random() < 0.7:
                    line.send(b"getsensors 0 1 PAW\r\n")
                else:
                    for c in (rng.choice(QUICK) for _ in range(100)):
                        line.send(c + b"\r\n")
                time.sleep(60)
            finally:
                os._exit(0)
        count("connections")  # the child's own counts go with it
        time.sleep(rng.uniform(0.5, 5))
        os.kill(child, signal.SIGKILL)
        os.waitpid(child, 0)
        return
    if kind == "half-closed":
        line = unlocked_line()
        line.send(b"getsensors %d 1 PAW\r\n" % rng.randint(50, 2000))
        line.s.shutdown(socket.SHUT_WR)
        count("stream half-closed, closed by the device" if line.until_closed(30) else "stream half-closed, left open (30 s)")
        line.close()
        return
    line = unlocked_line(4096 if kind == "unread" else 0)
    line.send(b"getsensors 0 1 PAW\r\n")
    if kind == "read":
        end = time.monotonic() + rng.uniform(1, 6)
        while time.monotonic() < end and not line.eof:
            line.buf = b""
            line.receive(end - time.monotonic())
        line.buf = b""
        line.send(b"abort\r\n")
        line.finals(2, 3)  # the unlock's and the abort's
        line.close()
        return
    # The kernel's buffers take some 10 s of the stream; the device ends it 10 to 20 s after that.
    time.sleep(rng.uniform(30, 36))
    line.buf = b""
    line.until_closed(0.5)
    if b"output not read" in line.buf:
        count("stream unread, ended by the device")
    line.close(reset=rng.random() < 0.5)


session = short_session if mode == "short" else stream_session
while time.monotonic() < deadline:
    try:
        session()
    except OSError:
        count("refused or broken")  # the device is off, or the line is busy
        time.sleep(0.5)
    if mode == "stream":
        time.sleep(rng.uniform(0, 3))
with open(counts_file, "w") as f:
    for key, n in sorted(counts.items()):
        f.write("%s=%d\n" % (key, n))
PYTHON

sampler() {
    echo "seconds,pid,rss_kb,rss_anon_kb,rss_file_kb,fds,threads" >"$out/rss.csv"
    local start=$SECONDS
    while ((SECONDS < deadline)); do
        local pid sample
        current
        pid=$(program)
        sample=$(awk '/^VmRSS/ {r = $2} /^RssAnon/ {a = $2} /^RssFile/ {f = $2} /^Threads/ {t = $2}
                      END {if (r != "") print r "," a "," f "," t}' "/proc/$pid/status" 2>/dev/null)
        if [[ -n $pid && -n $sample ]]; then
            local fds
            fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
            echo "$((SECONDS - start)),$pid,${sample%,*},$fds,${sample##*,}" >>"$out/rss.csv"
        fi
        sleep "$sample_s"
    done
}

start_sim
clicker &
clicker_pid=$!
client_pids=()
for ((c = 1; c <= clients; c++)); do
    client "$c" &
    client_pids+=($!)
done
for ((c = 1; c <= short_workers; c++)); do
    python3 "$out/mix.py" short "$port" "$password" "$duration" "$out/mix-short-$c.txt" 2>>"$out/mix.log" &
    client_pids+=($!)
done
for ((c = 1; c <= stream_workers; c++)); do
    python3 "$out/mix.py" stream "$port" "$password" "$duration" "$out/mix-stream-$c.txt" 2>>"$out/mix.log" &
    client_pids+=($!)
done
sampler &
sampler_pid=$!

# Watch the simulator: every end before the deadline is a stop; it is started again.
while ((SECONDS < deadline)); do
    if ! kill -0 "$sim" 2>/dev/null; then
        wait "$sim"
        code=$?
        stops=$((stops + 1))
        echo "$SECONDS stop pid $sim exit $code" >>"$out/events.log"
        start_sim
    fi
    sleep 1
done

wait "$clicker_pid" "${client_pids[@]}" "$sampler_pid" 2>/dev/null
# A normal end: the power button held until the program quits.
hold_power 3.6
for _ in $(seq 120); do
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.5
done
pid=$(program)
kill ${pid:+"$pid"} "$sim" 2>/dev/null
wait "$sim" 2>/dev/null
kill "$xvfb" 2>/dev/null

echo "soak of ${duration} s: $stops stop(s)"
grep -h "stop pid" "$out/events.log" || true
echo "value errors in stderr: $(grep -ac 'value error' "$out/stderr.log")"
echo "power cycles: $(grep -c 'power cycle' "$out/events.log"), clicks: $(cat "$out/clicks" 2>/dev/null)," \
     "context menus: $(grep -c 'context menu' "$out/events.log")"
echo "service connections (id sent lines-read): $(tr '\n' ';' <"$out/clients" 2>/dev/null)"
for kind in short stream; do
    echo "$kind workers: $(cat "$out"/mix-$kind-*.txt 2>/dev/null |
        awk -F= '{n[$1] += $2} END {for (k in n) printf "%s %d; ", k, n[k]}')"
done
awk -F, 'NR == 2 {first = $3} NR > 1 {last = $3; if ($3 > max) max = $3; n++}
         END {printf "rss kB: start %d, end %d, max %d (%d samples)\n", first, last, max, n}' "$out/rss.csv"
awk -F, 'NR > 1 && $1 >= mark {printf "%s%d min %d", sep, mark / 60, $3; sep = ", "; mark += 1800}
         END {print ""}' mark=0 sep="rss kB every 30 min: " "$out/rss.csv"
exit $((stops > 0))

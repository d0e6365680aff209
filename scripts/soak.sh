#!/usr/bin/env bash
# Soak run of the simulator: for a given time it clicks the front panel's keys, opens the panel's
# context menu over the display (left open a while, then closed or its screenshot chosen), drives the
# service line over several loopback connections and switches the device off and on, sampling the
# resident memory.
# It reports every stop of the simulator (a stopped simulator is started again) and the memory over
# time. Needs Xvfb and xdotool. Everything stops by itself when the time is up.
#
# usage: scripts/soak.sh [seconds] [out-dir]
# environment: SOAK_BUILD (build directory, default build), SOAK_PORT (service port, default 7524),
#              SOAK_DISPLAY (X display number, default 74), SOAK_CLIENTS (service connections, default 3)
set -uo pipefail
cd "$(dirname "$0")/.."

duration=${1:-1800}
out=$(realpath -m "${2:-soak-out}")
build=${SOAK_BUILD:-build}
port=${SOAK_PORT:-7524}
display=:${SOAK_DISPLAY:-74}
clients=${SOAK_CLIENTS:-3}
password=soak-${RANDOM}${RANDOM}
binary=$build/sim/corvex-sim
power_cycle_s=90   # between two switch-offs
sample_s=10        # between two memory samples

[[ -x $binary ]] || { echo "no simulator at $binary" >&2; exit 2; }
command -v xdotool >/dev/null && command -v Xvfb >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }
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
        "$binary" >>"$out/stdout.log" 2>>"$out/stderr.log" &
    sim=$!
    echo "$sim" >"$out/sim.pid"
    echo "$SECONDS start pid $sim" >>"$out/events.log"
    for _ in $(seq 100); do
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
            xdotool windowfocus "$window" mousemove --window "$window" "${power%,*}" "${power#*,}" mousedown 1 2>/dev/null
            sleep 2.4
            xdotool mouseup 1 2>/dev/null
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

sampler() {
    echo "seconds,pid,rss_kb" >"$out/rss.csv"
    local start=$SECONDS
    while ((SECONDS < deadline)); do
        local rss
        current
        rss=$(awk '/VmRSS/ {print $2}' "/proc/$sim/status" 2>/dev/null)
        [[ -n $rss ]] && echo "$((SECONDS - start)),$sim,$rss" >>"$out/rss.csv"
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
kill "$sim" 2>/dev/null
wait "$sim" 2>/dev/null
kill "$xvfb" 2>/dev/null

echo "soak of ${duration} s: $stops stop(s)"
grep -h "stop pid" "$out/events.log" || true
echo "value errors in stderr: $(grep -ac 'value error' "$out/stderr.log")"
echo "power cycles: $(grep -c 'power cycle' "$out/events.log"), clicks: $(cat "$out/clicks" 2>/dev/null)," \
     "context menus: $(grep -c 'context menu' "$out/events.log")"
echo "service connections (id sent lines-read): $(tr '\n' ';' <"$out/clients" 2>/dev/null)"
awk -F, 'NR == 2 {first = $3} NR > 1 {last = $3; if ($3 > max) max = $3; n++}
         END {printf "rss kB: start %d, end %d, max %d (%d samples)\n", first, last, max, n}' "$out/rss.csv"
exit $((stops > 0))

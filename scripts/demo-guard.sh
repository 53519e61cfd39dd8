#!/usr/bin/env bash
# demo-guard.sh FOLDER: what ends a demo of scripts/demo.sh, however the script itself ends.
#
# The script starts the guard as a process of its own, beside it, before anything else of the
# demo: the guard holds the demo's lock (descriptor 9, inherited) and reads, as its standard
# input, a pipe whose writing end only the script holds. That pipe closes when the script ends,
# by itself, by a signal or by SIGKILL. Then the guard ends every process the demo remembered in
# FOLDER/processes (SIGTERM, then SIGKILL after a bound), removes what must not outlive the run
# (the CA's private keys, the keyring, the runtime folder with its sockets) and only then exits,
# which releases the lock: no second demo starts while a process of this one still runs.
#
# Sourced (by scripts/demo.sh), it only defines demo_remember.

# demo_started_at PID: the process's start time in clock ticks since boot; fails when there is no
# such process or it has ended (a zombie). With the number it tells a process from a later one
# that was given the same number.
demo_started_at() {
    local stat fields
    { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 1
    stat=${stat##*) }
    read -ra fields <<<"$stat"
    [[ ${fields[0]} != Z ]] || return 1
    echo "${fields[19]}"
}

# demo_remember FOLDER PID: the guard ends this process with the demo.
demo_remember() {
    local started
    started=$(demo_started_at "$2") || return 0
    echo "$2 $started" >>"$1/processes"
}

# guard_signal SIGNAL: sends SIGNAL (once) to every remembered process that still runs; fails
# when none runs. The list is read afresh each time (through the descriptor the guard opened, so
# also when the demo's folder has been removed meanwhile): a process the demo was starting as the
# script ended is remembered a moment later.
declare -A guard_sent=()
guard_signal() {
    local pid started running=1
    while read -r pid started; do
        [[ -n $started && $(demo_started_at "$pid") == "$started" ]] || continue
        running=0
        [[ -n ${guard_sent[$1 $pid $started]:-} ]] && continue
        guard_sent[$1 $pid $started]=1
        kill "-$1" "$pid" 2>/dev/null || true
    done <"/proc/self/fd/$guard_list"
    return "$running"
}

guard_main() {
    local folder=${1:?usage: demo-guard.sh FOLDER}
    # Ctrl-C and a closed terminal end the script; the guard then ends the rest. SIGTERM sent to
    # the guard itself ends the demo at once.
    local stop=
    trap '' INT HUP
    trap 'stop=1' TERM
    touch "$folder/processes"
    exec {guard_list}<"$folder/processes"
    # Until the pipe ends (read fails without timing out); a second at most after SIGTERM.
    while [[ -z $stop ]]; do
        read -r -t 1 _ && continue
        (($? > 128)) || break
    done

    # The client's quit is bounded; a process still running after this is killed.
    for _ in $(seq 150); do
        guard_signal TERM || break
        sleep 0.1
    done
    while guard_signal KILL; do
        sleep 0.1
    done
    rm -rf "$folder/ca/ca.key" "$folder/ca/server.key" "$folder/profile/data/keyrings" "$folder/run"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    guard_main "$@"
fi

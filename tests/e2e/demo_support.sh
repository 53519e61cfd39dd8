# Shared by the tests of scripts/demo.sh (sourced).

# wait_until SECONDS COMMAND...: true once COMMAND succeeds within SECONDS.
wait_until() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# demo_processes TEXT [EXECUTABLE]: the running processes (of EXECUTABLE) whose command line or
# environment holds TEXT, other than the search itself: a process number and command line a line.
demo_processes() {
    /usr/bin/python3 - "$1" "${2:-}" <<'SCAN'
import os, sys
text, executable = sys.argv[1].encode(), sys.argv[2] and os.path.realpath(sys.argv[2])
for pid in filter(str.isdigit, os.listdir("/proc")):
    if int(pid) == os.getpid():
        continue
    try:
        if executable and os.readlink(f"/proc/{pid}/exe") != executable:
            continue
        command = open(f"/proc/{pid}/cmdline", "rb").read()
        environment = open(f"/proc/{pid}/environ", "rb").read()
        state = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0]
    except OSError:
        continue
    if text in command + b"\0" + environment and state != "Z":
        print(pid, command.replace(b"\0", b" ").decode(errors="replace"))
SCAN
}

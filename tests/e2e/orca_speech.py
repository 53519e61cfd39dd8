"""What Orca says during a whole-program run, read from its debug log.

Orca (Debian's `orca`) runs on the run's own session and accessibility buses through
orca_launcher.py: private preferences in the run's folder, no check for (or replacing of) other
Orcas, so parallel runs do not end each other, and a silent speech output. Every utterance Orca
would speak is a `SPEECH OUTPUT: '...'` line of its debug log; OrcaSpeech reads them back.

    orca = OrcaSpeech(work, processes)    # after the client is on the bus
    orca.start()
    orca.focus_window(client_pid)         # no window manager: the window gets the X focus here
    mark = orca.mark()
    ... drive the client with xdotool ...
    orca.wait_spoken("the password field", r"Password.*password text", mark)
    said = orca.spoken_since(mark)
    orca.secret("sample-password")        # typed into a password field somewhere in the run
    orca.stop()                           # Failure if any piece of a secret was spoken
"""

import importlib.util
import os
import re
import subprocess
import sys
import time

from atspi_session import Failure

LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_launcher.py")
# The last line Orca logs before its event loop runs; its listeners are registered by then.
READY_LINE = "ORCA: Starting registry"
# The client's main window.
WINDOW_TITLE = "Qumo VPN"
# "HH:MM:SS.ffffff - SPEECH OUTPUT: 'text'" and, after the closing quote, the voice it was
# spoken with (absent for some kinds of output).
SPEECH_LINE = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)?(?:\s*(?:ACSS|\{|\[).*)?\s*$", re.S)


def orca_installed():
    """Whether Orca's modules are there for this interpreter."""
    return importlib.util.find_spec("orca") is not None


def heard_session(start_session, *options):
    """A run's session on its login view, and Orca started on it with the client's window
    focused: (session, orca). Exits 77 when Orca is missing."""
    if not orca_installed():
        print("SKIP: Orca is not installed")
        sys.exit(77)
    session = start_session(*options)
    session.settled("the login view")
    orca = OrcaSpeech(session.work, session.processes)
    orca.start()
    orca.focus_window(session.client.pid)
    return session, orca


# The names Orca gives the characters of typed secrets when it echoes a key; a letter or a digit
# is echoed as itself.
ECHOED_NAMES = {"dash": "-", "minus": "-", "at": "@", "dot": ".", "period": ".", "underline": "_",
                "space": " ", "plus": "+", "comma": ",", "exclaim": "!"}
# Keys echoed among the typing that are no character: they do not end a run of echoes.
MODIFIER_ECHOES = {"left shift", "right shift", "shift", "caps lock"}


def typed_runs(utterances):
    """The characters that runs of key echoes spell out (an echo is a key's name and a blank):
    a typed text read back key by key is one string, modifiers skipped."""
    runs, run = [], ""
    for line in utterances:
        if line.endswith(" ") and line.strip():
            name = line.strip()
            if name.lower() in MODIFIER_ECHOES:
                continue
            character = ECHOED_NAMES.get(name.lower(), name if len(name) == 1 else None)
            if character is not None:
                run += character
                continue
        if run:
            runs.append(run)
        run = ""
    if run:
        runs.append(run)
    return runs


def secret_pieces_spoken(utterances, secrets, known=(), typed=()):
    """The pieces of three characters of any secret that the utterances hold, spoken in one or
    spelt out key by key (case aside). A run of key echoes is only ever something typed, so a
    piece counts there unless it was also typed into a plain field (typed); in what Orca says
    of the interface, unless the interface or the panel's data show it too (known)."""
    typed_text = "\n".join(typed).lower()
    known_text = "\n".join(known).lower() + "\n" + typed_text
    runs = [run.lower() for run in typed_runs(utterances)]
    lines = [line.lower() for line in utterances]
    found = set()
    for secret in secrets:
        for at in range(len(secret) - 2):
            piece = secret[at:at + 3].lower()
            if piece not in typed_text and any(piece in run for run in runs):
                found.add(piece)
            if piece not in known_text and any(piece in line for line in lines):
                found.add(piece)
    return sorted(found)


def session_words(session, texts):
    """What a run's client may show and Orca read out: the interface's words and the panel's
    data of the session."""
    with open(session.scenario, encoding="utf-8") as f:
        return list(texts.values()) + [f.read()]


def parse_speech(text):
    """The utterances of a debug log's text, in order. An utterance with line breaks goes on over
    the log's next lines, indented, up to its closing quote."""
    spoken = []
    lines = text.splitlines()
    at_line = 0
    while at_line < len(lines):
        line = lines[at_line]
        at_line += 1
        at = line.find("SPEECH OUTPUT: '")
        if at < 0:
            continue
        utterance = line[at:]
        match = SPEECH_LINE.match(utterance)
        # A few lines at most: a line that never closes is no utterance.
        for follow in range(at_line, min(at_line + 20, len(lines))):
            if match:
                break
            utterance += "\n" + lines[follow].strip()
            match = SPEECH_LINE.match(utterance)
            if match:
                at_line = follow + 1
        if match:
            spoken.append(match.group(1))
    return spoken


class OrcaSpeech:
    """One Orca of a run. processes: the run's atspi_session.Processes (its log is dumped with
    theirs when the run fails)."""

    def __init__(self, work, processes, python=sys.executable):
        self.work = work
        self.processes = processes
        self.python = python
        self.prefs = os.path.join(work, "orca-prefs")
        self.debug_log = os.path.join(work, "orca-debug.log")
        self.process = None
        self.secrets, self.known, self.typed = [], [], []

    def start(self, timeout=30.0):
        os.makedirs(self.prefs, exist_ok=True)
        env = dict(os.environ)
        env.update({
            # Orca's GSettings (the toolkit-accessibility switch it turns on) stay in this process.
            "GSETTINGS_BACKEND": "memory",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            # Orca's own windows stay off the bus it reads.
            "NO_AT_BRIDGE": "1",
        })
        env.pop("LANGUAGE", None)
        self.process = self.processes.start(
            "orca", [self.python, LAUNCHER, "--user-prefs", self.prefs, "--debug-file", self.debug_log], env=env)
        deadline = time.monotonic() + timeout
        while READY_LINE not in self._log():
            if self.process.poll() is not None:
                raise Failure("Orca exited with %s before it was ready; its log ends:\n%s"
                              % (self.process.returncode, self._log()[-3000:]))
            if time.monotonic() > deadline:
                raise Failure("Orca was not ready within %.0f s" % timeout)
            time.sleep(0.05)

    def secret(self, text):
        """text is typed into a masked field during the run: stop() fails if Orca speaks any
        piece of it."""
        self.secrets.append(text)

    def known_text(self, *texts):
        """Texts a piece of a secret may be heard in without a leak: the interface's words and
        the panel's data (session_words)."""
        self.known.extend(texts)

    def typed_text(self, *texts):
        """Texts typed into plain fields, which Orca echoes key by key."""
        self.typed.extend(texts)

    def stop(self):
        """Stops Orca; Failure if anything it said in the whole run held a piece of a secret."""
        if self.process is not None:
            self.processes.stop(self.process)
            self.process = None
        if self.secrets:
            pieces = secret_pieces_spoken(self.spoken(), self.secrets, self.known, self.typed)
            if pieces:
                # The pieces themselves stay out of the report.
                raise Failure("Orca spoke %d piece(s) of three characters of a typed secret" % len(pieces))

    def focus_window(self, pid, title=WINDOW_TITLE, timeout=10.0):
        """Gives the X focus to the visible window titled title of process pid, as a window
        manager does when the user switches to it (a test display has none), and waits until
        Orca has presented it (the window, its focused control or both) and fallen quiet. The
        title tells the main window from the process's others (with a tray, the icon's window
        comes first)."""
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                                  "--name", "^%s$" % re.sub(r"([][.^$*+?(){}|\\])", r"\\\1", title)],
                                 capture_output=True, text=True).stdout.split()
        if not windows:
            raise Failure("process %d shows no window titled %r to focus" % (pid, title))
        mark = self.mark()
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], check=True)
        self.wait_spoken("the window", r".", mark, timeout)
        self.wait_quiet()

    def _log(self):
        try:
            with open(self.debug_log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def log_text(self):
        """The whole debug log so far (for a failure's report)."""
        return self._log()

    def spoken(self):
        """Every utterance so far."""
        return parse_speech(self._log())

    def mark(self):
        """A place in the speech; spoken_since(mark) is what was said after it."""
        return len(self.spoken())

    def spoken_since(self, mark):
        return self.spoken()[mark:]

    def wait_spoken(self, what, pattern, mark=0, timeout=10.0):
        """Waits until an utterance after mark matches pattern (a regular expression, searched);
        returns it."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while True:
            for line in self.spoken_since(mark):
                if regex.search(line):
                    return line
            if self.process is not None and self.process.poll() is not None:
                raise Failure("Orca exited with %s while waiting for %s" % (self.process.returncode, what))
            if time.monotonic() > deadline:
                raise Failure("Orca did not say %s (/%s/) in %.0f s; it said since the mark: %r"
                              % (what, pattern, timeout, self.spoken_since(mark)))
            time.sleep(0.05)

    def wait_quiet(self, quiet=0.6, timeout=10.0):
        """Waits until Orca has said nothing new for quiet seconds."""
        deadline = time.monotonic() + timeout
        count, since = self.mark(), time.monotonic()
        while time.monotonic() - since < quiet:
            if time.monotonic() > deadline:
                return
            time.sleep(0.05)
            now = self.mark()
            if now != count:
                count, since = now, time.monotonic()

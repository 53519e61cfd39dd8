#!/usr/bin/env python3
"""Starts Orca for one test run: on the buses of the caller's environment, with the preferences
in a folder of the run, a silent speech output and the debug log (every SPEECH OUTPUT line among
it) written line by line to a file.

/usr/bin/orca refuses to start beside another Orca of the same user (and --replace ends them), but
test runs start one Orca each, in parallel and on buses of their own; this does what its main()
does without those checks and without renaming the process.

    orca_launcher.py --user-prefs <folder> --debug-file <file>
"""

import argparse
import sys
import types

sys.prefix = "/usr"

from orca import debug, settings, speechserver  # noqa: E402


class SilentSpeech(speechserver.SpeechServer):
    """A speech output that says nothing: Orca's speech module logs every utterance before it
    hands it to the output, so the log is all there is."""

    _instance = None

    @staticmethod
    def getFactoryName():
        return "silent"

    @staticmethod
    def getSpeechServers():
        return [SilentSpeech.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SilentSpeech._instance is None:
            SilentSpeech._instance = SilentSpeech()
        return SilentSpeech._instance

    @staticmethod
    def shutdownActiveServers():
        SilentSpeech._instance = None

    def getInfo(self):
        return ["silent", "silent"]

    def getVoiceFamilies(self):
        return []


SILENT_FACTORY = "qumo_silent_speech"

# Settings of every run, over whatever the preferences folder holds: no braille display, sound or
# mouse review to look for, and speech through the silent output only.
RUN_SETTINGS = {
    "speechServerFactory": SILENT_FACTORY,
    "speechFactoryModules": [SILENT_FACTORY],
    "speechServerInfo": None,
    "enableSpeech": True,
    "enableBraille": False,
    "enableBrailleMonitor": False,
    "enableSound": False,
    "enableMouseReview": False,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user-prefs", required=True)
    parser.add_argument("--debug-file", required=True)
    args = parser.parse_args()

    factory = types.ModuleType(SILENT_FACTORY)
    factory.SpeechServer = SilentSpeech
    sys.modules[SILENT_FACTORY] = factory

    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    # Line-buffered, so a test reads each line as soon as it is written.
    debug.debugFile = open(args.debug_file, "w", encoding="utf-8", buffering=1)

    from orca import orca
    manager = orca.getSettingsManager()
    if not manager:
        print("orca_launcher: Orca's settings manager is not available", file=sys.stderr)
        return 1
    manager.activate(args.user_prefs, dict(RUN_SETTINGS))
    sys.path.insert(0, manager.getPrefsDir())
    for key, value in RUN_SETTINGS.items():
        setattr(settings, key, value)
    return orca.main()


if __name__ == "__main__":
    sys.exit(main())

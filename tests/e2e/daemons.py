"""The helper processes the tests start (an input method's daemon, a compositor)."""

import subprocess


def end(process):
    """Asks the process to end, and kills it when it has not within ten seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

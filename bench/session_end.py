"""How a measured run ends, for every part of the benchmark: its session is removed, and the run
counts only when the program ended as expected and left no web engine helper behind."""

from harness import wait_no_webkit_left


def finish(session, status, expected):
    left = wait_no_webkit_left()
    session.remove()
    if status != expected or left:
        raise RuntimeError(f"run ended badly: status {status}, web helpers left {left}")

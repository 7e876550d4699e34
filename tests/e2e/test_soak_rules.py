"""The soak's goals (bench/soak.py) judged on recorded samples, without starting the program.

The fixtures in soak_samples/ are samples.csv files of real soak runs of this program, cut to the
columns that the goals read (soak_samples/README.md says which runs and how they were cut). A
steady run meets every goal however its last minutes fall and when other programs move its PSS;
the same samples with a leak added fail the goal that the leak is about.
"""

import math
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))

import soak  # noqa: E402

# Each fixture's form: its minutes and the web process's growth it is judged by (soak.short's
# allowance for the short form, the goal itself for the two-hour one).
SHORT, LONG = (20, 1000), (120, soak.WEB_GROWTH_MIB_AN_HOUR)
FIXTURES = {"short": SHORT, "short-load": SHORT, "long": LONG}
COUNTS = [f"{kind}_{what}" for kind in soak.ROLES for what in ("fds", "threads")]


def recorded(name):
    return soak.read_samples(os.path.join(HERE, "soak_samples", f"{name}.csv"))


def verdicts(rows, minutes, allowed):
    return {verdict.goal: verdict for verdict in soak.judge_samples(rows, minutes, allowed)}


def with_added(rows, keys, amount_at):
    """The rows with amount_at(minute) added to each of keys."""
    return [dict(row, **{key: row[key] + amount_at(row["minute"]) for key in keys})
            for row in rows]


def ended_at(rows, minute):
    return [row for row in rows if row["minute"] <= minute]


class SteadyRunsTest(unittest.TestCase):
    def assert_every_goal_met(self, rows, minutes, allowed):
        for verdict in verdicts(rows, minutes, allowed).values():
            self.assertTrue(verdict.met, "\n".join(verdict.lines))

    def test_recorded_runs_meet_every_goal_whatever_minute_they_end(self):
        # The network process's descriptors go up and down with connections held for a minute:
        # the minute a run ends in must not decide. Each run is judged as if it had ended at each
        # of its samples of the last two minutes.
        for name, (minutes, allowed) in FIXTURES.items():
            rows = recorded(name)
            for end in sorted({row["minute"] for row in rows if row["minute"] >= minutes - 2}):
                with self.subTest(name, end=end):
                    self.assert_every_goal_met(ended_at(rows, end), end, allowed)

    def test_the_two_hour_runs_first_twenty_minutes_as_a_short_run(self):
        minutes, allowed = SHORT
        self.assert_every_goal_met(ended_at(recorded("long"), minutes), minutes, allowed)

    def test_recorded_counts_shifted_against_the_runs_minutes(self):
        # The same ups and downs falling otherwise against the spans: each count's samples from
        # minute 5 on rotated by each whole minute of five.
        for name, (minutes, allowed) in FIXTURES.items():
            rows = recorded(name)
            settled = [index for index, row in enumerate(rows) if row["minute"] >= 5]
            per_minute = round(len(settled) / (rows[-1]["minute"] - 5))
            for shift in range(1, 5):
                with self.subTest(name, shift=shift):
                    shifted = [dict(row) for row in rows]
                    order = settled[shift * per_minute:] + settled[:shift * per_minute]
                    for index, source in zip(settled, order):
                        shifted[index].update({key: rows[source][key] for key in COUNTS})
                    self.assert_every_goal_met(shifted, minutes, allowed)

    def test_other_programs_ending_move_pss_alone(self):
        # Other programs ending on the machine left the UI process's PSS 10 MiB higher and the web
        # process's 43 MiB higher at once, six minutes before a run's end; the processes' own
        # memory did not move.
        for name, (minutes, allowed) in FIXTURES.items():
            with self.subTest(name):
                rows = recorded(name)
                for key, step in (("ui_pss_mib", 10), ("web_max_pss_mib", 43)):
                    rows = with_added(rows, [key],
                                      lambda minute, step=step: step * (minute >= minutes - 6))
                self.assert_every_goal_met(rows, minutes, allowed)


class LeaksTest(unittest.TestCase):
    def assert_not_met(self, rows, minutes, allowed, goal):
        verdict = verdicts(rows, minutes, allowed)[goal]
        self.assertFalse(verdict.met, "\n".join(verdict.lines))
        return verdict

    def test_a_descriptor_or_thread_more_every_five_minutes(self):
        # In each count alone, with the leak's steps falling at each minute of the five.
        for name, (minutes, allowed) in FIXTURES.items():
            rows = recorded(name)
            for key in COUNTS:
                for phase in range(5):
                    with self.subTest(name, key=key, phase=phase):
                        leaking = with_added(rows, [key],
                                             lambda minute: math.floor((minute + phase) / 5))
                        verdict = self.assert_not_met(leaking, minutes, allowed,
                                                      "descriptors and threads")
                        self.assertIn(f"NOT MET ({key})", verdict.lines[-1])

    def test_the_ui_processs_own_memory_growing_3_mib_an_hour(self):
        for name, (minutes, allowed) in FIXTURES.items():
            with self.subTest(name):
                leaking = with_added(recorded(name), ["ui_anon_mib", "ui_pss_mib"],
                                     lambda minute: 3 * minute / 60)
                self.assert_not_met(leaking, minutes, allowed, "UI process memory")

    def test_the_pages_process_growing_30_mib_an_hour(self):
        minutes, allowed = LONG
        leaking = with_added(recorded("long"), ["web_max_anon_mib", "web_max_pss_mib"],
                             lambda minute: 30 * minute / 60)
        self.assert_not_met(leaking, minutes, allowed, "web process growth")

    def test_a_web_process_reaching_the_ceiling(self):
        # Growing from minute 10 on at the pace that brings it to the ceiling at the run's end.
        for name, (minutes, allowed) in FIXTURES.items():
            with self.subTest(name):
                rows = recorded(name)
                short_of = soak.CEILING_MIB - rows[-1]["web_max_pss_mib"]
                leaking = with_added(rows, ["web_max_anon_mib", "web_max_pss_mib"],
                                     lambda minute: short_of * max(0, minute - 10) / (minutes - 10))
                self.assert_not_met(leaking, minutes, allowed, "memory ceiling")

    def test_the_page_or_network_process_replaced(self):
        for name, (minutes, allowed) in FIXTURES.items():
            for key, _ in soak.REPLACEABLE:
                with self.subTest(name, key=key):
                    replaced = [dict(row, **{key: row[key] + 1}) if row["minute"] > minutes / 2
                                else row for row in recorded(name)]
                    self.assert_not_met(replaced, minutes, allowed, "processes kept")

    def test_a_crashed_network_process_is_a_crash_not_a_leak(self):
        # soak.short's network process crashed (in libsoup) at minute 8; the one the engine
        # started in its place holds 38-40 descriptors where the first held 31-33.
        minutes, allowed = SHORT
        judged = verdicts(recorded("short-network-crash"), minutes, allowed)
        self.assertFalse(judged["processes kept"].met, judged["processes kept"].lines)
        self.assertIn("the network process ended and was replaced 1 times (at minute 8.2",
                      "\n".join(judged["processes kept"].lines))
        self.assertTrue(judged["descriptors and threads"].met,
                        "\n".join(judged["descriptors and threads"].lines))


if __name__ == "__main__":
    unittest.main()

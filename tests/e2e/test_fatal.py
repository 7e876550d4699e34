"""The fatal path: a run directory where the engine library can be neither written nor found."""

import os
import shutil
import unittest

from harness import FATAL_TITLE, NOTICE_TITLE, ProgramTestCase


class FatalTest(ProgramTestCase):
    def test_missing_engine_shows_runtime_error_and_ends_with_255(self):
        run_dir = os.path.join(self.session.root, "read-only")
        os.makedirs(run_dir)
        program = self.start(command=self._from_read_only_directory(run_dir))
        box = program.wait_window(FATAL_TITLE)
        self.assertIsNone(program.window(NOTICE_TITLE))
        # The box's one button lies at its bottom.
        self.display.click(box.left + box.width // 2, box.top + box.height - 12)
        self.assertEnds(program, 255)
        self.assertIn("hrttp.dll", program.output())

    def _from_read_only_directory(self, run_dir):
        """A command that starts a copy of the program from a directory no write can change.

        Root writes through file modes, so root mounts a read-only file system there in a mount
        namespace of the program's own; any other user gets a directory without write bits.
        """
        program = os.path.join(run_dir, "tembrix")
        if os.geteuid() != 0:
            shutil.copy2(self.session.program, program)
            os.chmod(run_dir, 0o555)
            self.addCleanup(os.chmod, run_dir, 0o755)
            return [program]
        script = ('mount -t tmpfs -o size=64m tmpfs "$1" && cp "$2" "$1/" && '
                  'mount -o remount,ro "$1" && '
                  '{ ! touch "$1/.probe" 2>/dev/null || { echo "still writable" >&2; exit 99; }; } && '
                  'exec "$1/tembrix"')
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                run_dir, self.session.program]


if __name__ == "__main__":
    unittest.main()

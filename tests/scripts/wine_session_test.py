"""Wine under the Windows build's scripts: a program's output ends when the program does, with a
session of scripts/wine-session.sh or without, on a fresh prefix or one an earlier command made
or left a server on, and nothing of Wine runs on once its last user has gone.

Wine's first program on a server starts Wine's services, which inherit its standard error; had
they inherited a test's, ctest would wait for that test until the server stopped. Each case runs
Windows programs (Wine's own cmd.exe) on a scratch prefix with their output to a pipe, as ctest
runs a test, and needs the pipe's end soon after the program's. Runs exit 77 (skipped) without
Wine."""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
WINE_RUN = os.path.join(SCRIPTS, "wine-run.sh")
SESSION = os.path.join(SCRIPTS, "wine-session.sh")
WINE = "/usr/lib/wine/wine64" if os.access("/usr/lib/wine/wine64", os.X_OK) else shutil.which("wine64") or "wine"
WINESERVER = "/usr/lib/wine/wineserver" if os.access("/usr/lib/wine/wineserver", os.X_OK) else "wineserver"
# How long one step may take on a busy machine before the case gives up on it: a bound on the
# run, never a measure of speed.
PATIENCE = 60


def read_until(stream, seconds, wanted=None):
    """What the pipe gives until `wanted` shows in it (or its end, without one), and whether
    that came within the time."""
    data = b""
    deadline = time.monotonic() + seconds
    while wanted is None or wanted not in data:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return data, False
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            return data, wanted is None
        data += chunk
    return data, True


def wine_processes(prefix):
    """The processes running with the prefix in their environment (Wine's and the scripts')."""
    entry = b"WINEPREFIX=" + os.fsencode(prefix)
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if entry not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/stat", "rb") as stat:
                if stat.read().rsplit(b") ", 1)[1][:1] in b"ZX":
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace")
            found.append(f"{pid} {command}")
        except (OSError, IndexError):
            pass  # ended meanwhile
    return found


def wait_for_no_wine(prefix):
    """The processes still running on the prefix after waiting a while for all to end."""
    deadline = time.monotonic() + PATIENCE
    while (left := wine_processes(prefix)) and time.monotonic() < deadline:
        time.sleep(0.2)
    return left


def stop_wine(prefix):
    """Stops the prefix's wineserver, if one runs, with its programs."""
    subprocess.run([WINESERVER, "-k"], env={**os.environ, "WINEPREFIX": prefix}, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)


def run_program(prefix, command, stdin=subprocess.DEVNULL):
    """Starts a command line of cmd.exe through wine-run.sh, its output (both streams) to a pipe."""
    return subprocess.Popen([WINE_RUN, prefix, "cmd.exe", "/c", command], stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


class Session:
    """A shell holding a session open on the prefix until end(), or until this test's process
    ends (its input then ends too), or until it is killed."""

    def __init__(self, test, prefix):
        self.test = test
        self.shell = subprocess.Popen(
            ["bash", "-c", 'source "$0" "$1" && echo open && { read -r _; wine_session_end; } && echo closed',
             SESSION, prefix], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True)
        output, opened = read_until(self.shell.stdout, PATIENCE, b"open\n")
        if not opened:
            os.killpg(self.shell.pid, signal.SIGKILL)  # with whatever it still waits for
        test.assertTrue(opened, output + f"\nWine on the prefix: {wine_processes(prefix)}".encode())

    def end(self):
        self.shell.stdin.write(b"\n")
        self.shell.stdin.close()
        output, closed = read_until(self.shell.stdout, PATIENCE, b"closed\n")
        self.test.assertTrue(closed, output)
        self.shell.wait(PATIENCE)
        self.shell.stdout.close()

    def kill(self):
        self.shell.kill()
        self.shell.wait(PATIENCE)
        self.shell.stdin.close()
        self.shell.stdout.close()


class WineSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="wine-session-test-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        # The prefix is made by programs started at once, as parallel ctest jobs start.
        programs = [run_program(cls.prefix, f"echo made {i}") for i in range(4)]
        cls.first_use = []
        for i, program in enumerate(programs):
            output, ended = read_until(program.stdout, 4 * PATIENCE)
            program.stdout.close()
            cls.first_use.append((i, program.wait(PATIENCE) if ended else None, output, ended))

    @classmethod
    def tearDownClass(cls):
        stop_wine(cls.prefix)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.assertEqual(wait_for_no_wine(self.prefix), [], "Wine still runs on the scratch prefix")

    def tearDown(self):
        stop_wine(self.prefix)  # a failed case may leave its server; the next one starts from none

    def assert_output_ends_with_the_program(self, program, expected):
        self.assertEqual(program.wait(PATIENCE), 0)
        output, ended = read_until(program.stdout, PATIENCE)
        program.stdout.close()
        self.assertTrue(ended, f"a process other than the program holds its output: {wine_processes(self.prefix)}")
        self.assertIn(expected, output)

    def test_programs_started_at_once_make_a_fresh_prefix_together(self):
        for i, status, output, ended in self.first_use:
            with self.subTest(program=i):
                self.assertTrue(ended, output)
                self.assertEqual(status, 0, output)
                self.assertIn(f"made {i}".encode(), output)

    def test_a_session_on_a_prepared_prefix_keeps_no_programs_output(self):
        session = Session(self, self.prefix)
        self.assert_output_ends_with_the_program(run_program(self.prefix, "echo hello"), b"hello")
        # A second program finds the server as the first left it.
        self.assert_output_ends_with_the_program(run_program(self.prefix, "echo again"), b"again")
        session.end()
        self.assertEqual(wait_for_no_wine(self.prefix), [])

    def test_a_program_that_opens_the_desktop_while_another_is_on_it_keeps_no_output(self):
        # Wine closes a desktop a second after its last program has left; the program that opens
        # it again starts its explorer.exe, which then runs while any program is on the desktop.
        session = Session(self, self.prefix)
        time.sleep(3)  # long enough for a desktop that no program holds to close
        other = run_program(self.prefix, "echo up & set /p _=", stdin=subprocess.PIPE)
        self.assertTrue(read_until(other.stdout, PATIENCE, b"up")[1])
        opener = run_program(self.prefix, "rundll32.exe user32.dll,GetDesktopWindow & echo opened")
        self.assert_output_ends_with_the_program(opener, b"opened")
        other.stdin.close()
        self.assert_output_ends_with_the_program(other, b"")
        session.end()
        self.assertEqual(wait_for_no_wine(self.prefix), [])

    def test_a_program_run_alone_while_another_runs_keeps_no_output(self):
        # The first program on the prefix ends while a later one still runs (no session: the
        # server lives on for the second).
        first = run_program(self.prefix, "echo up & set /p _= & echo done", stdin=subprocess.PIPE)
        self.assertTrue(read_until(first.stdout, PATIENCE, b"up")[1])
        second = run_program(self.prefix, "echo up & set /p _=", stdin=subprocess.PIPE)
        self.assertTrue(read_until(second.stdout, PATIENCE, b"up")[1])
        first.stdin.close()
        self.assert_output_ends_with_the_program(first, b"done")
        second.stdin.close()
        self.assert_output_ends_with_the_program(second, b"")
        # The last user gone, the server stops by itself.
        self.assertEqual(wait_for_no_wine(self.prefix), [])

    def test_a_session_over_a_server_an_earlier_command_left_keeps_no_output(self):
        environment = {**os.environ, "WINEPREFIX": self.prefix, "WINEDEBUG": "-all"}

        def a_session_killed_before_its_end():
            Session(self, self.prefix).kill()

        def wine_run_without_the_scripts():
            # The server, which keeps its standard error, and the services away from this output.
            for command in ([WINESERVER, "-p"], [WINE, "cmd.exe", "/c", "echo"]):
                subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=PATIENCE, check=False)

        def a_boot_under_the_prefix_lock_of_earlier_scripts():
            # They booted a prepared prefix holding <prefix>.lock, which Wine's services inherited.
            subprocess.run(["bash", "-c", '"$0" -p && (flock 9 && "$1" wineboot --init) 9>"$WINEPREFIX.lock"',
                            WINESERVER, WINE], env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=PATIENCE, check=False)

        for leave_a_server in (a_session_killed_before_its_end, wine_run_without_the_scripts,
                               a_boot_under_the_prefix_lock_of_earlier_scripts):
            with self.subTest(earlier=leave_a_server.__name__):
                leave_a_server()
                self.assertNotEqual(wine_processes(self.prefix), [], "no server was left")
                session = Session(self, self.prefix)
                self.assert_output_ends_with_the_program(run_program(self.prefix, "echo hello"), b"hello")
                session.end()
                self.assertEqual(wait_for_no_wine(self.prefix), [])


if __name__ == "__main__":
    if not shutil.which(WINE):
        print("no Wine: skipped")
        sys.exit(77)
    unittest.main()

"""The runner under hostile conditions: output that cannot be written, a log file it may not
create, huge output, ten thousand tests, odd things thrown, no threads to be had, absurd thread
counts and stack sizes. Each case must end with its documented message and exit status: never a
crash, a hang or lost output."""
import hashlib
import os
import re
import shlex
import subprocess
import tempfile
import unittest

CLI_PARSE = os.environ.get("CLI_PARSE", "")
HOSTILE = os.environ.get("HOSTILE_FIXTURE", "")
LAUNCHER = shlex.split(os.environ.get("LAUNCHER", ""))
POSIX_ONLY = "POSIX-only: needs /dev/full, POSIX pipes, users or resource limits" if LAUNCHER else None

IO_ERROR = re.compile(rb"error: io error when listing tests: [^\n]+\n")
LOG_WARNING = b"warning: `--logfile` is deprecated"
TIMEOUT = 300


def environment(extra=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TESTRUN_")}
    env["TERM"] = "dumb"
    env.update(extra or {})
    return env


def run(program, args, extra_env=None, **kwargs):
    kwargs.setdefault("stdout", subprocess.PIPE)
    return subprocess.run(LAUNCHER + [program] + args, env=environment(extra_env), stderr=subprocess.PIPE,
                          timeout=TIMEOUT, **kwargs)


def results(stdout):
    """{name: result} of the "test NAME ... RESULT" lines; a name reported twice fails."""
    found = {}
    for name, outcome in re.findall(rb"^test (\S+) \.\.\. (\S+)$", stdout, re.M):
        assert name not in found, f"{name} reported twice"
        found[name.decode()] = outcome.decode()
    return found


def nobody():
    """(uid, gid) of an unprivileged account for a root caller, None when already unprivileged;
    raises SkipTest when root has no such account."""
    if os.geteuid() != 0:
        return None
    import pwd
    try:
        entry = pwd.getpwnam("nobody")
    except KeyError:
        raise unittest.SkipTest("running as root and there is no user nobody to drop to")
    return entry.pw_uid, entry.pw_gid


def drop_privileges(account):
    if account:
        os.setgroups([])
        os.setgid(account[1])
        os.setuid(account[0])


def big_line(test, i):
    name = f"big_{test} {i:08d} "
    return (name + "x" * (63 - len(name)) + "\n").encode()


@unittest.skipIf(POSIX_ONLY, POSIX_ONLY)
class UnwritableOutput(unittest.TestCase):
    """Standard output that fails: the I/O error line and 101, in a listing and in a run."""

    MODES = (["--list"], ["caught_"], ["--list", "--format", "terse"], ["caught_", "-q"])

    def check_io_error(self, result):
        self.assertEqual(result.returncode, 101, result.stderr)  # a signal would be negative
        self.assertRegex(result.stderr, b"\\A" + IO_ERROR.pattern + b"\\Z")

    def test_full_device(self):
        for mode in self.MODES:
            with self.subTest(mode=mode), open("/dev/full", "wb") as full:
                result = run(HOSTILE, mode, stdout=full)
                self.check_io_error(result)
                self.assertIn(b"No space left on device", result.stderr)

    def test_closed_stdout(self):
        for mode in self.MODES:
            with self.subTest(mode=mode):
                self.check_io_error(run(HOSTILE, mode, stdout=subprocess.DEVNULL,
                                        preexec_fn=lambda: os.close(1)))

    def test_pipe_without_reader(self):
        for mode in self.MODES:
            with self.subTest(mode=mode):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    result = run(HOSTILE, mode, stdout=write_end)
                finally:
                    os.close(write_end)
                self.check_io_error(result)
                self.assertIn(b"Broken pipe", result.stderr)

    def test_reader_leaves_after_one_byte(self):
        # Ten thousand names overflow the pipe long before the reader is gone.
        head = subprocess.Popen(["head", "-c1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            result = run(HOSTILE, ["--list"], stdout=head.stdin)
        finally:
            head.stdin.close()
            first = head.stdout.read()
            head.stdout.close()
            head.wait(timeout=TIMEOUT)
        self.assertEqual(len(first), 1)
        self.check_io_error(result)


@unittest.skipIf(POSIX_ONLY, POSIX_ONLY)
class LogFileRefused(unittest.TestCase):
    def test_directory_without_write_permission(self):
        account = nobody()
        with tempfile.TemporaryDirectory() as tmp:
            os.chmod(tmp, 0o555)
            log = os.path.join(tmp, "run.log")
            for mode in (["--list"], ["caught_"]):
                with self.subTest(mode=mode):
                    result = run(HOSTILE, mode + ["--logfile", log], preexec_fn=lambda: drop_privileges(account))
                    self.assertEqual(result.returncode, 101, result.stderr)
                    self.assertRegex(result.stderr, b"\\A" + re.escape(LOG_WARNING) + b"\n?" + IO_ERROR.pattern + b"\\Z")
                    self.assertIn(b"Permission denied", result.stderr)
                    self.assertEqual(result.stdout, b"")
                    self.assertFalse(os.path.exists(log))


class LargeRuns(unittest.TestCase):
    def test_every_megabyte_of_output_in_the_report(self):
        result = run(HOSTILE, ["big_", "--test-threads", "4"])
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertEqual(results(result.stdout), {f"big_{k}": "FAILED" for k in range(4)})
        for k in range(4):
            with self.subTest(test=f"big_{k}"):
                expected = b"".join(big_line(k, i) for i in range(16384))
                header = f"---- big_{k} stdout ----\n".encode()
                self.assertEqual(result.stdout.count(header), 1)
                start = result.stdout.index(header) + len(header)
                block = result.stdout[start:start + len(expected)]
                self.assertEqual(hashlib.sha256(block).hexdigest(), hashlib.sha256(expected).hexdigest())
                # The failure report follows the test's own output directly.
                self.assertTrue(result.stdout[start + len(expected):].startswith(f"\nthread 'big_{k}'".encode()))
        self.assertIn(b"test result: FAILED. 0 passed; 4 failed;", result.stdout)

    def test_ten_thousand_tests(self):
        names = {f"many_{i:05d}" for i in range(10000)}
        for threads in ("1", "8"):
            with self.subTest(threads=threads):
                result = run(HOSTILE, ["many_", "--test-threads", threads])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(results(result.stdout), dict.fromkeys(names, "ok"))
                self.assertIn(b"test result: ok. 10000 passed; 0 failed; 0 ignored; 0 measured; 8 filtered out;",
                              result.stdout)
        listing = run(HOSTILE, ["--list", "many_"])
        self.assertEqual(listing.returncode, 0)
        self.assertEqual(set(re.findall(rb"^(many_\d+): test$", listing.stdout, re.M)), {n.encode() for n in names})


# What each odd test ends with: its result and, for a failure, the message of its report.
ODD_TESTS = {
    "caught_failure_returns": ("ok", None),
    "throw_bad_alloc": ("FAILED", rb".*bad_alloc.*"),
    "throw_int": ("FAILED", rb"the test threw a value that is not text"),
    "throw_string": ("FAILED", rb"a thrown string"),
}


class OddThrows(unittest.TestCase):
    def check_odd_tests(self, result, thread_of):
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertEqual(results(result.stdout), {name: outcome for name, (outcome, _) in ODD_TESTS.items()})
        for name, (_, message) in ODD_TESTS.items():
            if message is None:
                continue
            with self.subTest(test=name):
                pattern = (rb"---- " + name.encode() + rb" stdout ----\n\nthread '" + thread_of(name).encode() +
                           rb"' \(\d+\) failed at tests/fixture_hostile.cpp:1:1:\n" + message + rb"\n")
                self.assertRegex(result.stdout, pattern)
        self.assertIn(b"test result: FAILED. 1 passed; 3 failed;", result.stdout)

    def test_each_ends_as_a_result(self):
        for threads in ("1", "4"):
            with self.subTest(threads=threads):
                self.check_odd_tests(run(HOSTILE, ["throw_", "caught_", "--test-threads", threads]), lambda n: n)

    @unittest.skipIf(POSIX_ONLY, POSIX_ONLY)
    def test_no_thread_to_be_had(self):
        # RLIMIT_NPROC counts every thread of the user, so a limit of 1 refuses every new one
        # (root is exempt from it, hence the drop to an unprivileged account).
        import resource
        account = nobody()

        def refuse_threads():
            drop_privileges(account)
            resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))

        for threads in ("1", "4"):
            with self.subTest(threads=threads):
                result = run(HOSTILE, ["throw_", "caught_", "--test-threads", threads], preexec_fn=refuse_threads)
                # Every test ran on the runner's own thread, and every result was reported.
                self.check_odd_tests(result, lambda n: "main")


class ThreadsAndStacks(unittest.TestCase):
    def test_cli_parse_passes_whatever_the_threads_and_stack(self):
        cases = [
            (["--test-threads", "1000"], {}),
            ([], {"TESTRUN_MIN_STACK": str(16 * 1024)}),
            ([], {"TESTRUN_MIN_STACK": str(1 << 30)}),
            (["--test-threads", "1000"], {"TESTRUN_MIN_STACK": str(16 * 1024)}),
            (["--test-threads", "1000"], {"TESTRUN_MIN_STACK": str(1 << 30)}),
        ]
        for args, env in cases:
            with self.subTest(args=args, env=env):
                result = run(CLI_PARSE, args, env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(len(results(result.stdout)), 43)
                self.assertRegex(result.stdout, rb"\ntest result: ok\. 43 passed; 0 failed; 0 ignored; 0 measured; "
                                                rb"0 filtered out; finished in \d+\.\d\ds\n\n\Z")
                self.assertEqual(result.stderr, b"")


if __name__ == "__main__":
    unittest.main()

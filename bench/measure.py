"""One run of a command, measured: exit code, CPU seconds and peak memory."""

import os
import signal
import subprocess
import tempfile
import threading

TIME = "/usr/bin/time"


def measured_run(command, stdout_path=os.devnull, limit=None):
    """Returns (exit code, CPU seconds of user + system, peak resident KiB).

    The CPU time comes from wait4 (microseconds, where GNU time prints
    hundredths). The peak comes from GNU time (/usr/bin/time) when it is
    installed: a process started straight from this interpreter counts the
    interpreter's own resident high-water mark as its first peak, which
    would pass for the peak of a small run. A run still going after limit
    seconds is killed with everything it started."""
    report = None
    if os.access(TIME, os.X_OK):
        fd, report = tempfile.mkstemp(prefix="vorn-bench-", suffix=".time")
        os.close(fd)
        command = [TIME, "-f", "%M", "-o", report] + list(command)
    with open(stdout_path, "wb") as out:
        proc = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                start_new_session=True)
        timer = None
        if limit is not None:
            timer = threading.Timer(limit, lambda: os.killpg(proc.pid, signal.SIGKILL))
            timer.start()
        _, status, usage = os.wait4(proc.pid, 0)
        if timer:
            timer.cancel()
    code = os.waitstatus_to_exitcode(status)
    cpu, peak = usage.ru_utime + usage.ru_stime, usage.ru_maxrss
    if report:
        with open(report) as f:
            fields = f.read().split()
        os.unlink(report)
        if fields:
            try:
                peak = int(fields[-1])
            except ValueError:
                pass
    return code, cpu, peak

"""Alternating pairs: how the benchmarks compare one program with its baseline on a machine whose
speed changes from one second to the next.

This machine's idle processors halt, and other work comes and goes: the same run varies by half its
time from one try to the next. Runs of the program and of its baseline therefore take turns (program,
baseline, program, ...), each pair gives one ratio, and what is reported is the median of those ratios
with their spread, never the best or the mean of either side.
"""

import os
import statistics
import subprocess
import time
from collections import namedtuple

# One run: wall seconds, the CPU seconds (user, system) of the process being measured, and its peak
# resident size in kB where known.
Run = namedtuple("Run", "seconds user system peak", defaults=(0,))

TICK = os.sysconf("SC_CLK_TCK")


def cpu_ns(pid):
    """CPU time a running process has used so far (user and system), in nanoseconds."""
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def process_cpu(pid):
    """What a running process has used so far: (CPU seconds to the nanosecond, user ticks, system
    ticks). The kernel counts the CPU time exactly but splits it into user and system time only by
    sampling at its clock tick, so the split of a short run is rough: cpu_between and cpu_per use the
    exact total and the ticks only for its split."""
    total = cpu_ns(pid) / 1e9
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return total, int(fields[11]), int(fields[12])


def cpu_between(before, after):
    """CPU seconds (user, system) between two process_cpu readings."""
    total = after[0] - before[0]
    user, system = after[1] - before[1], after[2] - before[2]
    share = user / (user + system) if user + system else 0.0
    return total * share, total * (1.0 - share)


def waited(process):
    """Waits for a child started with Popen: its exit status, CPU (user, system) and peak size (kB)."""
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_utime, usage.ru_stime, usage.ru_maxrss


def bench_cpu():
    """The processor pinned runs share: NEWSDAWN_BENCH_CPU, else the last one this process may use."""
    chosen = os.environ.get("NEWSDAWN_BENCH_CPU")
    return int(chosen) if chosen else max(os.sched_getaffinity(0))


def pinned(command, cpu):
    """The command run under taskset on one processor (taskset execs it: the pid stays the same)."""
    return command if cpu is None else ["taskset", "-c", str(cpu), *command]


def alternate(first, second, rounds):
    """Runs first() and second() in turns, rounds times each: two lists of what they returned."""
    a, b = [], []
    for _ in range(rounds):
        a.append(first())
        b.append(second())
    return a, b


def spread(values, digits=2):
    """"median M (quartiles Q1-Q3, all LOW-HIGH)" of a list of figures."""
    ordered = sorted(values)
    if len(ordered) >= 4:
        q1, _, q3 = statistics.quantiles(ordered, n=4)
    else:
        q1, q3 = ordered[0], ordered[-1]
    form = "%%.%df" % digits
    return ("median " + form + " (quartiles " + form + "-" + form + ", all " + form + "-" + form + ")") % (
        statistics.median(ordered), q1, q3, ordered[0], ordered[-1])


def ratios(numerators, denominators):
    return [n / d for n, d in zip(numerators, denominators)]


def cpu_per(runs, count, scale=1e6):
    """User and system CPU per unit of work (microseconds by default): the median of the runs' totals,
    split as all the runs together split it (each run's own split rests on a few clock ticks)."""
    total = statistics.median(r.user + r.system for r in runs) / count * scale
    user, system = sum(r.user for r in runs), sum(r.system for r in runs)
    share = user / (user + system) if user + system else 0.0
    return total * share, total * (1.0 - share)


def run_command(command, **kwargs):
    """One run of a command that ends by itself: its Run (the command's own CPU and peak size)."""
    start = time.monotonic()
    process = subprocess.Popen(command, **kwargs)
    status, user, system, peak = waited(process)
    elapsed = time.monotonic() - start
    if status != 0:
        raise RuntimeError("%s ended with status %d" % (command[0], status))
    return Run(elapsed, user, system, peak)

#!/usr/bin/env python3
"""Deals the cases of a GoogleTest program into a number of processes, anew
for each run: each process gets a gtest flag file <folder>/<n>.flags that
runs its cases in a shuffled order. Each run puts each case beside a
different part of the others, so that over the runs a case that leaves
process-wide state behind meets every case it could break.

  deal_cases.py FILTER PROCESSES FOLDER RESULTS PROGRAM...
  deal_cases.py --run FLAGS PROGRAM... [GTEST OPTIONS]

The cases are taken in a random order, each into the process with the least
time so far: a case's time is the one gtest's reports in the folder RESULTS
hold from an earlier run, else the middle one of those (else all count the
same). So no process takes much longer than the others, however the long
cases fall. PROGRAM... is the program with what runs it (qemu-i386 -L /).

With --run, one process runs its cases from the flag file FLAGS and prints
only what its failed cases printed, then the filter and the number its cases
were shuffled by, which run them again in the same order: a report that keeps
only the head of a long output shows the failures.
"""
import ctypes
import glob
import os
import random
import signal
import subprocess
import sys
import xml.etree.ElementTree as ET


def cases(program, gtest_filter):
    listing = subprocess.run(program + ["--gtest_list_tests", "--gtest_filter=" + gtest_filter],
                             check=True, capture_output=True, text=True).stdout
    suite, out = "", []
    for line in listing.splitlines():
        name = line.split("#")[0].strip()  # a parameterised one ends with "# GetParam() = ..."
        if not name:
            continue
        if line.startswith(" "):
            out.append(suite + name)
        else:
            suite = name
    return out


def earlier_times(results):
    times = {}
    for report in glob.glob(os.path.join(results, "*.xml")):
        try:
            root = ET.parse(report).getroot()
        except (ET.ParseError, OSError):
            continue  # a report cut short by a stopped run
        for case in root.iter("testcase"):
            times[case.get("classname") + "." + case.get("name")] = float(case.get("time", 0))
    return times


def main():
    gtest_filter, processes, folder, results = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    program = sys.argv[5:]
    names = cases(program, gtest_filter)
    if len(names) < processes:
        sys.exit("%d cases are too few for %d processes" % (len(names), processes))
    known = earlier_times(results)
    middle = sorted(known.values())[len(known) // 2] if known else 1.0
    random.SystemRandom().shuffle(names)
    dealt = [[] for _ in range(processes)]
    load = [0.0] * processes
    for name in names:
        n = load.index(min(load))
        dealt[n].append(name)
        load[n] += known.get(name, middle)
    os.makedirs(folder, exist_ok=True)
    for n in range(processes):
        with open(os.path.join(folder, "%d.flags" % n), "w") as flags:
            flags.write("--gtest_filter=%s\n--gtest_shuffle\n--gtest_random_seed=%d\n"
                        % (":".join(sorted(dealt[n])), random.SystemRandom().randint(1, 99999)))
    if known:
        print("%d cases dealt into %d processes by their times in the last run (%d known): %s s"
              % (len(names), processes, sum(name in known for name in names),
                 " ".join("%.0f" % t for t in load)))
    else:
        print("%d cases dealt into %d processes: %s cases"
              % (len(names), processes, " ".join(str(len(d)) for d in dealt)))


def stopped_with_parent():
    # (Linux: the child gets SIGTERM when this process ends, also by SIGKILL.)
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def run(flags, command):
    child = subprocess.Popen(command + ["--gtest_flagfile=" + flags, "--gtest_brief=1"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             preexec_fn=stopped_with_parent)

    # A stop of this process (CTest's time-out, Ctrl-C) stops the cases too.
    def stop(number, _frame):
        child.send_signal(number)
        child.wait()
        sys.exit(128 + number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, stop)
    output = child.communicate()[0]
    sys.stdout.buffer.write(output)
    with open(flags) as given:
        again = [word for word in command if not word.startswith("--gtest_output=")]
        print("These cases again, in this order: %s --gtest_flagfile=%s\n%s"
              % (" ".join(again), flags, given.read()))
    sys.stdout.flush()
    return child.returncode


if __name__ == "__main__":
    if sys.argv[1] == "--run":
        sys.exit(run(sys.argv[2], sys.argv[3:]))
    main()

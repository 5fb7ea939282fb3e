#!/usr/bin/python3
"""Runs a Python scenario so that a sanitizer's report from any program it
starts fails it, whatever that program's exit status and whether or not the
scenario reads its standard error: the reports (AddressSanitizer's,
LeakSanitizer's, UndefinedBehaviorSanitizer's) go to files in a folder of
this run, and any file there after the scenario is printed and fails the
run. (A report printed by one thread while another ends the process can
leave the status 0.)

Usage: without_sanitizer_reports.py SCENARIO.py ARGS...
"""
import os
import shutil
import subprocess
import sys
import tempfile


def with_option(variable, option):
    value = os.environ.get(variable, "")
    return (value + ":" if value else "") + option


def main():
    folder = tempfile.mkdtemp(prefix="tk-sanitizer-reports-")
    try:
        # Only reports: the list of suppressions used is not written.
        log = "log_path=%s:print_suppressions=0" % os.path.join(folder, "report")
        env = dict(os.environ, ASAN_OPTIONS=with_option("ASAN_OPTIONS", log),
                   UBSAN_OPTIONS=with_option("UBSAN_OPTIONS", log),
                   LSAN_OPTIONS=with_option("LSAN_OPTIONS", "print_suppressions=0"))
        status = subprocess.run(["/usr/bin/python3", *sys.argv[1:]], env=env).returncode
        reports = sorted(os.listdir(folder))
        for name in reports:
            with open(os.path.join(folder, name), errors="replace") as f:
                print("A sanitizer's report (%s):\n%s" % (name, f.read()[-20000:]), file=sys.stderr)
        if reports:
            print("FAILED: %d sanitizer report(s) from the programs this scenario started" % len(reports),
                  file=sys.stderr)
            return 1
        return status
    finally:
        shutil.rmtree(folder, ignore_errors=True)


sys.exit(main())

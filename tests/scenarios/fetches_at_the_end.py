#!/usr/bin/python3
"""The program ends while its network work is under way, through the tuckaway
program as a person meets it: a script ends (at its last line, by `quit`, or
at a failed `expect`) right after it started

- the update check ("Check for Updates..."),
- the privacy page ("About Analytics and Privacy..."),
- a feedback mail (Send),
- the start's uploads (usage events and a crash report kept for sending),
- the update's download (its feed answered, "Install"),

each against a server of ours on 127.0.0.1 that takes the connection and never
answers. Every run, many of each kind side by side, ends with its script's
status (0, or 1 for the failed `expect`), prints no sanitizer report and leaves
no crash report; the next start on a home of each kind shows no crash form.

Usage: fetches_at_the_end.py TUCKAWAY_PROGRAM SOURCE_DIR [RUNS_OF_EACH_KIND]
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import PROGRAM, HttpsFileServer, check, silent_server  # noqa: E402

RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 6
SUPPORT = os.path.join("Library", "Application Support", "com.tuckaway.Tuckaway")
FORM = '"Tuckaway Feedback"'
# Far more than a run takes; a program that does not end is ended after it.
RUN_TIMEOUT = 120
# Runs side by side: as many as the processors it is given (four, as the
# test is registered), never more.
WORKERS = max(2, min(4, len(os.sched_getaffinity(0))))
# How a script ends, and the status it ends with.
ENDINGS = [([], 0), (["quit"], 0), (['expect alerts == "the end"'], 1)]


def launched(*lines):
    return ["launch", "wait 1", "dock click Tuckaway", *lines]


KINDS = {
    "update check": launched("menu Tuckaway/Check for Updates..."),
    "privacy page": launched("menu Tuckaway/Preferences…", "click Actions control Updates",
                             'click Updates control "About Analytics and Privacy..."'),
    "feedback mail": launched("menu Tuckaway/Send Feedback…", 'type %s control emailField "ann@example.com"' % FORM,
                              'type %s control textView "Thumbnails flicker."' % FORM,
                              "untick %s control sendProfileCheckbox" % FORM,
                              "click %s control sendFeedbackButton" % FORM),
    "uploads": ["defaults write allowAnalytics true", "launch", "wait 1"],
    "update download": launched("menu Tuckaway/Check for Updates...", "answer Install", "wait uploads"),
}


def write_feed(folder, archive_url):
    """A release above ours whose archive lies on the silent server."""
    with open(os.path.join(folder, "appcast.xml"), "w") as f:
        f.write('<?xml version="1.0"?>\n<rss version="2.0" '
                'xmlns:tk="https://www.tuckaway.example/xml-namespaces/updates"><channel>\n'
                '<item><title>Tuckaway 99.0.0</title><tk:shortVersionString>99.0.0</tk:shortVersionString>'
                '<description>A test release.</description><enclosure url="%s" length="1000" '
                'type="application/octet-stream" tk:edSignature="c2lnbmF0dXJl"/></item>\n</channel></rss>\n'
                % archive_url)


def leave_uploads(home):
    """Usage events and a crash report's upload left by an earlier run: the
    start posts them."""
    support = os.path.join(home, SUPPORT)
    os.makedirs(os.path.join(support, "Analytics"))
    with open(os.path.join(support, "Analytics", "outbox.jsonl"), "w") as f:
        for i in range(3):
            f.write(json.dumps({"name": "Earlier %d" % i, "properties": {}, "time": 0}) + "\n")
    upload = os.path.join(support, "CrashReports", "outgoing", "crash-1700000000-4242")
    os.makedirs(upload)
    with open(os.path.join(upload, "part-0"), "w") as f:
        f.write("Tuckaway crash report 1\n")
    with open(os.path.join(upload, "parts.json"), "w") as f:
        json.dump([{"name": "report", "fileName": "crash.txt", "contentType": "text/plain", "file": "part-0"}], f)


def crash_reports(home):
    spool = os.path.join(home, SUPPORT, "CrashReports")
    return [n for n in os.listdir(spool) if n.startswith("crash-")] if os.path.isdir(spool) else []


def run(home, lines, options, env):
    script = home + ".tk"
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    try:
        return subprocess.run([PROGRAM, "--script", script, "--home", home, *options], capture_output=True, text=True,
                              env=env, timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(e.cmd, "did not end", "", e.stderr or "")


def sanitizer_report(text):
    return "Sanitizer" in text or "runtime error" in text


def main():
    work = tempfile.mkdtemp(prefix="tk-fetches-at-the-end-")
    silent = silent_server()
    server = None
    try:
        server = HttpsFileServer(work)
        quiet = "https://127.0.0.1:%d" % silent.getsockname()[1]
        write_feed(server.files, quiet + "/archive.zip")
        env = dict(os.environ, SDL_AUDIODRIVER="dummy",
                   TUCKAWAY_ANALYTICS_URL=quiet + "/events", TUCKAWAY_CRASH_REPORTS_URL=quiet + "/crash",
                   TUCKAWAY_ANALYTICS_SECRET="0123abcd", TUCKAWAY_SMTP_HOST="127.0.0.1",
                   TUCKAWAY_SMTP_PORT=str(silent.getsockname()[1]), TUCKAWAY_SMTP_SECURITY="tls",
                   TUCKAWAY_SMTP_USER="feedback@tuckaway.test", TUCKAWAY_SMTP_PASSWORD="anything",
                   TUCKAWAY_SMTP_RECIPIENT="store@tuckaway.test")
        env.pop("TUCKAWAY_ANALYTICS_CA_FILE", None)

        def options(kind):
            feed = ("https://127.0.0.1:%d/appcast.xml" % server.port) if kind == "update download" \
                else quiet + "/appcast.xml"
            return ["--info", "TKUpdateFeedURL=" + feed, "--info", "TKPrivacyPolicyURL=" + quiet + "/privacy.php",
                    "--info", "TKUpdatePublicEDKey=c2lnbmF0dXJlIGtleSBvZiB0aGlydHktdHdvIGJ5dGVzIQ==",
                    "--trust-certificates", server.ca]

        def one(job):
            kind, index = job
            lines, status = ENDINGS[index % len(ENDINGS)]
            home = os.path.join(work, "%s-%d" % (kind.replace(" ", "-"), index))
            if kind == "uploads":
                leave_uploads(home)
            p = run(home, KINDS[kind] + lines, options(kind), env)
            return kind, index, home, status, p

        jobs = [(kind, index) for index in range(RUNS) for kind in KINDS]
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            ended = list(pool.map(one, jobs))
        for kind, index, home, status, p in ended:
            what = "%s, run %d" % (kind, index)
            check(p.returncode == status, "%s ends with the script's status %d, not %s: %s"
                  % (what, status, p.returncode, p.stderr[-2000:]))
            check(not sanitizer_report(p.stderr), "%s prints no sanitizer report: %s" % (what, p.stderr[-4000:]))
            check(crash_reports(home) == [], "%s leaves no crash report: %s" % (what, crash_reports(home)))

        # The next start knows of no crash.
        def again(kind):
            home = os.path.join(work, "%s-0" % kind.replace(" ", "-"))
            return kind, run(home, ["launch", "wait 1", "expect alerts == []",
                                    "expect analytics.crashReportsWaiting == 0"], options(kind), env)

        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for kind, p in pool.map(again, KINDS):
                check(p.returncode == 0, "the next start after the %s shows no crash form: %s"
                      % (kind, p.stdout[-1000:] + p.stderr[-2000:]))
                check(not sanitizer_report(p.stderr), "the next start after the %s prints no sanitizer report: %s"
                      % (kind, p.stderr[-4000:]))
    finally:
        if server:
            server.stop()
        silent.close()
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("fetches-at-the-end")


main()

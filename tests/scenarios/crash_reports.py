#!/usr/bin/python3
"""Crash reports through the tuckaway program, end to end: the program
really crashes (`tuckaway crash`), starts again on the same home, and its
report arrives at a local HTTPS server (tests/common/https_capture_server.py)
as multipart form data — or stays on disk when the server refuses it.

Usage: crash_reports.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import signal
import sys
import tempfile

PROGRAM = sys.argv[1]
SOURCE = sys.argv[2]
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SOURCE, "tests", "common"))
import crash_upload  # noqa: E402
from crash_upload import SECRET, Server, crash_parts  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def run(home, script, server):
    return crash_upload.run(PROGRAM, home, script, server)


def crash(home, server, settings):
    script = "launch\n" + "".join("defaults write %s %s\n" % kv for kv in settings) + "tuckaway crash\n"
    p = run(home, script, server)
    check(p.returncode == -signal.SIGSEGV, "the program ends by SIGSEGV (got %d): %s" % (p.returncode, p.stderr[-2000:]))


def restart(home, server, expectations="", answers=""):
    # The uploads run on a thread of their own: the script waits for them.
    p = run(home, answers + "launch\nwait uploads\n" + expectations + "defaults read crashCount\n", server)
    check(p.returncode == 0, "the second start runs its script: " + p.stderr[-2000:])
    return p


with tempfile.TemporaryDirectory() as work:
    good = Server(os.path.join(work, "server"))
    refusing = Server(os.path.join(work, "refusing"), status=503)
    try:
        # Always send, analytics allowed: sent at once with the profile.
        home = os.path.join(work, "always-allowed")
        crash(home, good, [("alwaysSendCrashReports", "true"), ("allowAnalytics", "true")])
        p = restart(home, good, "expect analytics.crashReportsWaiting == 0\nexpect analytics.crashUploadsWaiting == 0\n")
        check(p.stdout.strip().endswith("1"), "crashCount is 1 after one crash")
        sent = crash_parts(good)
        check(len(sent) == 1, "one report arrives")
        if sent:
            r = sent[0]
            check(r["headers"].get("App-Secret") == SECRET, "the application secret goes with the report")
            names = [(part["name"], part["filename"]) for part in r["parts"]]
            check(names == [("report", "crash.txt"), ("attachment", "message+prefs.plist")],
                  "the report and the profile attachment: %s" % names)
            report = r["parts"][0]["data"]
            check("SIGSEGV" in report and "Faulting address: 0x10" in report, "the report names the signal and address")
            check("crashDeliberately" in report, "the crashing function is named")
            if len(r["parts"]) > 1:
                check(r["parts"][1]["data"].startswith("Always send reports\n\nSystem Version = "),
                      "the attachment begins with the text, two line feeds and the system information")
                check("alwaysSendCrashReports: 1" in r["parts"][1]["data"], "the attachment holds the settings text")
        # A second crash on the same home: the count rises by two in all.
        crash(home, good, [])
        p = restart(home, good)
        check(p.stdout.strip().endswith("2"), "crashCount is 2 after two crashes")
        check(len(crash_parts(good)) == 2, "the second report arrives")

        # Always send without analytics: no attachments.
        before = len(crash_parts(good))
        home = os.path.join(work, "always-private")
        crash(home, good, [("alwaysSendCrashReports", "true")])
        restart(home, good)
        sent = crash_parts(good)[before:]
        check(len(sent) == 1 and [part["name"] for part in sent[0]["parts"]] == ["report"],
              "sent without attachments when analytics is off")

        # Without always-send the crash-report form asks. "Don't Send": not
        # sent, dropped, still counted. The form is photographed as it takes
        # the answer.
        before = len(crash_parts(good))
        home = os.path.join(work, "ask")
        crash(home, good, [("allowAnalytics", "true")])
        form_png = os.path.join(work, "crash-report-form.png")
        p = restart(home, good, "expect analytics.crashReportsWaiting == 0\nexpect analytics.crashUploadsWaiting == 0\n"
                                "expect alerts[0].message == \"Ooops, there was a problem\"\n"
                                "expect alerts[0].answer.button == \"Don't Send\"\n",
                    answers="answer \"Don't Send\" snapshot %s\n" % form_png)
        check(p.stdout.strip().endswith("1"), "the crash is counted when nothing is sent")
        check(len(crash_parts(good)) == before, "nothing is sent after Don't Send")
        check(os.path.exists(form_png), "the crash-report form's snapshot is written")
        if os.environ.get("TUCKAWAY_KEEP_SNAPSHOTS") and os.path.exists(form_png):
            import shutil
            shutil.copy(form_png, os.environ["TUCKAWAY_KEEP_SNAPSHOTS"])
        p = restart(home, good, "expect alerts == []\n")
        check(p.returncode == 0, "the next start without a crash does not ask")

        # "Send Report" with a description typed into the form: the report
        # goes with the form's text attachment, the description first.
        before = len(crash_parts(good))
        home = os.path.join(work, "send-report")
        crash(home, good, [("allowAnalytics", "true")])
        p = restart(home, good, "expect analytics.crashReportsWaiting == 0\nexpect analytics.crashUploadsWaiting == 0\n"
                                "expect alerts[0].answer.button == \"Send Report\"\n",
                    answers="answer \"Send Report\" text \"It quit while I dragged a window.\"\n")
        check(p.stdout.strip().endswith("1"), "crashCount is 1 after Send Report")
        sent = crash_parts(good)[before:]
        check(len(sent) == 1, "Send Report sends the report")
        if sent:
            names = [part["name"] for part in sent[0]["parts"]]
            check(names == ["report", "attachment"], "the report and the form's attachment: %s" % names)
            if len(sent[0]["parts"]) > 1:
                # The profile box is ticked when the form appears.
                part = sent[0]["parts"][1]
                check(part["filename"] == "message+prefs.plist", "the form's attachment with the profile")
                check(part["data"].startswith("It quit while I dragged a window.\n\nSystem Version = "),
                      "the description, two line feeds, then the system information: " + part["data"][:80])
                check("allowAnalytics: 1" in part["data"], "the attachment holds the settings text")
        after_send = run(home, "defaults read alwaysSendCrashReports\n", good)
        check("(not set)" in after_send.stdout, "Send Report does not store always-send: " + after_send.stdout)

        # A person works the form with clicks and keys: it comes up in front
        # with the keys (TextEdit was active), takes a description typed into
        # its message view, an image chosen through Attach's open panel, the
        # profile box unticked and ticked again, and a click on Send Report.
        before = len(crash_parts(good))
        home = os.path.join(work, "gestures")
        crash(home, good, [("allowAnalytics", "true")])
        image = os.path.join(work, "screen.png")
        with open(image, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + b"\0" * 24)
        form = '"Tuckaway Crash Reporter"'
        shots = os.path.join(work, "gesture-shots")
        os.makedirs(shots, exist_ok=True)
        control = "ownWindows[title=%s].controls[identifier=%%s]" % form
        p = run(home, "launch\n"
                      "expect frontmost.name == \"Tuckaway\"\n"
                      "expect ownWindows[title=%s].key == true\n"
                      "snapshot %s/form-shown.png\n"
                      "type %s control textView \"It quit while I dragged a window.\"\n"
                      "answer open %s\n"
                      "click %s control attachFileButton\n"
                      "expect %s.title == \"Remove: screen.png\"\n"
                      "click %s control sendProfileCheckbox\n"
                      "expect %s.state == 0\n"
                      "click %s control sendProfileCheckbox\n"
                      "expect %s.state == 1\n"
                      "snapshot %s/form-filled.png\n"
                      "click %s control sendFeedbackButton\n"
                      "expect alerts[0].answer.button == \"Send Report\"\n"
                      "expect alerts[0].answer.text == \"It quit while I dragged a window.\"\n"
                      "expect ownWindows[title=%s].visible == false\n"
                      "wait uploads\n"
                      "expect analytics.crashUploadsWaiting == 0\n"
                      "defaults read crashCount\n"
                % (form, shots, form, image, form, control % "attachFileButton", form, control % "sendProfileCheckbox",
                   form, control % "sendProfileCheckbox", shots, form, form), good)
        check(p.returncode == 0, "the form worked by gestures: " + p.stderr[-2000:])
        check(p.stdout.strip().endswith("1"), "crashCount is 1 after the form sent the report")
        sent = crash_parts(good)[before:]
        check(len(sent) == 1, "the report the person sent arrives")
        if sent:
            parts = sent[0]["parts"]
            names = [(part["name"], part["filename"], part["contentType"]) for part in parts]
            check(names == [("report", "crash.txt", "text/plain"),
                            ("attachment", "message+prefs.plist", "text/plain"),
                            ("attachment", "screen.png", "image/png")],
                  "the report, the description with the profile, and the image: %s" % names)
            if len(parts) > 1:
                check(parts[1]["data"].startswith("It quit while I dragged a window.\n\nSystem Version = "),
                      "the typed description comes first: " + parts[1]["data"][:80])
        for shot in ("form-shown.png", "form-filled.png"):
            check(os.path.exists(os.path.join(shots, shot)), "the snapshot %s is written" % shot)

        # Closing the form, by its close button or with Command-W, ends it as
        # "Don't Send" does: nothing is sent, the preference window takes
        # clicks afterwards, and "Send Feedback…" shows the one form, live.
        for how, gesture in (("close-button", "click collapsed %s at 13,13\n" % form), ("command-w", "key cmd+w\n")):
            before = len(crash_parts(good))
            home = os.path.join(work, "closed-" + how)
            crash(home, good, [("allowAnalytics", "true")])
            shots = os.path.join(work, "closed-%s-shots" % how)
            os.makedirs(shots, exist_ok=True)
            p = run(home, "launch\n"
                          "type %s control textView \"half a thought\"\n" % form
                          + gesture +
                          "expect ownWindows[title=%s].visible == false\n" % form
                          + "expect alerts[0].message == \"Ooops, there was a problem\"\n"
                          "expect analytics.crashReportsWaiting == 0\n"
                          "menu Tuckaway/Preferences…\n"
                          "click Actions control General\n"
                          "expect ownWindows[class=PrefsWindow].title == \"General\"\n"
                          "snapshot %s/preferences.png\n"
                          "menu Tuckaway/Send Feedback…\n"
                          "type \"Tuckaway Feedback\" control nameField \"Robin\"\n"
                          "expect ownWindows[title=\"Tuckaway Feedback\"].controls[identifier=nameField].value == \"Robin\"\n"
                          "expect ownWindows[title=\"Tuckaway Feedback\"].key == true\n"
                          "snapshot %s/feedback.png\n"
                          "key escape\n"
                          "expect ownWindows[title=\"Tuckaway Feedback\"].visible == false\n"
                          "defaults read crashCount\n" % (shots, shots), good)
            check(p.returncode == 0, "the form closed by %s ends its run: %s" % (how, p.stderr[-2000:]))
            check(p.stdout.strip().endswith("1"), "the crash is counted when the form is closed by " + how)
            check(len(crash_parts(good)) == before, "nothing is sent when the form is closed by " + how)
            if os.environ.get("TUCKAWAY_KEEP_SNAPSHOTS"):
                import shutil
                for shot in ("preferences.png", "feedback.png"):
                    if os.path.exists(os.path.join(shots, shot)):
                        shutil.copy(os.path.join(shots, shot),
                                    os.path.join(os.environ["TUCKAWAY_KEEP_SNAPSHOTS"], "closed-%s-%s" % (how, shot)))

        # The script ends before the form has its answer: not sent, an error,
        # and no hang.
        before = len(crash_parts(good))
        home = os.path.join(work, "unanswered")
        crash(home, good, [("allowAnalytics", "true")])
        p = run(home, "launch\ntype %s control textView \"half a thought\"\n" % form, good)
        check(p.returncode != 0 and "none came" in p.stderr, "an unanswered form stops the script: " + p.stderr[-500:])
        check(len(crash_parts(good)) == before, "nothing is sent when the form is left unanswered")

        # "Always Send": sent, stored, and the next crash goes without asking.
        before = len(crash_parts(good))
        home = os.path.join(work, "always-from-form")
        crash(home, good, [("allowAnalytics", "true")])
        p = restart(home, good, "expect alerts[0].answer.button == \"Always Send\"\n"
                                "defaults read alwaysSendCrashReports\n",
                    answers="answer \"Always Send\"\n")
        check("true" in p.stdout, "Always Send stores alwaysSendCrashReports: " + p.stdout)
        check(len(crash_parts(good)) == before + 1, "Always Send sends the report")
        crash(home, good, [])
        p = restart(home, good, "expect alerts == []\n")
        check(p.returncode == 0 and p.stdout.strip().endswith("2"), "the next crash is counted and sent without the form")
        check(len(crash_parts(good)) == before + 2, "the second report arrives without asking")

        # A refused upload stays and goes at the next start without asking.
        home = os.path.join(work, "refused")
        crash(home, refusing, [("alwaysSendCrashReports", "true"), ("allowAnalytics", "true")])
        restart(home, refusing, "expect analytics.crashUploadsWaiting == 1\n"
                                "expect analytics.usageOutbox[name=\"crashes: didFailSending\"].name == \"crashes: didFailSending\"\n")
        check(len(crash_parts(refusing)) == 1, "the refusing server saw the upload")
        before = len(crash_parts(good))
        p = restart(home, good, "expect analytics.crashUploadsWaiting == 0\n")
        check(p.stdout.strip().endswith("1"), "a retried upload is no new crash")
        check(len(crash_parts(good)) == before + 1, "the kept report arrives at the next start")

        # A report that cannot be read is set aside under the first free
        # name: a copy kept before, under ".bad", stays as it was.
        before = len(crash_parts(good))
        home = os.path.join(work, "unreadable")
        crash(home, good, [("alwaysSendCrashReports", "true")])
        spool = os.path.join(home, "Library", "Application Support", "com.tuckaway.Tuckaway", "CrashReports")
        reports = sorted(n for n in os.listdir(spool) if n.endswith(".report"))
        check(len(reports) == 1, "the crash left one report: %s" % reports)
        if reports:
            report = os.path.join(spool, reports[0])
            with open(report, "w") as f:
                f.write("not a report\n")
            with open(report + ".bad", "w") as f:
                f.write("kept before\n")
            p = restart(home, good, "expect analytics.crashReportsWaiting == 0\n")
            check(p.returncode == 0, "the start with an unreadable report runs: " + p.stderr[-2000:])
            check(len(crash_parts(good)) == before, "nothing is sent of an unreadable report")
            check(not os.path.exists(report), "the unreadable report left its name")
            with open(report + ".bad") as f:
                check(f.read() == "kept before\n", "the copy kept before is untouched")
            check(os.path.exists(report + ".bad.2"), "the unreadable report is kept as .bad.2")
            if os.path.exists(report + ".bad.2"):
                with open(report + ".bad.2") as f:
                    check(f.read() == "not a report\n", "the report kept as .bad.2 is whole")

            # At most ten copies are kept, the oldest going first: the copy
            # made last stays, numbered after the last one there (.bad went
            # under the bound before: its name is free, and still older).
            os.unlink(report + ".bad")
            for n in range(3, 12):
                with open(report + ".bad.%d" % n, "w") as f:
                    f.write("copy %d\n" % n)
            with open(report, "w") as f:
                f.write("not a report either\n")
            p = restart(home, good, "expect analytics.crashReportsWaiting == 0\n")
            check(p.returncode == 0, "the start with ten copies kept runs: " + p.stderr[-2000:])
            kept = sorted((n for n in os.listdir(spool) if n.startswith(reports[0] + ".bad")),
                          key=lambda n: int(n.rsplit(".", 1)[1]) if n[-1].isdigit() else 1)
            check(kept == [reports[0] + ".bad.%d" % n for n in range(3, 13)],
                  "the newest ten copies stay, the oldest (.bad.2) went: %s" % kept)
            if os.path.exists(report + ".bad.12"):
                with open(report + ".bad.12") as f:
                    check(f.read() == "not a report either\n", "the copy made last is whole")
    finally:
        good.stop()
        refusing.stop()

if failures:
    sys.exit(1)
print("crash reports: all checks passed")

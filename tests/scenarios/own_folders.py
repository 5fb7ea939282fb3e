#!/usr/bin/python3
"""Our two folders in the person's Library, through the tuckaway program.

- A home whose Library/Application Support/com.tuckaway.Tuckaway and
  Library/Caches/com.tuckaway.Tuckaway are links to folders elsewhere, which
  hold what the program would take for its own: a crash report, a report
  written part-way (.tmp), uploads waiting in CrashReports/outgoing (one
  whole, one not), a usage outbox, a profile left in Temporary/ and a partial
  download in Updates/. Two starts with crash reports always sent and usage
  events allowed, a feedback mail sent with the system profile: everything
  there stays as it was (names, bytes, modes), nothing is sent from it, the
  links stay, and each run prints one line for each folder.
- A home whose CrashReports/outgoing holds an upload an earlier run could
  not send, with a person's file and folder put in it, an empty upload
  folder, a person's folder named like an upload, and an upload that is not
  whole with a person's file in it: the start sends the upload once and
  removes only its own files; the person's files and folders stay (names,
  bytes, modes: a folder open to others stays so) at every start, the
  upload's folder is not sent again, and one true line names each folder
  kept, once; the empty folder goes.
- A home whose Library is a link to a folder on another disk: Tuckaway works
  there as usual. The settings are kept, a crash is spooled and found at the
  next start, where the crash form asks and Send Report sends it; the feedback
  mail carries the system profile, written in our caches folder.

Usage: own_folders.py TUCKAWAY_PROGRAM SOURCE_DIR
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
from crash_upload import Server, crash_parts  # noqa: E402
from file_tree import tree  # noqa: E402

IDENTIFIER = "com.tuckaway.Tuckaway"
SUPPORT = os.path.join("Library", "Application Support", IDENTIFIER)
CACHES = os.path.join("Library", "Caches", IDENTIFIER)
REFUSED = "The folder %s is refused (a symbolic link, not a folder of ours); it is left as it is and nothing in it " \
          "is read or changed"
FEEDBACK = """dock click Tuckaway
menu Tuckaway/Send Feedback…
type "Tuckaway Feedback" control textView "The strip flickers when I tuck a window."
expect ownWindows[title="Tuckaway Feedback"].controls[identifier=sendProfileCheckbox].state == 1
click "Tuckaway Feedback" control sendFeedbackButton
wait 2.5
wait uploads
"""
REPORT = ("Tuckaway crash report 1\nsignal 11 SIGSEGV\ncode 1\naddress 0x10\npid 4242\nthread 4242 main\n"
          "time 1700000000\nbuild-id 5f0cab\nexecutable /opt/tuckaway/tuckaway\nframe 0x1234\nend\n")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def someone_elses(work):
    """Folders outside the home shaped as ours, open to everyone."""
    support = os.path.join(work, "elsewhere", "support")
    caches = os.path.join(work, "elsewhere", "caches")
    spool = os.path.join(support, "CrashReports")
    write(os.path.join(spool, "crash-1700000000-4242.report"), REPORT)
    write(os.path.join(spool, "crash-1700000100-4243.tmp"), "Tuckaway crash report 1\nsignal 6")
    whole = os.path.join(spool, "outgoing", "crash-1600000000-17")
    write(os.path.join(whole, "part-0"), "a report of theirs")
    write(os.path.join(whole, "parts.json"), '[{"name":"report","fileName":"crash.txt","file":"part-0"}]')
    write(os.path.join(spool, "outgoing", "crash-1600000001-18", "part-0"), "half")
    write(os.path.join(support, "Analytics", "outbox.jsonl"), '{"name":"Earlier","properties":{},"time":1}\n')
    write(os.path.join(caches, "Temporary", "0123ABCD-4567-89EF-0123-456789ABCDEF"), "System Version = theirs\n")
    write(os.path.join(caches, "Updates", "download-Ab12Cd"), "a partial download")
    for base, folders, _ in os.walk(os.path.join(work, "elsewhere")):
        for name in folders:
            os.chmod(os.path.join(base, name), 0o755)
    return support, caches


def linked_folders(work, server):
    support, caches = someone_elses(work)
    home = os.path.join(work, "home-linked")
    for ours, theirs in ((SUPPORT, support), (CACHES, caches)):
        os.makedirs(os.path.dirname(os.path.join(home, ours)), exist_ok=True)
        os.symlink(theirs, os.path.join(home, ours))
    before = tree(os.path.join(work, "elsewhere"))
    lines = [REFUSED % os.path.join(home, SUPPORT), REFUSED % os.path.join(home, CACHES)]

    runs = [
        ("a start with crash reports always sent and usage events allowed",
         "defaults write alwaysSendCrashReports true\ndefaults write allowAnalytics true\nlaunch\nwait 1\n"
         "wait uploads\nexpect analytics.crashReportsWaiting == 0\nexpect analytics.crashUploadsWaiting == 0\n"
         "expect alerts == []\nexpect analytics.usageOutbox[0].name == \"App Launched\"\n" + FEEDBACK +
         # The profile cannot be written: the mail goes without it.
         "expect feedbackMails[0].attachments == [\"%s.plist\"]\n" % IDENTIFIER),
        ("the next start",
         "launch\nwait 1\nwait uploads\nexpect analytics.crashReportsWaiting == 0\n"
         "expect analytics.usageOutbox[0].name == \"App Launched\"\nexpect alerts == []\n"
         "defaults read allowAnalytics\n"),
    ]
    for what, script in runs:
        p = crash_upload.run(PROGRAM, home, script, server)
        check(p.returncode == 0, "%s: the script runs: %s" % (what, p.stderr[-2000:]))
        for line in lines:
            check(p.stderr.count(line) == 1, "%s: one line names %s:\n%s" % (what, line, p.stderr[-2000:]))
        # Nothing else is said of our folders, or of anything behind them.
        others = [line for line in p.stderr.splitlines()
                  if (IDENTIFIER in line or "elsewhere" in line) and line not in lines]
        check(others == [], "%s: no other line about the folders: %s" % (what, others))
    check(p.stdout.split()[-1:] in (["true"], ["1"]), "the settings are kept: " + p.stdout[-200:])

    check(tree(os.path.join(work, "elsewhere")) == before,
          "the folders behind the links are as they were (names, bytes, modes)")
    for ours, theirs in ((SUPPORT, support), (CACHES, caches)):
        check(os.path.islink(os.path.join(home, ours)) and os.readlink(os.path.join(home, ours)) == theirs,
              "the link at %s stays" % ours)
    check(crash_parts(server) == [], "nothing behind the links is sent: %s" % crash_parts(server))


def persons_files_in_an_upload(work, server):
    home = os.path.join(work, "home-outgoing")
    outgoing = os.path.join(home, SUPPORT, "CrashReports", "outgoing")
    # A whole upload with a person's file and folder put in it, an empty
    # upload folder, a folder of the person's named like an upload, and an
    # upload that is not whole with a person's file in it.
    upload = os.path.join(outgoing, "crash-1600000000-17")
    theirs = os.path.join(outgoing, "crash-1600000002-19")
    half = os.path.join(outgoing, "crash-1600000003-20")
    write(os.path.join(upload, "part-0"), "the earlier run's report", 0o600)
    write(os.path.join(upload, "parts.json"), '[{"name":"report","fileName":"crash.txt","file":"part-0"}]', 0o600)
    write(os.path.join(upload, "notes.txt"), "what I saw before it crashed", 0o644)
    write(os.path.join(upload, "screens", "shot.txt"), "a picture, in words", 0o640)
    os.makedirs(os.path.join(outgoing, "crash-1600000001-18"))
    write(os.path.join(theirs, "readme.txt"), "my own folder", 0o644)
    write(os.path.join(half, "part-0"), "half", 0o600)
    write(os.path.join(half, "notes.txt"), "what I saw", 0o644)
    for base, folders, _ in os.walk(os.path.join(home, SUPPORT)):
        for name in folders:
            os.chmod(os.path.join(base, name), 0o700)
    # The person's folders with their own modes, which stay.
    for folder, mode in ((upload, 0o755), (os.path.join(upload, "screens"), 0o755), (theirs, 0o755), (half, 0o750)):
        os.chmod(folder, mode)
    expected = tree(outgoing)
    for ours in ("crash-1600000000-17/part-0", "crash-1600000000-17/parts.json", "crash-1600000001-18",
                 "crash-1600000003-20/part-0"):
        del expected[ours]
    # One true line for each folder kept, at the start that finds it.
    lines = {
        upload: "Analytics: the folder %s holds something that is not ours; it is left as it is, with it" % upload,
        theirs: None,
        half: "Analytics: the upload %s was not whole; only its own files are removed, and the folder is left as "
              "it is, with something in it that is not ours" % half,
    }

    before = len(crash_parts(server))
    for start in ("the start that sends the upload", "the next start", "the start after"):
        p = crash_upload.run(PROGRAM, home, "launch\nwait 1\nwait uploads\n"
                             "expect analytics.crashUploadsWaiting == 0\nexpect alerts == []\n", server)
        check(p.returncode == 0, "%s: the script runs: %s" % (start, p.stderr[-2000:]))
        sent = crash_parts(server)[before:]
        check(len(sent) == 1 and sent[0]["parts"][0]["data"] == "the earlier run's report",
              "%s: the upload was sent once in all (%d sent)" % (start, len(sent)))
        check(tree(outgoing) == expected, "%s: only our files and the empty upload folder went; the person's "
              "files and folders stay (names, bytes, modes): %s" % (start, sorted(set(tree(outgoing).items()) ^
                                                                               set(expected.items()))))
        first = start == "the start that sends the upload"
        for folder, line in lines.items():
            said = [s for s in p.stderr.splitlines() if folder + " " in s]
            check(len(said) == 1 and line in said[0] if first and line else said == [],
                  "%s: the lines that name %s: %s" % (start, folder, said))


def linked_library(work, server):
    disk = os.path.join(work, "disk", "Library")
    os.makedirs(disk)
    os.chmod(disk, 0o755)
    home = os.path.join(work, "home-library")
    os.makedirs(home)
    os.symlink(disk, os.path.join(home, "Library"))

    p = crash_upload.run(PROGRAM, home, "launch\ndefaults write allowAnalytics true\ntuckaway crash\n", server)
    check(p.returncode == -signal.SIGSEGV, "the program ends by SIGSEGV (got %d): %s" % (p.returncode, p.stderr[-2000:]))
    spool = os.path.join(disk, "Application Support", IDENTIFIER, "CrashReports")
    reports = [n for n in os.listdir(spool) if n.endswith(".report")] if os.path.isdir(spool) else []
    check(len(reports) == 1, "the crash is spooled in our folder on the other disk: %s" % reports)

    shots = os.environ.get("TUCKAWAY_KEEP_SNAPSHOTS") or work
    form = os.path.join(shots, "crash-form-library-linked.png")
    p = crash_upload.run(PROGRAM, home,
                         "answer \"Send Report\" snapshot %s\nlaunch\nwait uploads\n" % form +
                         "expect alerts[0].message == \"Ooops, there was a problem\"\n"
                         "expect alerts[0].answer.button == \"Send Report\"\n"
                         "expect analytics.crashReportsWaiting == 0\nexpect analytics.crashUploadsWaiting == 0\n" +
                         FEEDBACK + "expect feedbackMails[0].attachments == [\"%s.plist\", \"system_profile.txt\"]\n"
                         % IDENTIFIER +
                         "defaults read crashCount\n", server)
    check(p.returncode == 0, "the next start runs its script: %s" % p.stderr[-2000:])
    check(p.stdout.split()[-1:] == ["1"], "the crash is counted in the settings kept: " + p.stdout[-200:])
    check("refused" not in p.stderr, "nothing is refused: " + p.stderr[-2000:])
    check(os.path.exists(form), "the crash form is photographed")
    sent = crash_parts(server)
    check(len(sent) == 1 and "SIGSEGV" in sent[0]["parts"][0]["data"], "the report is sent (%d sent)" % len(sent))
    check(os.path.isfile(os.path.join(disk, "Preferences", IDENTIFIER + ".plist")), "the settings file is on the disk")
    for ours in ("Application Support", "Caches"):
        folder = os.path.join(disk, ours, IDENTIFIER)
        check(os.path.isdir(folder) and os.stat(folder).st_mode & 0o777 == 0o700, "%s/%s is ours alone" % (ours, IDENTIFIER))
    temporary = os.path.join(disk, "Caches", IDENTIFIER, "Temporary")
    check(os.path.isdir(temporary) and os.listdir(temporary) == [], "the profile is removed once the mail has gone")
    check(os.path.islink(os.path.join(home, "Library")), "the person's link stays")
    check(os.stat(disk).st_mode & 0o777 == 0o755, "the person's Library keeps its mode")


with tempfile.TemporaryDirectory() as work:
    server = Server(os.path.join(work, "server"))
    try:
        linked_folders(work, server)
        linked_library(work, server)
        persons_files_in_an_upload(work, server)
    finally:
        server.stop()

if failures:
    sys.exit(1)
print("our folders from their top: all checks passed")

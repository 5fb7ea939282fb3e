#!/usr/bin/python3
"""Files that are not what they claim, through the tuckaway program: a named
pipe, a folder or a device where a resource or an attachment should be. The
program never waits on one: it names a damaged resource on standard error and
goes on, and it mails a feedback message without an attachment that is no
regular file (the two log lines say why); either way it answers the next
command.

Usage: outside_files.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import PROGRAM, SOURCE, Session, check  # noqa: E402

# Far more than any of these runs takes; a program waiting on a pipe would
# never finish by itself.
TIMEOUT = 120
FORM = '"Tuckaway Feedback"'


def run_with_resources(resources, home, lines):
    with tempfile.NamedTemporaryFile("w", suffix=".tk", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        script = f.name
    try:
        return subprocess.run([PROGRAM, "--script", script, "--home", home, "--resources", resources],
                              capture_output=True, text=True, timeout=TIMEOUT,
                              env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    except subprocess.TimeoutExpired:
        return None
    finally:
        os.unlink(script)


def resources_with_pipe(work, name):
    """A copy of the bundle's resources with a named pipe in place of NAME."""
    copy = os.path.join(work, "resources-" + name.replace("/", "-").replace(" ", "-"))
    shutil.copytree(os.path.join(SOURCE, "resources"), copy)
    os.unlink(os.path.join(copy, name))
    os.mkfifo(os.path.join(copy, name))
    return copy


def pipes_in_the_resources(work):
    # Each resource as a named pipe: what start-up (or the About box) reads.
    # The line on standard error names the file; the program answers on.
    cases = [
        ("MainMenu.json", ["launch"], "Interface resource {path}: cannot be read: a named pipe, not a regular file"),
        ("Prefs.json", ["launch"], "Interface resource {path}: cannot be read: a named pipe, not a regular file"),
        ("TK Pop.aiff", ["launch", "wait 1"], "Damaged resource {path}: a named pipe, not a regular file"),
        ("Credits.rtf", ["launch", "wait 1", "dock click Tuckaway", "menu Tuckaway/About Tuckaway"],
         "Damaged resource {path}: a named pipe, not a regular file"),
        ("status_icon_template.png", ["launch", "wait 1"],
         "cannot read {path}: a named pipe, not a regular file"),
        ("en.lproj/Localizable.strings", ["launch", "wait 1"],
         "Bundle: cannot read strings table {path}: a named pipe, not a regular file"),
    ]
    for name, lines, expected in cases:
        resources = resources_with_pipe(work, name)
        home = os.path.join(work, "home-" + os.path.basename(resources))
        p = run_with_resources(resources, home, lines + ["echo answered"])
        check(p is not None, "%s: the program does not wait on the pipe" % name)
        if p is None:
            continue
        check(p.returncode == 0, "%s: the script runs to its end: %s" % (name, p.stderr[-2000:]))
        check(p.stdout.endswith("answered\n"), "%s: the program answers the next command" % name)
        line = expected.format(path=os.path.join(resources, name))
        check(line in p.stderr, "%s: standard error names the damaged resource (%r)\n%s" % (name, line, p.stderr))


def attachment_replaced_before_send(work, name, replace, kind):
    """Chooses a regular file, puts something else in its place, then sends."""
    home = os.path.join(work, "home-attachment-" + name)
    desktop = os.path.join(home, "Desktop")
    os.makedirs(desktop)
    path = os.path.join(desktop, name)
    with open(path, "w") as f:
        f.write("picture")
    s = Session(home)
    s.send("defaults write enableDebugLogs true", "launch", "wait 1", "dock click Tuckaway",
           "menu Tuckaway/Send Feedback…", "type %s control textView \"The picture shows the flicker.\"" % FORM,
           "untick %s control sendProfileCheckbox" % FORM, "answer open " + path,
           "click %s control attachFileButton" % FORM)
    check(s.value('ownWindows[title="Tuckaway Feedback"].controls[identifier=attachFileButton].title')
          == "Remove: " + name, "%s: the file is chosen" % kind)
    os.unlink(path)
    replace(path)
    out = s.send("click %s control sendFeedbackButton" % FORM, "wait 2.5", "wait uploads")
    check(out is not None, "%s: Send returns" % kind)
    mails = s.value("feedbackMails")
    check(mails is not None and len(mails) == 1 and mails[0]["attachments"] == [],
          "%s: the mail carries no attachment: %s" % (kind, mails))
    log = [entry["message"] for entry in (s.value("tuckaway.log") or [])]
    check("Attachment data from URL failed: %s: %s, not a regular file" % (path, kind) in log,
          "%s: the reason is logged" % kind)
    check("Unable to attach file at: " + path in log, "%s: the path is logged" % kind)
    check(s.value('ownWindows[title="Tuckaway Feedback"].controls[identifier=textView].value')
          == "The picture shows the flicker.", "%s: the message is kept (the send failed: no server)" % kind)
    check(s.value('ownWindows[title="Tuckaway Feedback"].controls[identifier=attachFileButton].title')
          == "Attach File...", "%s: the refused file is no longer chosen" % kind)
    out = s.send("echo still here")
    check(out == "still here\n", "%s: the program answers the next command: %r" % (kind, out))
    s.finish()


def the_panel_offers_files_only(work):
    # Chosen directly in the open panel, a pipe or a folder is not offered:
    # the panel refuses the answer at once and says why.
    home = os.path.join(work, "home-panel")
    desktop = os.path.join(home, "Desktop")
    os.makedirs(desktop)
    pipe = os.path.join(desktop, "pipe.txt")
    os.mkfifo(pipe)
    folder = os.path.join(desktop, "folder.png")
    os.mkdir(folder)
    for path, kind in ((pipe, "a named pipe"), (folder, "a folder")):
        s = Session(home)
        s.send("launch", "wait 1", "dock click Tuckaway", "menu Tuckaway/Send Feedback…", "answer open " + path,
               "click %s control attachFileButton" % FORM)
        err = s.finish()
        check(s.process.returncode == 1, "%s: the script stops at the refused answer" % kind)
        check('the open panel offers files only, not "%s": %s, not a regular file' % (path, kind) in err,
              "%s: the error says why: %s" % (kind, err[-2000:]))


def main():
    work = tempfile.mkdtemp(prefix="tk-outside-files-")
    try:
        pipes_in_the_resources(work)
        # A named pipe in the picture's place, and a folder named x.txt in
        # the place of a text: no wait, no 0-byte attachment.
        attachment_replaced_before_send(work, "shot.png", os.mkfifo, "a named pipe")
        attachment_replaced_before_send(work, "x.txt", os.mkdir, "a folder")
        the_panel_offers_files_only(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("outside-files")


main()

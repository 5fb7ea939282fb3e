#!/usr/bin/python3
"""A feedback mail that the server took just before the run ended counts
toward the feedback limit, however the run ends: "FBUseCount" is 1 in the
settings the run left and the usage event "Feedback Sent" (its "Use" 1) is in
the outbox it left, as when a person quits with Option-Command-Q.

The run ends by the script's end, at the prompt (Control-D, and `quit`, on a
terminal), by `tuckaway quit`, and by Option-Command-Q. The server (a real
mail server, tests/support/smtp_server.py) took the mail in two ways:

1. It answered the message and its goodbye: the send is over, and its result
   waits for the main loop, which no command has run since.
2. It answered the message but never the goodbye after it: the send is still
   on its way when the run ends (the program's end cuts it short).

Usage: feedback_counted_at_the_end.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import json
import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import PROGRAM, Session, check, run  # noqa: E402
from feedback_run import FORM, fill_form, mail_account, server_events, smtp_server, wait_for_event  # noqa: E402

MESSAGE = "Tucked windows come back at the wrong size."
SUPPORT = os.path.join("Library", "Application Support", "com.tuckaway.Tuckaway")
# Only a guard against a server that never hears from the program: nothing is
# measured with it.
GUARD = 60
# The send's deadline: far longer than a run takes.
DEADLINE = 60
SEND = ["defaults write allowAnalytics true", "launch", "wait 1", *fill_form(MESSAGE),
        "click %s control sendFeedbackButton" % FORM, "wait 2.5"]


class Prompt:
    """The program at its prompt on a terminal, a line at a time."""

    def __init__(self, home):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(PROGRAM, [PROGRAM, "--home", home], dict(os.environ, SDL_AUDIODRIVER="dummy", TERM="dumb"))
        self.shown = b""
        self.prompted = self._until_prompt(1)

    def _read(self, until):
        while time.monotonic() < until:
            ready, _, _ = select.select([self.fd], [], [], 1)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                return False
            if not chunk:
                return False
            self.shown += chunk
            return True
        return False

    def _until_prompt(self, count):
        until = time.monotonic() + GUARD
        while self.shown.count(b"tuckaway> ") < count:
            if not self._read(until):
                return False
        return True

    def send(self, *lines):
        """Types the lines, each after the prompt; False when a prompt did not come."""
        for line in lines:
            count = self.shown.count(b"tuckaway> ")
            os.write(self.fd, line.encode() + b"\n")
            if not self._until_prompt(count + 1):
                return False
        return True

    def finish(self, keys):
        """Types KEYS at the prompt and waits for the program to end; its status."""
        os.write(self.fd, keys)
        until = time.monotonic() + GUARD
        while self._read(until):
            pass
        ended, status = os.waitpid(self.pid, os.WNOHANG)
        if not ended:
            os.kill(self.pid, signal.SIGKILL)
            ended, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


def outbox(home):
    path = os.path.join(home, SUPPORT, "Analytics", "outbox.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def on_script(home, ending):
    s = Session(home)
    s.send(*SEND)
    return s, lambda: (s.send(*ending) if ending else None, s.finish(), s.process.returncode)[2]


def on_prompt(home, keys):
    p = Prompt(home)
    check(p.prompted, "the prompt comes")
    check(p.send(*SEND), "the prompt takes the commands: %s" % p.shown[-2000:].decode("utf-8", "replace"))
    return p, lambda: p.finish(keys)


# How each run ends, on a script read from a pipe or at the prompt.
ENDINGS = (
    ("the script's end", lambda home: on_script(home, [])),
    ("Control-D at the prompt", lambda home: on_prompt(home, b"\x04")),
    ("quit at the prompt", lambda home: on_prompt(home, b"quit\n")),
    ("tuckaway quit", lambda home: on_script(home, ["tuckaway quit", "wait 0.1"])),
    ("Option-Command-Q", lambda home: on_script(home, ["dock click Tuckaway", "key cmd+opt+q", "wait 0.1"])),
)


def counted(work, mode, endings):
    """Each ending with a mail that the server took in MODE ("" or
    "--hold-quit"): the server's event that says so is QUIT's."""
    seen = "quit-held" if mode else "quit"
    with smtp_server(os.path.join(work, "smtp" + mode), *([mode] if mode else [])) as (port, ca, out):
        mail_account(port, timeout=DEADLINE, host="localhost", ca=ca)
        for number, (what, start) in enumerate(endings, 1):
            what = "%s, %s" % (what, "the goodbye unanswered" if mode else "the result not yet handled")
            home = os.path.join(work, "home%s-%d" % (mode, number))
            _, end = start(home)
            # The program has said goodbye: the server took the mail before.
            check(wait_for_event(out, seen, number, GUARD), "%s: the server took the mail" % what)
            status = end()
            check(status == 0, "%s: the run ends well (%s)" % (what, status))
            p = run(home, ["defaults read FBUseCount"])
            check(p.stdout.strip() == "1", "%s: the mail counts toward the limit: %r" % (what, p.stdout.strip()))
            sent = [e for e in outbox(home) if e.get("name") == "Feedback Sent"]
            check(len(sent) == 1 and sent[0].get("properties", {}).get("Use") == "1",
                  "%s: the usage event \"Feedback Sent\" is kept: %s" % (what, outbox(home)))
        check(server_events(out).count("data") == len(endings), "the server has every mail: %s" % server_events(out))


def main():
    work = tempfile.mkdtemp(prefix="tk-feedback-counted-")
    try:
        counted(work, "", ENDINGS[:3])
        counted(work, "--hold-quit", ENDINGS)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("feedback-counted-at-the-end")


main()

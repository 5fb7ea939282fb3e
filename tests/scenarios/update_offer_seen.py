#!/usr/bin/python3
"""The scheduled update offer through the tuckaway program, against a local
HTTPS server with a newer release (tests/common/https_test_server.py): with
the default settings the check due a day after the launch finds it and
offers it. Asked while Tuckaway is hidden, and a day later while another
application is in front, the offer brings Tuckaway forward and shows
unhidden, on screen in front of its windows (the dump's `seen`; snapshots
of each at the moment it is answered). "Later" downloads nothing.

Snapshots go to the folder given as third argument (or a temporary one).

Usage: update_offer_seen.py TUCKAWAY_PROGRAM SOURCE_DIR [SNAPSHOTS]
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import HttpsFileServer, Session, check  # noqa: E402

OFFER = "A new version of Tuckaway is available!"
FEED = ('<?xml version="1.0"?>\n<rss version="2.0" '
        'xmlns:tk="https://www.tuckaway.example/xml-namespaces/updates"><channel>\n'
        '<item><title>Tuckaway 99.0.0</title><tk:shortVersionString>99.0.0</tk:shortVersionString>'
        '<description>A test release.</description><enclosure url="https://127.0.0.1:9/archive.zip" '
        'length="1000" type="application/octet-stream" tk:edSignature="c2lnbmF0dXJl"/></item>\n'
        '</channel></rss>\n')


def main():
    work = tempfile.mkdtemp(prefix="tk-update-offer-")
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    server = None
    try:
        server = HttpsFileServer(work)
        with open(os.path.join(server.files, "appcast.xml"), "w") as f:
            f.write(FEED)
        s = Session(os.path.join(work, "home"), "--check-windows",
                    "--info", "TKUpdateFeedURL=https://127.0.0.1:%d/appcast.xml" % server.port,
                    "--trust-certificates", server.ca)
        s.send("launch", "wait 1", "double-click TextEdit/Notes.txt", "wait 0.5",
               "dock click Tuckaway", "key ctrl+cmd+h", "wait 0.5")
        check(s.value("applications[name=Tuckaway].hidden") is True, "Tuckaway is hidden")

        # The first scheduled check, a day after the launch, while hidden.
        s.send("wait 86400", "answer Later snapshot %s/offer-hidden.png" % shots, "wait uploads")
        offer = s.value("alerts[0]")
        check(offer is not None and offer["message"] == OFFER, "the update is offered: %s" % offer)
        check(offer is not None and offer["answer"]["button"] == "Later", "and answered")
        check(offer is not None and offer["seen"] is True, "the offer was on screen in front of ours")
        check(s.value("applications[name=Tuckaway].hidden") is False, "Tuckaway shows again")
        check(s.value("frontmost.name") == "Tuckaway", "Tuckaway came forward")
        check(s.value('tuckaway.collapsedWindows[title="Notes.txt"].visible') is True,
              "its strip came back with it")

        # The next day's, while another application is in front.
        s.send("app activate Finder", "wait 0.5")
        check(s.value("frontmost.name") == "Finder", "Finder is in front")
        s.send("wait 86400", "answer Later snapshot %s/offer-behind.png" % shots, "wait uploads")
        offer = s.value("alerts[1]")
        check(offer is not None and offer["message"] == OFFER, "offered again: %s" % offer)
        check(offer is not None and offer["seen"] is True, "on screen in front of ours again")
        check(s.value("frontmost.name") == "Tuckaway", "Tuckaway came forward again")
        check(s.value("tuckaway.ended") is False, "and runs on")
        err = s.finish()
        check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])
        check(os.path.exists(os.path.join(shots, "offer-hidden.png")), "a snapshot of the offer")
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("update-offer-seen")


main()

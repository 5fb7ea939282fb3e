#!/usr/bin/python3
"""Update downloads through the tuckaway program, against a local HTTPS server
(tests/common/https_test_server.py) with certificates and an Ed25519 key made
here with openssl:

- a feed that announces an archive of 1000000000000000 bytes: "Update Error!"
  with the limit named, and the archive is never requested;
- Downloads holding archive.zip and archive-2.zip ... archive-999.zip: the
  verified archive is kept as archive-1000.zip and every file there stays as
  it was; the progress window shows the whole archive arrived (snapshot);
- the program's peak resident size while it downloads and verifies a 96 MiB
  archive grows by far less than the archive (it is never held in memory);
- the progress window goes before the "downloaded" alert shows (snapshot);
- a server that sends half of a 1.6 MB archive and then nothing more: the
  window shows "800.0 KB of 1.6 MB" and its Cancel button, which ends the
  transfer and closes the window; the partial file is gone, nothing is kept
  and no alert follows (snapshots);
- a server that sends half and closes the connection: "Update Error!" says
  that the server stopped sending, not that it could not be reached; of what
  lay in our Updates folder only the partial download an earlier run left
  there goes: the person's folder "download-notes" with its files, a link
  named as a download of ours and a file with a name close to ours stay as
  they were (names, bytes, modes), and so does the link's target.

The feed's fetch and the download run in the background: `wait uploads`
waits for the feed, `wait update` for the download.

Usage: update_download.py TUCKAWAY_PROGRAM SOURCE_DIR WORK_DIR
"""
import base64
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM, SOURCE, WORK = sys.argv[1:4]
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SOURCE, "tests", "common"))
from file_tree import tree  # noqa: E402

SERVER = os.path.join(SOURCE, "tests", "common", "https_test_server.py")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def openssl(folder, *args):
    subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)


def make_certificates(folder):
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl(folder, "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Tuckaway Test CA")
    with open(os.path.join(folder, "leaf.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    openssl(folder, "req", *ec, "-keyout", "leaf.key", "-out", "leaf.csr", "-subj", "/CN=localhost")
    openssl(folder, "x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "leaf.ext", "-out", "leaf.pem")
    openssl(folder, "genpkey", "-algorithm", "ed25519", "-out", "ed.key")
    der = subprocess.run(["openssl", "pkey", "-in", "ed.key", "-pubout", "-outform", "DER"], cwd=folder,
                         check=True, capture_output=True).stdout
    return base64.b64encode(der[-32:]).decode()


def sign(folder, path):
    signature = subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey", "ed.key", "-rawin", "-in", path],
                               cwd=folder, check=True, capture_output=True).stdout
    return base64.b64encode(signature).decode()


def write_feed(files, url, length, signature):
    with open(os.path.join(files, "appcast.xml"), "w") as f:
        f.write('<?xml version="1.0"?>\n<rss version="2.0" '
                'xmlns:tk="https://www.tuckaway.example/xml-namespaces/updates"><channel>\n'
                '<item><title>Tuckaway 99.0.0</title><tk:shortVersionString>99.0.0</tk:shortVersionString>'
                '<description>A test release.</description><enclosure url="%s" length="%d" '
                'type="application/octet-stream" tk:edSignature="%s"/></item>\n</channel></rss>\n'
                % (url, length, signature))


def requests(files):
    try:
        with open(os.path.join(files, "requests.log")) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


def run(home, lines, port, key, certs, snapshots):
    """Runs the script; answers its exit code, its standard error and its peak
    resident size in KiB."""
    with tempfile.NamedTemporaryFile("w", suffix=".tk", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        path = f.name
    # Freed memory is given back at once, so that the resident size shows
    # what the program holds rather than the sanitizer's quarantine.
    asan = os.environ.get("ASAN_OPTIONS", "")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS=(asan + ":" if asan else "") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
    try:
        args = [PROGRAM, "--script", path, "--home", home, "--snapshots", snapshots,
                "--info", "TKUpdateFeedURL=https://127.0.0.1:%d/appcast.xml" % port,
                "--info", "TKUpdatePublicEDKey=" + key,
                "--trust-certificates", os.path.join(certs, "ca.pem")]
        with tempfile.TemporaryFile("w+") as err:
            process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=err, env=env)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            err.seek(0)
            return process.returncode, err.read(), usage.ru_maxrss
    finally:
        os.unlink(path)


CHECK = ["launch", "wait 1", "dock click Tuckaway"]
TOO_LARGE = ("The update is 1000000000000000 bytes, more than the 536870912 bytes (512 MiB) an update may have. "
             "It was not downloaded.")


def main():
    root = tempfile.mkdtemp(prefix="tk-update-download-")
    snapshots = os.path.join(WORK, "snapshots")
    os.makedirs(snapshots, exist_ok=True)
    server = None
    try:
        certs = os.path.join(root, "certs")
        files = os.path.join(root, "files")
        os.makedirs(certs)
        os.makedirs(files)
        key = make_certificates(certs)
        server = subprocess.Popen(["/usr/bin/python3", SERVER, files, os.path.join(certs, "leaf.pem"),
                                   os.path.join(certs, "leaf.key")], stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        base = "https://127.0.0.1:%d" % port

        # An archive announced over the limit: refused before it is fetched.
        write_feed(files, base + "/huge.zip", 1000000000000000, "c2lnbmF0dXJl")
        home = os.path.join(root, "home-refused")
        code, err, baseline = run(home, CHECK + [
            "answer Install",
            'answer "Cancel Update" snapshot update-too-large.png',
            "menu Tuckaway/Check for Updates...",
            "wait uploads",
            'expect alerts[0].message == "A new version of Tuckaway is available!"',
            'expect alerts[1].message == "Update Error!"',
            'expect alerts[1].informativeText == "%s"' % TOO_LARGE,
        ], port, key, certs, snapshots)
        check(code == 0, "the refused download's script runs: " + err[-2000:])
        check(requests(files) == ["/appcast.xml"], "only the feed is requested: %s" % requests(files))
        check(not os.path.exists(os.path.join(home, "Downloads")) or not os.listdir(os.path.join(home, "Downloads")),
              "nothing is kept in Downloads")

        # Downloads full of archive.zip, archive-2.zip ... archive-999.zip: the
        # new one is archive-1000.zip, and the others stay as they were.
        os.unlink(os.path.join(files, "requests.log"))
        archive = os.path.join(files, "archive.zip")
        with open(archive, "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(96):
                f.write(block)
        size = os.path.getsize(archive)
        write_feed(files, base + "/archive.zip", size, sign(certs, archive))
        home = os.path.join(root, "home-kept")
        downloads = os.path.join(home, "Downloads")
        os.makedirs(downloads)
        names = ["archive.zip"] + ["archive-%d.zip" % n for n in range(2, 1000)]
        for name in names:
            with open(os.path.join(downloads, name), "w") as f:
                f.write("a person's " + name)
        code, err, peak = run(home, CHECK + [
            "answer Install",
            "answer OK snapshot update-downloaded.png",
            "menu Tuckaway/Check for Updates...",
            "wait uploads",
            "wait update",
            'expect alerts[1].message == "Tuckaway 99.0.0 has been downloaded"',
            'expect alerts[1].informativeText == "Its signature was verified. The archive \u201carchive-1000.zip\u201d '
            'is in your Downloads folder; quit Tuckaway and open it to install the new version."',
            'expect ownWindows[title="Updating Tuckaway"].visible == false',
        ], port, key, certs, snapshots)
        check(code == 0, "the download's script runs: " + err[-2000:])
        check(requests(files) == ["/appcast.xml", "/archive.zip"], "the feed and the archive: %s" % requests(files))
        kept = os.path.join(downloads, "archive-1000.zip")
        check(os.path.exists(kept) and os.path.getsize(kept) == size, "the archive is kept as archive-1000.zip")
        for name in names:
            with open(os.path.join(downloads, name)) as f:
                if f.read() != "a person's " + name:
                    check(False, name + " is unchanged")
                    break
        check(sorted(os.listdir(downloads)) == sorted(names + ["archive-1000.zip"]), "nothing else in Downloads")
        private = os.path.join(home, "Library", "Caches", "com.tuckaway.Tuckaway", "Updates")
        check(os.path.isdir(private) and not os.listdir(private), "the private folder is left empty")
        check(os.stat(private).st_mode & 0o777 == 0o700, "the private folder is ours only")
        grown_kib = peak - baseline
        check(grown_kib < size // 1024 // 4,
              "the peak resident size grows by less than a quarter of the 96 MiB archive (grew %d KiB)" % grown_kib)

        # A server that sends half of the archive and then nothing: the person
        # cancels; the window goes at once and the partial file with it.
        os.unlink(os.path.join(files, "requests.log"))
        with open(archive, "wb") as f:
            f.write(os.urandom(1600000))
        write_feed(files, base + "/archive.zip?stallAfter=800000", 1600000, sign(certs, archive))
        home = os.path.join(root, "home-cancelled")
        window = 'ownWindows[title="Updating Tuckaway"]'
        code, err, _ = run(home, CHECK + [
            "answer Install",
            "menu Tuckaway/Check for Updates...",
            "wait uploads",
            "wait update 800000",
            "expect %s.visible == true" % window,
            'expect %s.controls[identifier=updateProgressTitle].value == "Downloading Tuckaway 99.0.0…"' % window,
            'expect %s.controls[identifier=updateProgressText].value == "800.0 KB of 1.6 MB"' % window,
            'expect %s.controls[identifier=updateProgressCancel].title == "Cancel"' % window,
            "snapshot update-stalled.png 0",
            'click "Updating Tuckaway" control Cancel',
            "expect %s.visible == false" % window,
            "snapshot update-cancelled.png 0",
            "wait update",
            "wait 5",
            "expect %s.visible == false" % window,
            'expect alerts[-1].message == "A new version of Tuckaway is available!"',
        ], port, key, certs, snapshots)
        check(code == 0, "the cancelled download's script runs: " + err[-2000:])
        check(requests(files) == ["/appcast.xml", "/archive.zip?stallAfter=800000"],
              "the feed and the archive: %s" % requests(files))
        private = os.path.join(home, "Library", "Caches", "com.tuckaway.Tuckaway", "Updates")
        check(os.path.isdir(private) and not os.listdir(private),
              "the partial file is gone: %s" % (os.listdir(private) if os.path.isdir(private) else "no folder"))
        downloads = os.path.join(home, "Downloads")
        check(not os.path.exists(downloads) or not os.listdir(downloads), "nothing is kept in Downloads")

        # A server that sends half and closes the connection. Our Updates
        # folder holds a partial download an earlier run left, and what a
        # person put there.
        write_feed(files, base + "/archive.zip?closeAfter=800000", 1600000, sign(certs, archive))
        home = os.path.join(root, "home-stopped")
        private = os.path.join(home, "Library", "Caches", "com.tuckaway.Tuckaway", "Updates")
        theirs = os.path.join(root, "theirs.txt")
        for name, text, mode in (("download-Ab12Cd", "an earlier run's partial download", 0o600),
                                 ("download-notes/plan.txt", "a person's plan", 0o644),
                                 ("download-notes/drafts/one.txt", "a draft", 0o600),
                                 ("download-Ab12C", "a name close to ours", 0o640)):
            os.makedirs(os.path.dirname(os.path.join(private, name)), exist_ok=True)
            with open(os.path.join(private, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(private, name), mode)
        with open(theirs, "w") as f:
            f.write("the link's target")
        os.symlink(theirs, os.path.join(private, "download-Zz99Yy"))
        os.chmod(os.path.join(private, "download-notes"), 0o750)
        os.chmod(private, 0o700)
        expected = tree(private)
        del expected["download-Ab12Cd"]
        code, err, _ = run(home, CHECK + [
            "answer Install",
            'answer "Cancel Update" snapshot update-stopped.png',
            "menu Tuckaway/Check for Updates...",
            "wait uploads",
            "wait update",
            'expect alerts[1].message == "Update Error!"',
            'expect alerts[1].informativeText == "The server stopped sending the update after 800.0 KB of 1.6 MB."',
            "expect %s.visible == false" % window,
        ], port, key, certs, snapshots)
        check(code == 0, "the interrupted download's script runs: " + err[-2000:])
        check(tree(private) == expected, "the partial files are gone and the person's things stay as they were: %s"
              % sorted(tree(private)))
        with open(theirs) as f:
            check(f.read() == "the link's target", "the link's target is untouched")
    finally:
        if server:
            server.kill()
            server.wait()
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("update_download: passed")


main()

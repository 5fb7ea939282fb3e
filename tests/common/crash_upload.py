"""What the crash-report scenarios share: the local HTTPS server that keeps
what it receives (https_capture_server.py), a run of the tuckaway program
that sends its crash reports there, and the reports it received."""
import json
import os
import subprocess
import tempfile

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "https_capture_server.py")
SECRET = "0123abcd-4567-89ef-0123-456789abcdef"


class Server:
    def __init__(self, folder, status=200):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        args = ["/usr/bin/python3", SERVER, folder] + (["--status", str(status)] if status != 200 else [])
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if not line or line[0] != "READY":
            raise SystemExit("the test server did not start")
        self.port, self.ca = int(line[1]), line[2]

    def requests(self):
        folder = os.path.join(self.folder, "requests")
        out = []
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if name.endswith(".json"):
                with open(os.path.join(folder, name)) as f:
                    out.append(json.load(f))
        return out

    def stop(self):
        self.process.kill()
        self.process.wait()


def crash_parts(server):
    return [r for r in server.requests() if r["path"] == "/crash"]


def run(program, home, script, server, timeout=300):
    """Runs `script` on the program with `home`, its crash reports going to `server`."""
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    env["TUCKAWAY_CRASH_REPORTS_URL"] = "https://localhost:%d/crash" % server.port
    env["TUCKAWAY_ANALYTICS_CA_FILE"] = server.ca
    env["TUCKAWAY_ANALYTICS_SECRET"] = SECRET
    env.pop("TUCKAWAY_ANALYTICS_URL", None)
    with tempfile.NamedTemporaryFile("w", suffix=".tk", delete=False) as f:
        f.write(script)
        path = f.name
    try:
        return subprocess.run([program, "--script", path, "--home", home], env=env, capture_output=True, text=True,
                              timeout=timeout)
    finally:
        os.unlink(path)

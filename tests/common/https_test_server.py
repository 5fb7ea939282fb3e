#!/usr/bin/python3
# A small HTTPS file server for tests: serves FOLDER with the certificate
# CERT and key KEY on 127.0.0.1 and a free port, prints the port on one line
# when it is ready, and appends each request's path to FOLDER/requests.log.
# A GET with the query "stallAfter=N" announces the whole file but sends only
# its first N bytes, then sends nothing more until the client goes; with
# "closeAfter=N" it sends the first N bytes and closes the connection; with
# "trickle=1" it announces the whole file and sends one byte of it every
# quarter of a second; with "slowRedirect=N" it waits 0.3 s and redirects to
# the same path with N - 1 (the file itself at 0).
# Runs until it is terminated.
import functools
import http.server
import os
import ssl
import sys
import time

folder, cert, key = sys.argv[1:4]
log_path = os.path.join(folder, "requests.log")


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with open(log_path, "a") as log:
            log.write(self.path + "\n")
        path, _, query = self.path.partition("?")
        if query.startswith("stallAfter="):
            self.send_stalled(path, int(query[len("stallAfter="):]))
            return
        if query.startswith("closeAfter="):
            self.send_stalled(path, int(query[len("closeAfter="):]), close=True)
            return
        if query == "trickle=1":
            self.send_trickled(path)
            return
        if query.startswith("slowRedirect="):
            time.sleep(0.3)
            hops = int(query[len("slowRedirect="):])
            if hops > 0:
                self.send_response(302)
                self.send_header("Location", "%s?slowRedirect=%d" % (path, hops - 1))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        super().do_GET()

    def announce(self, path):
        """Answers 200 with the whole file's length and answers its bytes;
        None (after a 404) when there is no such file."""
        try:
            with open(self.translate_path(path), "rb") as f:
                data = f.read()
        except OSError:
            self.send_error(404)
            return None
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        return data

    def send_trickled(self, path):
        data = self.announce(path)
        try:
            for i in range(len(data or b"")):
                self.wfile.write(data[i:i + 1])
                self.wfile.flush()
                time.sleep(0.25)
        except OSError:
            pass  # the client went

    def send_stalled(self, path, count, close=False):
        data = self.announce(path)
        if data is None:
            return
        self.wfile.write(data[:count])
        self.wfile.flush()
        if close:
            self.close_connection = True
            return
        try:
            self.rfile.read(1)  # until the client closes the connection
        except OSError:
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that refused our certificate


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()

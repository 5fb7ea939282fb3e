#!/usr/bin/python3
# A small HTTPS file server for tests: serves FOLDER with the certificate
# CERT and key KEY on 127.0.0.1 and a free port, prints the port on one line
# when it is ready, and appends each request's path to FOLDER/requests.log.
# Runs until it is terminated.
import functools
import http.server
import os
import ssl
import sys

folder, cert, key = sys.argv[1:4]
log_path = os.path.join(folder, "requests.log")


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with open(log_path, "a") as log:
            log.write(self.path + "\n")
        super().do_GET()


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

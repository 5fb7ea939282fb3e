#!/usr/bin/python3
"""A local HTTPS server for tests: it makes a CA and a certificate for
localhost (not 127.0.0.1) with the openssl command in FOLDER, listens on a free
port of 127.0.0.1, prints "READY <port> <ca file>" on one line, and stores
every POST as FOLDER/requests/NNNN.json ({"path", "headers", "body",
"parts": [{"name", "filename", "contentType", "data"}]}). It answers 200, or
the status given with --status. It runs until it is killed.

Usage: https_capture_server.py FOLDER [--status N]
"""
import email.parser
import email.policy
import http.server
import json
import os
import ssl
import subprocess
import sys


def make_certificates(folder):
    # The certificate names localhost only: https://127.0.0.1 is a wrong host.
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
        "-keyout", "ca.key", "-out", "ca.pem",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", "leaf.key", "-out", "leaf.csr")
    with open(os.path.join(folder, "leaf.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "2", "-out", "leaf.pem", "-extfile", "leaf.ext")


def main():
    folder = os.path.abspath(sys.argv[1])
    status = 200
    if len(sys.argv) > 3 and sys.argv[2] == "--status":
        status = int(sys.argv[3])
    os.makedirs(os.path.join(folder, "requests"), exist_ok=True)
    make_certificates(folder)
    counter = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            record = {"path": self.path, "headers": {k: v for k, v in self.headers.items()},
                      "body": body.decode("utf-8", "replace"), "parts": []}
            ctype = self.headers.get("Content-Type", "")
            if ctype.startswith("multipart/"):
                message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                    b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
                for part in message.iter_parts():
                    data = part.get_payload(decode=True) or b""
                    record["parts"].append({"name": part.get_param("name", header="content-disposition"),
                                            "filename": part.get_filename(),
                                            "contentType": part.get_content_type(),
                                            "data": data.decode("utf-8", "replace")})
            counter[0] += 1
            path = os.path.join(folder, "requests", "%04d.json" % counter[0])
            with open(path + ".tmp", "w") as f:
                json.dump(record, f)
            os.rename(path + ".tmp", path)
            self.send_response(status)
            self.send_header("Content-Length", "0")
            self.end_headers()

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "leaf.pem"), os.path.join(folder, "leaf.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("READY %d %s" % (server.server_address[1], os.path.join(folder, "ca.pem")), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

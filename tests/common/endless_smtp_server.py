#!/usr/bin/python3
"""A mail server that never ends its reply, on 127.0.0.1, in plain text.

Usage: endless_smtp_server.py MODE
  greeting  the greeting is "220-" lines without end
  line      the greeting is one "220 " line of 10 MB (and no more)
  refuse    the greeting refuses the client with a long line of bytes that
            are not all UTF-8 ("554 ...")
  trickle   the greeting is "220-" and then one byte every second, without
            end

Prints "READY <port>" when it listens, serves every connection until the
client closes it, and ends when its standard input closes.
"""
import socket
import sys
import threading
import time

MODE = sys.argv[1] if len(sys.argv) > 1 else "greeting"


def serve(conn):
    try:
        if MODE == "refuse":
            conn.sendall(b"554 No \xff\xfeservice\x07 " + "for you é ".encode() * 60 + b"\r\n")
            conn.recv(1)
        elif MODE == "trickle":
            conn.sendall(b"220-")
            while True:
                time.sleep(1)
                conn.sendall(b"x")
        elif MODE == "line":
            conn.sendall(b"220 " + b"\xff\xfe<mail>" * (10 * 1024 * 1024 // 8) + b"\r\n")
            conn.recv(1)
        else:
            line = b"220-" + b"x" * 70 + b"\r\n"
            chunk = line * 64
            while True:
                conn.sendall(chunk)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print("READY %d" % server.getsockname()[1], flush=True)

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()  # until the test closes it


main()

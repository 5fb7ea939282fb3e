#!/usr/bin/python3
"""A local SMTP server with implicit TLS for the feedback mail's tests.

Usage: smtp_server.py CERT KEY OUTDIR USER PASSWORD [--drop]

Listens on 127.0.0.1 (and ::1 on the same port when it can) at a free
port, prints "READY <port>" when it accepts connections, and serves until
its standard input closes or it is killed. Every message it receives is
written to OUTDIR/msg-N.eml (as received) and OUTDIR/msg-N.json (envelope,
decoded headers, parts). OUTDIR/events.log gets one line per event:
"connect", "ehlo", "auth-ok", "auth-failed", "data", "quit". With --drop the
server closes every connection right after the TLS handshake; with
--starttls it speaks plain SMTP and requires STARTTLS before anything else;
with --hold-data it takes a message's data ("data-held") and never answers
it; with --hold-quit it takes each message as usual and never answers the
QUIT that follows ("quit-held").
"""
import asyncio
import base64
import email
import email.header
import email.policy
import json
import os
import socket
import ssl
import sys

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

cert, key, outdir, user, password = sys.argv[1:6]
drop = "--drop" in sys.argv[6:]
starttls = "--starttls" in sys.argv[6:]
hold_data = "--hold-data" in sys.argv[6:]
hold_quit = "--hold-quit" in sys.argv[6:]
counter = [0]


def event(text):
    with open(os.path.join(outdir, "events.log"), "a") as f:
        f.write(text + "\n")


def summary(envelope):
    raw = envelope.original_content
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    headers = {}
    for name in msg.keys():
        headers[name] = str(msg[name])
    parts = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "contentType": part.get_content_type(),
            "charset": part.get_content_charset() or "",
            "fileName": part.get_filename() or "",
            "disposition": part.get_content_disposition() or "",
            "base64": base64.b64encode(payload).decode("ascii"),
        })
    return {
        "mailFrom": envelope.mail_from,
        "rcptTos": list(envelope.rcpt_tos),
        "headers": headers,
        "rawHeaders": {name: msg.get_all(name) and [str(v) for v in msg.get_all(name)] for name in msg.keys()},
        "parts": parts,
    }


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        event("ehlo")
        session.host_name = hostname
        return responses

    async def handle_DATA(self, server, session, envelope):
        if hold_data:
            event("data-held")
            await asyncio.sleep(3600)
        counter[0] += 1
        base = os.path.join(outdir, "msg-%d" % counter[0])
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json.tmp", "w") as f:
            json.dump(summary(envelope), f)
        os.rename(base + ".json.tmp", base + ".json")
        event("data")
        return "250 Message accepted for delivery"

    async def handle_QUIT(self, server, session, envelope):
        if hold_quit:
            event("quit-held")
            await asyncio.sleep(3600)
        event("quit")
        return MISSING


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user and \
        auth_data.password.decode() == password
    event("auth-ok" if ok else "auth-failed")
    return AuthResult(success=ok, handled=False)


class Dropper(asyncio.Protocol):
    def connection_made(self, transport):
        event("connect")
        transport.close()


def make_smtp():
    event("connect")
    if starttls:
        return SMTP(Handler(), authenticator=authenticator, tls_context=tls_context, require_starttls=True,
                    hostname="localhost", auth_exclude_mechanism=["LOGIN"])
    return SMTP(Handler(), authenticator=authenticator, auth_require_tls=False,
                hostname="localhost", auth_exclude_mechanism=["LOGIN"])


tls_context = None


async def main():
    global tls_context
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    tls_context = context
    # With --starttls the connection starts in plain text (STARTTLS upgrades it).
    implicit = None if starttls else context
    loop = asyncio.get_running_loop()
    factory = Dropper if drop else make_smtp
    server4 = await loop.create_server(factory, host="127.0.0.1", port=0, ssl=implicit)
    port = server4.sockets[0].getsockname()[1]
    try:
        await loop.create_server(factory, host="::1", port=port, ssl=implicit)
    except OSError:
        pass
    print("READY %d" % port, flush=True)
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while await reader.read(1024):
        pass


asyncio.run(main())

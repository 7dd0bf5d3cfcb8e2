#!/usr/bin/python3
"""A small SMTP server on loopback for the mail tests.

Prints "PORT <n>" once it listens, then keeps every message it accepts as <n>.eml (the content as received) and
<n>.json (sender, recipients, login, whether the session was encrypted) in the output folder. It ends when its
standard input is closed, so it never outlives the test that started it.

--cert/--key turn on STARTTLS, required before anything else; --user/--password then require that login.
--refuse makes the server refuse every recipient that contains the given text.
"""
import argparse
import base64
import email
import email.policy
import email.utils
import json
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Keeper:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = refuse
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse and self.refuse in address:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".eml.part", base + ".eml")
        login = session.auth_data if session.authenticated else None
        # The message as a mail reader sees it, read by Python's own parser.
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        body = message.get_body(preferencelist=("plain",))
        attachments = [
            {
                "name": part.get_filename(),
                "type": part.get_content_type(),
                "data": base64.b64encode(part.get_payload(decode=True)).decode(),
            }
            for part in message.iter_attachments()
        ]
        # The Date header as a mail reader reads it: an ISO 8601 text with its offset, or None when it is invalid.
        try:
            date = email.utils.parsedate_to_datetime(str(message["date"])).isoformat()
        except (TypeError, ValueError):
            date = None
        meta = {
            "date": date,
            "subject": str(message["subject"]),
            "from_header": str(message["from"]),
            "to_header": str(message["to"]),
            "body": body.get_content() if body is not None else None,
            "attachments": attachments,
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "login": login,
            "tls": session.ssl is not None,
        }
        with open(base + ".json.part", "w") as f:
            json.dump(meta, f)
        os.rename(base + ".json.part", base + ".json")
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse")
    args = parser.parse_args()

    kwargs = {}
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        kwargs.update(tls_context=context, require_starttls=True)
    if args.user:
        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = auth_data.login.decode() == args.user and auth_data.password.decode() == args.password
            return AuthResult(success=ok, handled=False, auth_data=auth_data.login.decode() if ok else None)

        kwargs.update(authenticator=authenticator, auth_required=True, auth_require_tls=True)

    handler = Keeper(args.out, args.refuse)
    # A port another program took between the look and the bind: try another.
    for attempt in range(20):
        port = free_port()
        controller = Controller(handler, hostname="127.0.0.1", port=port, ready_timeout=10, **kwargs)
        try:
            controller.start()
            break
        except Exception:
            if attempt == 19:
                raise
    print("PORT %d" % port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()

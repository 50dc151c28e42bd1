"""A mail server for tests: SMTP on loopback (aiosmtpd) that records what it
receives.

Usage: smtp_server.py DIR [--starttls CERT KEY] [--silent] [--stall-data]
                         [--stall-body] [--stall-mail] [--stall-quit] [--refuse-mail]
                         [--refuse-rcpt] [--refuse-data] [--deny-auth]
Prints the port it listens on, then serves until killed.
  --starttls     offer STARTTLS with this certificate (otherwise it is not offered)
  --silent       accept connections and never greet
  --stall-data   never answer the end of a message's data
  --stall-body   read nothing for 6 s after inviting a message's data, then go on
  --stall-mail   never answer MAIL FROM
  --stall-quit   accept messages, never answer QUIT
  --refuse-mail  refuse every sender: 553 5.7.1 Sender address rejected
  --refuse-rcpt  refuse every recipient: 550 5.1.1 User unknown
  --refuse-data  refuse every message after its data: 552 5.3.4 Message too big
  --deny-auth    refuse every login: 535
AUTH (PLAIN, LOGIN) is offered on plain sessions too and accepts any user
unless told otherwise.
Each connection is counted in DIR/connections (one line per connection), and
again in DIR/closed once it has ended, with what came on it that the server
had not read yet (Base64; nothing when the client sent nothing after what
the server is stalled on).
Each message accepted is written to DIR/message-N.json: the session (tls,
auth), the envelope, the raw data (Base64) and the parts a test checks,
parsed by the standard library's mail parser.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import logging
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult

parser = argparse.ArgumentParser()
parser.add_argument("dir")
parser.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
parser.add_argument("--silent", action="store_true")
parser.add_argument("--stall-data", action="store_true")
parser.add_argument("--stall-body", action="store_true")
parser.add_argument("--stall-mail", action="store_true")
parser.add_argument("--stall-quit", action="store_true")
parser.add_argument("--refuse-mail", action="store_true")
parser.add_argument("--refuse-rcpt", action="store_true")
parser.add_argument("--refuse-data", action="store_true")
parser.add_argument("--deny-auth", action="store_true")
args = parser.parse_args()
# The server's own notices would only clutter the test's output.
logging.getLogger("mail.log").setLevel(logging.ERROR)

count = 0


def write_json(name, record):
    tmp = os.path.join(args.dir, name + ".tmp")
    with open(tmp, "w") as f:
        json.dump(record, f)
    os.replace(tmp, os.path.join(args.dir, name))


def text(value):
    return None if value is None else str(value)


def parsed(data):
    msg = email.message_from_bytes(data, policy=email.policy.default)
    body = msg.get_body(preferencelist=("plain",))
    return {
        "headers": [[k, str(v)] for k, v in msg.items()],
        "subject": text(msg["Subject"]),
        "content_type": msg.get_content_type(),
        # Mail carries text with CR LF line ends; the test compares lines.
        "body": body.get_content().replace("\r\n", "\n") if body is not None else None,
        "body_type": body["Content-Type"] if body is not None else None,
        "attachments": [
            {
                "filename": part.get_filename(),
                "content_type": part.get_content_type(),
                "charset": part.get_param("charset"),
                "data": base64.b64encode(part.get_payload(decode=True) or b"").decode("ascii"),
            }
            for part in msg.iter_attachments()
        ],
    }


def authenticator(server, session, envelope, mechanism, auth_data):
    session.recorded_auth = [mechanism, auth_data.login.decode("utf-8"), auth_data.password.decode("utf-8")]
    if args.deny_auth:
        return AuthResult(success=False, handled=False, message="535 5.7.8 Authentication credentials invalid")
    return AuthResult(success=True)


class Handler:
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if args.stall_mail:
            await asyncio.sleep(3600)
        if args.refuse_mail:
            return "553 5.7.1 Sender address rejected"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if args.refuse_rcpt:
            return "550 5.1.1 User unknown"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        if args.stall_data:
            await asyncio.sleep(3600)
        if args.refuse_data:
            return "552 5.3.4 Message too big"
        count += 1
        record = {
            "tls": session.ssl is not None,
            "auth": getattr(session, "recorded_auth", None),
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "data": base64.b64encode(envelope.content).decode("ascii"),
        }
        record.update(parsed(envelope.content))
        write_json("message-%d.json" % count, record)
        return "250 OK"

    async def handle_QUIT(self, server, session, envelope):
        if args.stall_quit:
            await asyncio.sleep(3600)
        return "221 Bye"


class CountingSMTP(SMTP):
    def connection_made(self, transport):
        # The TLS switch calls this again for the same connection.
        if self.transport is None:
            with open(os.path.join(args.dir, "connections"), "a") as f:
                f.write("connection\n")
        super().connection_made(transport)

    def connection_lost(self, error):
        unread = bytes(self._reader._buffer) if self._reader is not None else b""
        super().connection_lost(error)
        with open(os.path.join(args.dir, "closed"), "a") as f:
            f.write(base64.b64encode(unread).decode("ascii") + "\n")

    async def push(self, status):
        await super().push(status)
        reply = status if isinstance(status, str) else status.decode("ascii", "replace")
        if args.stall_body and reply.startswith("354"):
            # The client's data piles up in the buffers until it can send no more.
            await asyncio.sleep(6)


class Silent(asyncio.Protocol):
    def connection_made(self, transport):
        with open(os.path.join(args.dir, "connections"), "a") as f:
            f.write("connection\n")
        self.transport = transport


def factory():
    if args.silent:
        return Silent()
    context = None
    if args.starttls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.starttls)
    return CountingSMTP(Handler(), hostname="mail.test", tls_context=context, auth_require_tls=False,
                        authenticator=authenticator)


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())

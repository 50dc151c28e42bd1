"""A stand-in report web service for tests: an HTTP(S) server on loopback
that records every request and answers as the test says.

Usage: service_server.py DIR [CERT KEY]
Prints the port it listens on, then serves until killed. For each request it
writes DIR/request-N.json (method, path, headers, body as Base64) and answers
from DIR/reply.json: {"status": 200, "headers": [[name, value], ...],
"body": Base64}, {"hang": true} to never answer, or {"stall": true} to
read neither the request nor write an answer. A reply with "hold": true is
sent once the file DIR/release exists.

A reply with "body_size": N sends N filler bytes as its body instead, in
one-byte steps "pace" seconds apart when "pace" is given. "content_length"
overrides the length announced (null: none, the connection's end ends the
body), and "then_hang": true keeps the connection open after the body.
"""
import base64
import http.server
import json
import os
import ssl
import sys
import threading
import time

directory = sys.argv[1]
lock = threading.Lock()
count = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        global count
        with open(os.path.join(directory, "reply.json")) as f:
            reply = json.load(f)
        if reply.get("stall"):
            time.sleep(3600)
            return
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with lock:
            count += 1
            number = count
        record = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": base64.b64encode(body).decode("ascii"),
        }
        tmp = os.path.join(directory, "request-%d.tmp" % number)
        with open(tmp, "w") as f:
            json.dump(record, f)
        os.replace(tmp, os.path.join(directory, "request-%d.json" % number))

        if reply.get("hang"):
            time.sleep(3600)
            return
        while reply.get("hold") and not os.path.exists(os.path.join(directory, "release")):
            time.sleep(0.01)
        if "body_size" in reply:
            self.send_filler(reply)
            return
        data = base64.b64decode(reply.get("body", ""))
        self.send_response(reply.get("status", 200))
        for name, value in reply.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_filler(self, reply):
        size = reply["body_size"]
        announced = reply.get("content_length", size)
        pace = reply.get("pace")
        self.send_response(reply.get("status", 200))
        for name, value in reply.get("headers", []):
            self.send_header(name, value)
        if announced is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(announced))
        self.end_headers()
        step = 1 if pace else 65536
        sent = 0
        try:
            while sent < size:
                n = min(step, size - sent)
                self.wfile.write(b"x" * n)
                self.wfile.flush()
                sent += n
                if pace:
                    time.sleep(pace)
        except (BrokenPipeError, ConnectionResetError):
            return
        if reply.get("then_hang"):
            time.sleep(3600)

    do_POST = handle_any
    do_GET = handle_any


def end_with_parent():
    # A test that dies without stopping the server (a sanitizer abort) must
    # not leave it behind, holding the output ctest waits on.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


threading.Thread(target=end_with_parent, daemon=True).start()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()

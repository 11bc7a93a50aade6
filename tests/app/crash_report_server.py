#!/usr/bin/env python3
"""A stand-in for the crash-report service on 127.0.0.1.

Prints "PORT <n>" on the first line, then one JSON line per request received: path, headers and
the body in base64. The answers come from a queue that the test fills by posting JSON to
/control ({"status": 429, "headers": {"Retry-After": "2"}}); an empty queue answers 200.
"""
import base64
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

answers = []
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path == "/control":
            with lock:
                answers.append(json.loads(body))
            self.answer(204, {})
            return
        record = {
            "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": base64.b64encode(body).decode("ascii"),
        }
        with lock:
            answer = answers.pop(0) if answers else {"status": 200}
        print(json.dumps(record), flush=True)
        self.answer(answer.get("status", 200), answer.get("headers", {}))

    def answer(self, status, headers):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", "0")
        self.end_headers()


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())

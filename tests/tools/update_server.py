#!/usr/bin/env python3
"""A loopback HTTP server for the update-check tests.

Usage: update_server.py FOLDER. Listens on 127.0.0.1 on a port the system picks and prints it. Every
request is appended to FOLDER/requests.log (request line, then the headers, then a blank line). The answer
comes from FOLDER/status (the status code), FOLDER/body (the bytes) and, when present, FOLDER/location
(a Location header) and FOLDER/split (the body is sent in two parts with a pause between them).
"""
import http.server
import os
import sys
import time

folder = sys.argv[1]


def read(name, default=b""):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return default
    with open(path, "rb") as f:
        return f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(os.path.join(folder, "requests.log"), "ab") as log:
            log.write(self.requestline.encode() + b"\n")
            for key, value in self.headers.items():
                log.write(f"{key}: {value}\n".encode())
            log.write(b"\n")
        status = int(read("status", b"200"))
        body = read("body")
        self.send_response(status)
        location = read("location")
        if location:
            self.send_header("Location", location.decode())
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if os.path.exists(os.path.join(folder, "split")) and len(body) > 1:
            half = len(body) // 2
            self.wfile.write(body[:half])
            self.wfile.flush()
            time.sleep(0.3)
            self.wfile.write(body[half:])
        else:
            self.wfile.write(body)

    def log_message(self, format, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()

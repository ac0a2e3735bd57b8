#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Serves the browser page's folder as a web server should serve it:

    scripts/serve.py FOLDER [PORT]      # on 127.0.0.1 only; PORT 8080 by default

- FILE.gz (made by the build beside each file) with "Content-Encoding: gzip"
  to a browser that accepts gzip, and the file itself to one that does not
  ("Vary: Accept-Encoding"); a FILE.gz older than FILE is passed over;
- each file's type (application/wasm, application/manifest+json, ...);
- an ETag and "Cache-Control: no-cache": the browser keeps every file and
  asks each time whether it changed, and the answer for an unchanged one is
  a short 304 (the page's files have no version in their names);
- the page's own rules (index.html carries its Content-Security-Policy) and
  what only a header can say: frame-ancestors 'none', nosniff;
- each answer sent at once (TCP_NODELAY), not held back for the
  browser's delayed ACK on a connection kept open for the next file.

Needs nothing but Python's standard library. The tests serve the page with
the same handler (tests/web/pagetest.py).
"""

import email.utils
import functools
import http.server
import os
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".txt": "text/plain; charset=utf-8",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    """GET and HEAD of the folder's files, as described above."""

    protocol_version = "HTTP/1.1"
    # An answer's headers and its body are two writes: with Nagle's algorithm
    # the body of a small file waits for the client's delayed ACK of the
    # headers (40 ms on Linux) on a connection kept open for the next file.
    disable_nagle_algorithm = True
    # Each answer, for whoever wants to know what was sent: (path, status,
    # bytes of the body sent). Set on a subclass to record.
    log = None

    def log_message(self, *args):
        pass

    def end_headers(self):
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Content-Security-Policy", "frame-ancestors 'none'")
        super().end_headers()

    def answer(self, status, length=0):
        if self.log is not None:
            self.log.append((urllib.parse.urlsplit(self.path).path, status, length))

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not urllib.parse.urlsplit(self.path).path.endswith("/"):
                self.send_response(301)
                self.send_header("Location", urllib.parse.urlsplit(self.path).path + "/")
                self.send_header("Content-Length", "0")
                self.end_headers()
                self.answer(301)
                return None
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path) or path.endswith(".gz"):
            self.send_error(404)
            self.answer(404)
            return None
        kind = TYPES.get(os.path.splitext(path)[1], "application/octet-stream")
        accepts = any(part.split(";")[0].strip() == "gzip"
                      for part in self.headers.get("Accept-Encoding", "").split(","))
        gz = path + ".gz"
        body = path
        if accepts and os.path.isfile(gz) and os.stat(gz).st_mtime_ns >= os.stat(path).st_mtime_ns:
            body = gz
        st = os.stat(body)
        tag = '"%x-%x%s"' % (st.st_mtime_ns, st.st_size, "-gz" if body == gz else "")
        if tag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Vary", "Accept-Encoding")
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            self.answer(304)
            return None
        f = open(body, "rb")
        self.send_response(200)
        self.send_header("Content-Type", kind)
        if body == gz:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(st.st_size))
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        self.answer(200, st.st_size if self.command == "GET" else 0)
        return f


def server(folder, port=0, log=None):
    """A threading server of folder on 127.0.0.1 (port 0: any free one)."""
    handler = type("Recording", (Handler,), {"log": log}) if log is not None else Handler
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(handler, directory=folder))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    httpd = server(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) == 3 else 8080)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())

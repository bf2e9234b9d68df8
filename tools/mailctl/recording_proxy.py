#!/usr/bin/env python3
"""A recording HTTP proxy on a loopback port, for the mailctl checks.

   recording_proxy.py UPSTREAM-PORT LOG-FILE

Forwards every request to the stand-in service on 127.0.0.1:UPSTREAM-PORT and
appends one JSON line per request to LOG-FILE: the method, the target as sent,
the headers a check looks at (the bearer token only as a short digest) and the
body's length. The stand-in program keeps its request log to itself, so this
is how a check sees what reached it, and that nothing did. Answers stream back
piece by piece, so a big one is never held here. Prints its port as the first
line of standard output.
"""
import hashlib
import http.client
import http.server
import json
import sys
import threading

HOP_BY_HOP = {"connection", "keep-alive", "transfer-encoding", "te", "trailer", "upgrade",
              "proxy-connection", "content-length"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def record(self, body):
        bearer = self.headers.get("Authorization", "")
        entry = {
            "method": self.command,
            "target": self.path,
            "bearer": hashlib.sha256(bearer.encode()).hexdigest()[:12] if bearer else None,
            "idempotencyKey": self.headers.get("Idempotency-Key"),
            "contentType": self.headers.get("Content-Type"),
            "bodyBytes": len(body),
            "body": body.decode("utf-8", "replace") if len(body) <= 4096 else None,
        }
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def relay(self):
        body = self.read_body()
        self.record(body)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        upstream = http.client.HTTPConnection("127.0.0.1", self.server.upstream_port, timeout=120)
        try:
            upstream.request(self.command, self.path, body=body if body or self.command in
                             ("POST", "PUT", "PATCH") else None, headers=headers)
            answer = upstream.getresponse()
            # A 1xx, 204 or 304 answer, or one to HEAD, has no body, not even
            # an empty chunked one: the client reads none, and the bytes of an
            # empty chunk left on a kept connection would open its next answer.
            bodiless = self.command == "HEAD" or answer.status < 200 or answer.status in (204, 304)
            self.send_response_only(answer.status, answer.reason)
            for k, v in answer.getheaders():
                if k.lower() not in HOP_BY_HOP:
                    self.send_header(k, v)
            length = answer.getheader("Content-Length")
            if length is not None:
                self.send_header("Content-Length", length)
            elif not bodiless:
                self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            while not bodiless:
                piece = answer.read1(65536)
                if not piece:
                    break
                self.wfile.write(piece if length is not None else b"%x\r\n%s\r\n" % (len(piece), piece))
            if length is None and not bodiless:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True  # the client hung up, as on an answer it refused
        finally:
            upstream.close()

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = relay


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.upstream_port = int(sys.argv[1])
    server.log_path = sys.argv[2]
    server.log_lock = threading.Lock()
    open(server.log_path, "w").close()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

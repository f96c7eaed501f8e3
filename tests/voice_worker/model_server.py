#!/usr/bin/python3
"""A loopback HTTPS server for the model-store tests: serves the files of a folder, honours "Range: bytes=N-",
and writes one JSON line per request (path and headers) to a log. Prints its port once it listens.

usage: model_server.py ROOT CERT KEY LOG [--ignore-range] [--bad-range] [--extra BYTES] [--pace SECONDS]
  --ignore-range  answer 200 with the whole file even to a range request
  --bad-range     answer a range request 206 with a Content-Range that starts elsewhere
  --extra N       send N bytes more than the file holds
  --pace S        send the body in 64 KiB pieces, S seconds apart
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    for name in ("root", "cert", "key", "log"):
        parser.add_argument(name)
    parser.add_argument("--ignore-range", action="store_true")
    parser.add_argument("--bad-range", action="store_true")
    parser.add_argument("--extra", type=int, default=0)
    parser.add_argument("--pace", type=float, default=0)
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def do_GET(self):
            with open(args.log, "a") as log:
                log.write(json.dumps({"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()}})
                          + "\n")
            path = os.path.join(args.root, os.path.basename(self.path))
            if not os.path.isfile(path):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(path, "rb") as f:
                body = f.read() + b"x" * args.extra
            offset = 0
            wanted = self.headers.get("Range", "")
            if wanted.startswith("bytes=") and wanted.endswith("-") and not args.ignore_range:
                offset = int(wanted[6:-1])
                self.send_response(206)
                start = offset + 1 if args.bad_range else offset
                self.send_header("Content-Range", f"bytes {start}-{len(body) - 1}/{len(body)}")
            else:
                self.send_response(200)
            part = body[offset:]
            self.send_header("Content-Length", str(len(part)))
            self.end_headers()
            step = 65536 if args.pace else len(part) or 1
            try:
                for at in range(0, len(part), step):
                    self.wfile.write(part[at:at + step])
                    self.wfile.flush()
                    if args.pace:
                        time.sleep(args.pace)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

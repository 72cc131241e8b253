#!/usr/bin/env python3
"""A receiver for the upload tests, on a free loopback port.

Started by a test as `upload_server.py DIR`; it binds 127.0.0.1:0, prints
the port on a line of its own and serves until it is stopped (SIGTERM by
the test, which knows its process id). Everything it keeps lives in DIR:

- DIR/config.json, read again for every request (the test replaces it
  through a rename), configures the answers;
- DIR/requests.log gets one JSON line per request once it has been read
  (method, path, query, headers, body length), written before the answer;
- DIR/copy-<key>.bin is the stored copy of a resumable upload, where <key>
  is the request's parameter text (the query without T_TYPE, P_START and
  P_END, its "=" and "&" kept) made safe for a file name;
- DIR/part-<n>-<name> holds the n-th multipart part of the last POST
  (fields and file alike), and DIR/parts.json their names, file names and
  content types.

The two resumable calls:
- "...UGC_GetLastUploadPos.html?T_TYPE=001&<param>": answers
  <RESULT><STATUS>code</STATUS>[<LIST><PHASE START= END=/>...</LIST>]</RESULT>.
  With "status" in the configuration that code is answered (with "phases"
  for its LIST). Otherwise the answer follows the stored copy: STATUS 11
  when nothing was received, else STATUS 1 with the missing ranges of
  [0, size) ("sizes" maps keys to sizes), or one PHASE START = END = size
  when nothing is missing.
- "...UGC_FileUpload.html?<param>&P_START=s&P_END=e&T_TYPE=001": the body
  (e - s bytes) is written at s into the copy and [s, e) counts as
  received; answered 200 "OK".

Configuration keys: "status", "phases", "sizes", "seed" ({key: {"from":
path, "have": [[s, e], ...]}}: those ranges of the file count as received),
"fail_slice" (list of slice numbers, from 1, answered 500 and not stored),
"drop_slice" (slice numbers whose connection is closed unanswered),
"cycle" (a list of {"status": code, "phases": [...]} answered in turn, per
key, to its position queries, from the first again after the last; in
"phases" and here a START or END may be null, left out, or a text, sent
as it is),
"query_mode" ("notxml" answers text that is not XML, "drop" closes the
connection), "no_declaration" (position replies without "<?xml ...?>"), "delay_ms" (every answer waits that long first),
"multipart_status" (default 200) and "multipart_body".
"""

import email.parser
import email.policy
import json
import os
import re
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DIR = sys.argv[1]
LOCK = threading.Lock()
STATE = {"slices": 0, "received": {}, "cycles": {}}


def config():
    try:
        with open(os.path.join(DIR, "config.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def safe(key):
    return re.sub(r"[^A-Za-z0-9=&_.-]", "_", key)[:100] or "_"


def merge(ranges, start, end):
    ranges = sorted(ranges + [[start, end]])
    out = []
    for s, e in ranges:
        if out and s <= out[-1][1]:
            out[-1][1] = max(out[-1][1], e)
        else:
            out.append([s, e])
    return out


def missing(have, size):
    gaps, at = [], 0
    for s, e in have:
        if s > at:
            gaps.append([at, min(s, size)])
        at = max(at, e)
    if at < size:
        gaps.append([at, size])
    return [g for g in gaps if g[0] < g[1]]


def seed(cfg, key):
    """Applies the configured seed of a key once."""
    spec = cfg.get("seed", {}).get(key)
    if not spec or key in STATE["received"]:
        return
    with open(spec["from"], "rb") as f:
        source = f.read()
    path = os.path.join(DIR, "copy-" + safe(key) + ".bin")
    with open(path, "wb") as out:
        out.write(b"\0" * len(source))
        for s, e in spec["have"]:
            out.seek(s)
            out.write(source[s:e])
    STATE["received"][key] = [list(r) for r in spec["have"]]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, ctype="text/xml"):
        delay = config().get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(2)
        except OSError:
            pass

    def record(self, body):
        parsed = urllib.parse.urlsplit(self.path)
        line = {
            "method": self.command,
            "path": parsed.path,
            "query": parsed.query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "length": len(body),
        }
        with open(os.path.join(DIR, "requests.log"), "a", encoding="utf-8") as f:
            f.write(json.dumps(line) + "\n")

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        self.handle_request(self.read_body())

    def handle_request(self, body):
        with LOCK:
            self.record(body)
        parsed = urllib.parse.urlsplit(self.path)
        items = [p for p in parsed.query.split("&") if p]
        params = [p for p in items if not re.match(r"(T_TYPE|P_START|P_END)=", p)]
        key = "&".join(params)
        numbers = dict(p.split("=", 1) for p in items if "=" in p)
        if parsed.path.endswith("UGC_GetLastUploadPos.html"):
            self.position(key)
        elif parsed.path.endswith("UGC_FileUpload.html"):
            self.slice(key, int(numbers.get("P_START", -1)), int(numbers.get("P_END", -1)), body)
        else:
            self.multipart(body)

    def position(self, key):
        cfg = config()
        mode = cfg.get("query_mode")
        if mode == "drop":
            return self.drop()
        if mode == "notxml":
            return self.answer(200, "this is not xml <<<", "text/plain")
        with LOCK:
            seed(cfg, key)
            have = STATE["received"].get(key)
        if cfg.get("cycle"):
            with LOCK:
                turn = STATE["cycles"].get(key, 0)
                STATE["cycles"][key] = turn + 1
            step = cfg["cycle"][turn % len(cfg["cycle"])]
            code, phases = step["status"], step.get("phases", [])
        elif "status" in cfg:
            code, phases = cfg["status"], cfg.get("phases", [])
        elif not have:
            code, phases = 11, []
        else:
            size = cfg.get("sizes", {}).get(key, 0)
            phases = missing(have, size) or [[size, size]]
            code = 1
        declaration = "" if cfg.get("no_declaration") else "<?xml version=\"1.0\"?>"
        text = declaration + "<RESULT><STATUS>%d</STATUS>" % code
        if code == 1:
            text += "<LIST>" + "".join(phase_element(s, e) for s, e in phases) + "</LIST>"
        self.answer(200, text + "</RESULT>")

    def slice(self, key, start, end, body):
        cfg = config()
        with LOCK:
            STATE["slices"] += 1
            number = STATE["slices"]
        if number in cfg.get("drop_slice", []):
            return self.drop()
        if number in cfg.get("fail_slice", []):
            return self.answer(500, "busy", "text/plain")
        if start < 0 or end - start != len(body):
            return self.answer(400, "bad slice", "text/plain")
        with LOCK:
            seed(cfg, key)
            path = os.path.join(DIR, "copy-" + safe(key) + ".bin")
            mode = "r+b" if os.path.exists(path) else "w+b"
            with open(path, mode) as f:
                f.seek(start)
                f.write(body)
            STATE["received"][key] = merge(STATE["received"].get(key, []), start, end)
        self.answer(200, "OK", "text/plain")

    def multipart(self, body):
        cfg = config()
        head = "Content-Type: %s\r\n\r\n" % self.headers.get("Content-Type", "")
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            head.encode() + body)
        parts = []
        if message.is_multipart():
            for n, part in enumerate(message.iter_parts()):
                name = part.get_param("name", header="content-disposition") or ""
                parts.append({
                    "name": name,
                    "filename": part.get_filename(),
                    "type": part.get_content_type() if part.get("Content-Type") else None,
                })
                with open(os.path.join(DIR, "part-%d-%s" % (n, safe(name))), "wb") as f:
                    f.write(part.get_payload(decode=True) or b"")
        with open(os.path.join(DIR, "parts.json.tmp"), "w", encoding="utf-8") as f:
            json.dump(parts, f)
        os.replace(os.path.join(DIR, "parts.json.tmp"), os.path.join(DIR, "parts.json"))
        self.answer(cfg.get("multipart_status", 200), cfg.get("multipart_body", ""),
                    "text/plain")


def phase_element(start, end):
    """A PHASE element; a null START or END is left out, a text one is
    written as it is (the reply of a server that sends what it likes)."""
    attributes = "".join(' %s="%s"' % (name, value)
                         for name, value in (("START", start), ("END", end)) if value is not None)
    return "<PHASE%s/>" % attributes


def watch_parent(parent):
    """Ends the server when the test that started it is gone (a crash
    there leaves no one to stop it)."""
    while os.getppid() == parent:
        time.sleep(1)
    os._exit(0)


def main():
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()

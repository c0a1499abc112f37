#!/usr/bin/env python3
"""The crash handler's upload, end to end, against a crash server of the
test's own on the loopback address: the stand-in client crashes with no
dialog, a report directory and an upload URL; the server reads each post
with the email package's MIME parser (the form as a collector reads it) and
answers as each case asks: a crash id, an HTTP error, too late, or not at all.

    crash_upload_test.py [--runner WRAPPER] [--windows-paths] CLIENT

CLIENT is zrCrashDemoClient of either build; WRAPPER runs it (scripts/wine-run.sh
for the Windows one), and --windows-paths hands it its report directory as
Wine sees the host's files (Z:...). Nothing is sent beyond 127.0.0.1.
"""

import argparse
import email.parser
import email.policy
import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HANDLER_TIMEOUT_S = 10


class CrashServer(http.server.ThreadingHTTPServer):
    """A collector on 127.0.0.1: it keeps every form it was sent."""

    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), CrashRequest)
        self.behaviour = "answer"
        self.forms = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return "http://127.0.0.1:%d/submit" % self.server_address[1]

    def stop(self):
        self.shutdown()
        self.server_close()


def parse_form(content_type, body):
    """The parts of a multipart/form-data body, by field name: (file name, bytes)."""
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\nMIME-Version: 1.0\r\n\r\n" + body)
    if not message.is_multipart() or message.get_content_type() != "multipart/form-data":
        raise ValueError("not a multipart form: " + content_type)
    if message.defects:
        raise ValueError("defects in the form: %r" % (message.defects,))
    fields = {}
    for part in message.iter_parts():
        if part.get_content_disposition() != "form-data":
            raise ValueError("a part that is no form field")
        name = part.get_param("name", header="content-disposition")
        if name in fields:
            raise ValueError("field %s twice" % name)
        fields[name] = (part.get_filename(), part.get_payload(decode=True))
    return fields


class CrashRequest(http.server.BaseHTTPRequestHandler):
    def log_message(self, *arguments):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        server = self.server
        behaviour = server.behaviour
        try:
            fields = parse_form(self.headers.get("Content-Type", ""), body)
            error = None
        except ValueError as problem:
            fields, error = None, str(problem)
        with server.lock:
            server.forms.append({"path": self.path, "fields": fields, "error": error})
            number = len(server.forms)
        if behaviour == "late":
            time.sleep(HANDLER_TIMEOUT_S + 3)
        if behaviour == "error" or error is not None:
            answer, status = b"no\n", 500
        else:
            answer, status = ("CrashID=bp-%d\n" % number).encode(), 200
        try:
            self.send_response(status)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)
        except OSError:
            pass  # the handler gave up on us


class Run:
    def __init__(self, arguments):
        self.arguments = arguments
        self.scratch = tempfile.mkdtemp(prefix="zr-crash-upload-")
        self.reports = os.path.join(self.scratch, "reports")
        self.failures = []
        self.passed = 0

    def client_path(self, path):
        if self.arguments.windows_paths:
            return "Z:" + path.replace("/", "\\")
        return path

    def crash(self, url):
        """Crashes the stand-in once; returns its standard error and how long the handler took."""
        environment = dict(os.environ)
        environment.update({
            "ZR_CRASH_NO_DIALOG": "1",
            "ZR_CRASH_REPORT_DIR": self.client_path(self.reports),
            "ZR_CRASH_UPLOAD_URL": url,
            "XDG_DATA_HOME": os.path.join(self.scratch, "data"),
        })
        command = ([self.arguments.runner] if self.arguments.runner else []) + [self.arguments.client, "segv"]
        started = time.monotonic()
        # The handler shares the client's standard error: reading it to its
        # end waits for the handler too, upload and all.
        finished = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=240)
        self.wait_for_handlers()
        return finished.stderr.decode(errors="replace"), time.monotonic() - started

    def wait_for_handlers(self, timeout_s=60):
        """Until no ticket is being sent and the log has stopped growing."""
        deadline = time.monotonic() + timeout_s
        last = None
        while time.monotonic() < deadline:
            sending = [n for n in self.pending() if n.endswith(".sending")]
            log = os.path.join(self.reports, "KelCrashHandler.log")
            state = (tuple(sorted(os.listdir(self.reports))) if os.path.isdir(self.reports) else (),
                     os.path.getsize(log) if os.path.exists(log) else 0, tuple(self.pending()))
            if not sending and state == last:
                return
            last = state
            time.sleep(1.0)

    def pending(self):
        folder = os.path.join(self.reports, "pending")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def reports_named(self, extension):
        return sorted(n for n in os.listdir(self.reports) if n.endswith(extension)) if os.path.isdir(
            self.reports) else []

    def check(self, case, condition, detail):
        if not condition:
            self.failures.append("%s: %s" % (case, detail))

    def case(self, name, body):
        before = len(self.failures)
        try:
            body(name)
        except Exception as problem:  # a case that breaks is a failed case
            self.failures.append("%s: %r" % (name, problem))
        if len(self.failures) == before:
            self.passed += 1
            print("ok     %s" % name, flush=True)
        else:
            print("FAILED %s" % name, flush=True)
            for failure in self.failures[before:]:
                print("       " + failure, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", default="")
    parser.add_argument("--windows-paths", action="store_true")
    parser.add_argument("client")
    run = Run(parser.parse_args())
    server = CrashServer()
    guids = []

    def sent(name):
        server.behaviour = "answer"
        errors, _ = run.crash(server.url)
        run.check(name, len(server.forms) == 1, "%d posts" % len(server.forms))
        form = server.forms[-1]
        run.check(name, form["error"] is None, form["error"])
        run.check(name, form["path"] == "/submit", form["path"])
        fields = form["fields"] or {}
        run.check(name, sorted(fields) == ["guid", "prod", "prog", "ptime", "upload_file_minidump",
                                           "upload_file_report", "ver"], sorted(fields))
        dump_name, dump = fields.get("upload_file_minidump", (None, b""))
        dumps = run.reports_named(".dmp")
        run.check(name, dumps == [dump_name], "dump %s, report directory %s" % (dump_name, dumps))
        run.check(name, re.fullmatch(r"zrCrashDemoClient-\d+-\d{8}T\d{6}\.dmp", dump_name or ""), dump_name)
        run.check(name, dump.startswith(b"MDMP"), dump[:8])
        with open(os.path.join(run.reports, dumps[0]), "rb") as kept:
            run.check(name, kept.read() == dump, "the dump sent is not the dump kept")
        report_name, report = fields.get("upload_file_report", (None, b""))
        run.check(name, report_name == dump_name[:-4] + ".txt", report_name)
        run.check(name, b"\nStack Trace:\n" in report and b"writeThroughNull" in report, report[:300])
        run.check(name, fields.get("prod", (None, b""))[1] == b"KelLive", fields.get("prod"))
        run.check(name, fields.get("ver", (None, b""))[1].startswith(b"KelLive.1.918 - "), fields.get("ver"))
        run.check(name, fields.get("prog", (None, b""))[1] == b"zrCrashDemoClient", fields.get("prog"))
        run.check(name, fields.get("ptime", (None, b"x"))[1].isdigit(), fields.get("ptime"))
        guid = fields.get("guid", (None, b""))[1]
        run.check(name, re.fullmatch(rb"[0-9a-f]{32}", guid), guid)
        guids.append(guid)
        crash_id = os.path.join(run.reports, dumps[0][:-4] + ".crashid")
        run.check(name, os.path.exists(crash_id) and open(crash_id).read() == "bp-1\n", "no crash id kept")
        run.check(name, run.pending() == [], run.pending())
        if not run.arguments.windows_paths:
            run.check(name, "KelCrashHandler: Report sent: bp-1" in errors, errors)

    def kept(behaviour):
        def body(name):
            server.behaviour = behaviour
            url = server.url
            if behaviour == "down":
                with socket.socket() as closed:
                    closed.bind(("127.0.0.1", 0))
                    url = "http://127.0.0.1:%d/submit" % closed.getsockname()[1]
            tickets_before = len([n for n in run.pending() if n.endswith(".ticket")])
            errors, took = run.crash(url)
            tickets = [n for n in run.pending() if n.endswith(".ticket")]
            run.check(name, len(tickets) == tickets_before + 1, "pending: %s" % run.pending())
            if behaviour == "late":
                run.check(name, took < HANDLER_TIMEOUT_S + 60, "took %.1f s" % took)
            if not run.arguments.windows_paths:
                run.check(name, "KelCrashHandler: Report kept, will be sent later (" in errors, errors)
        return body

    def later(name):
        server.behaviour = "answer"
        posts_before = len(server.forms)
        waiting = len(run.pending())
        run.crash(server.url)
        run.check(name, len(server.forms) - posts_before == waiting + 1,
                  "%d posts for %d waiting and one new" % (len(server.forms) - posts_before, waiting))
        run.check(name, run.pending() == [], run.pending())
        run.check(name, all(f["error"] is None for f in server.forms), [f["error"] for f in server.forms])
        run.check(name, len(run.reports_named(".crashid")) == len(run.reports_named(".dmp")),
                  "crash ids %s for dumps %s" % (run.reports_named(".crashid"), run.reports_named(".dmp")))
        guid = server.forms[-1]["fields"]["guid"][1]
        run.check(name, guids and guid == guids[0], "the client id changed: %s, %s" % (guids, guid))

    try:
        run.case("report sent, its crash id kept", sent)
        run.case("server answers HTTP 500: report kept", kept("error"))
        run.case("server answers too late: report kept after the time-out", kept("late"))
        run.case("no server: report kept", kept("down"))
        run.case("next handler sends the kept reports with its own", later)
    finally:
        server.stop()
        shutil.rmtree(run.scratch, ignore_errors=True)
    print("%d passed, %d failed" % (run.passed, len(run.failures)))
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())

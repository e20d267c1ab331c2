#!/usr/bin/env python3
"""A server that misbehaves. faults.py KESTREL faults

Between the program and a real server stands one that answers one kind of request in its own way. Each fault ends with one
sentence and 1, nothing of the publication is visible, and the password is in nothing that is said.
"""
import base64
import http.client
import http.server
import ssl
import subprocess
import threading
import urllib.parse

from server import DATABASE, PASSWORD, Stores, check, run_case

BASIC = base64.b64encode(f"anna:{PASSWORD}".encode()).decode()


class Handler(http.server.BaseHTTPRequestHandler):
    """Hands on what the fault is not about. `fault` is a name of a method here, `about` a piece of the SQL."""

    protocol_version = "HTTP/1.1"
    store = fault = about = None
    released = threading.Event()
    asked, further = 0, []  # of this connection; whether any was asked more than once

    def log_message(self, *_):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length)
        asked = urllib.parse.unquote_plus(self.path).encode() + body
        self.asked += 1
        if self.asked > 1:
            self.further.append(asked)
        if self.fault and self.about in asked:
            getattr(self, self.fault)()
            return
        connection = http.client.HTTPConnection("127.0.0.1", self.store.port, timeout=60)
        headers = {name: self.headers[name] for name in ("Content-Type", "Content-Encoding", "Authorization") if self.headers[name]}
        connection.request("POST", self.path, body, headers)
        answer = connection.getresponse()
        self.answer(answer.status, answer.read())

    def answer(self, status, body, length=None, **headers):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        for name, value in headers.items():
            self.send_header(name.replace("_", "-"), value)
        self.end_headers()
        self.wfile.write(body)

    def dies(self):
        self.close_connection = True

    def stalls(self):
        self.released.wait()
        self.close_connection = True

    def stalls_in_the_answer(self):
        self.answer(200, b"", length=1000)
        self.wfile.flush()
        self.stalls()

    def is_full(self):
        self.answer(500, b"Code: 243, e.displayText() = DB::Exception: Cannot reserve 1.00 MiB, not enough space, e.what() = DB::Exception")

    def is_full_later(self):
        self.answer(500, b"Poco::Exception. Code: 1000, e.code() = 28, e.displayText() = DB::Exception: No space left on device, e.what() = x")

    def breaks_off(self):
        self.answer(500, b"Code: 241, e.displayText() = DB::Exc", length=4000)
        self.close_connection = True

    def says_well_and_fails(self):
        self.answer(200, b"Code: 241, e.displayText() = DB::Exception: Memory limit exceeded, e.what() = DB::Exception")

    def fails_in_a_header(self):
        self.answer(200, b"Code: 241. DB::Exception: Memory limit exceeded. (MEMORY_LIMIT_EXCEEDED) (version 23.8.2.7)",
                    X_ClickHouse_Exception_Code="241")

    def has_no_end(self):
        self.send_response(200)
        self.end_headers()
        self.close_connection = True

    def tells_the_password(self):
        self.answer(500, f"Code: 1, DB::Exception: {self.headers['Authorization']} {PASSWORD} {PASSWORD}".encode())

    def redirects(self):
        self.answer(307, b"", Location="http://127.0.0.1:1/" + PASSWORD)

    def is_a_web_server(self):
        self.answer(404, b"<html>\x1b[31mNot found</html>")

    def has_old_tables(self):
        self.answer(404, b"Code: 60, e.displayText() = DB::Exception: Table kestrel.schema_version doesn't exist., e.what() = x")

    def has_no_such_column(self):
        self.answer(500, b"Code: 16, e.displayText() = DB::Exception: No such column path_key in table files, e.what() = DB::Exception")

    def has_too_many_parts(self):
        self.answer(500, b"Code: 252, e.displayText() = DB::Exception: Too many parts (300). Merges are processing, e.what() = x")


# What happens, to which request, and what the sentence has.
INSERTS = (b"INSERT INTO folders", b"INSERT INTO files", b"INSERT INTO snapshots")
ASKS = (b"schema_version", b"FROM snapshots")
FAULTS = [("dies", (*ASKS, *INSERTS), b"connection to"),
          ("stalls", (ASKS[1], INSERTS[1], INSERTS[2]), b"1 seconds; --timeout"),
          ("stalls_in_the_answer", (INSERTS[2],), b"--timeout"),
          ("is_full", INSERTS, b"is full"),
          ("is_full_later", INSERTS[1:2], b"is full"),
          ("breaks_off", INSERTS, b"127.0.0.1"),
          ("says_well_and_fails", (*ASKS, *INSERTS), b"Memory limit exceeded"),
          ("fails_in_a_header", (*ASKS, *INSERTS), b"Memory limit exceeded"),
          ("has_no_end", INSERTS[2:], b"breaks off"),
          ("tells_the_password", (*ASKS, *INSERTS), "…".encode()),
          ("redirects", (ASKS[0], INSERTS[1]), b"elsewhere"),
          ("is_a_web_server", (ASKS[0], INSERTS[0]), b"ClickHouse"),
          ("has_old_tables", ASKS[:1], b"schema.sql"),
          ("has_no_such_column", INSERTS[1:2], b"path_key"),
          ("has_too_many_parts", INSERTS[1:2], b"Too many parts")]


def faults(machine):
    code, _, said = machine.call("publish", "--to", "store.example")
    check(code == 2 and b"http" in said, f"a wrong URL is told before there is a scan: {said}")
    (machine.tree / "a").write_text("a")
    machine.scan()
    with Stores(1) as [store]:
        Handler.store = store
        proxy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        proxy.daemon_threads = True
        threading.Thread(target=proxy.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{proxy.server_port}/{DATABASE}"
        who = {"KESTREL_FLEET_USER": "anna", "KESTREL_FLEET_PASSWORD": PASSWORD}

        def attempt(address, *options, **environment):
            code, out, said = machine.call("publish", "--files", "--to", address, *options, "--timeout", "1", **{**who, **environment})
            check(PASSWORD.encode() not in out + said and BASIC.encode() not in out + said, f"the password is told: {said}")
            return code, out, said

        for fault, requests, words in FAULTS:
            for about in requests:
                Handler.fault, Handler.about = fault, about
                code, out, said = attempt(url)
                name = f"{fault} at {about.decode()}"
                check(code == 1 and out == b"", f"{name}: ends with {code} {out}")
                check(said.startswith(b"kestrel: ") and said.count(b"\n") == 1 and b"\x1b" not in said, f"{name}: one sentence, and not {said}")
                check(words in said, f"{name}: says {said}")
                check(store.number("SELECT count() FROM current") == 0, f"{name}: nothing is visible")
        Handler.fault = None
        Handler.released.set()
        code, _, said = attempt(url)
        check(code == 0 and store.number("SELECT count() FROM current") == 1, f"then all is well: {said}")
        # A server may leave the end of a form unread, which it would take for the next request.
        check(Handler.further == [], f"each request has a connection of its own, not {Handler.further}")
        # What is there is there, though nothing could be cleared.
        Handler.fault, Handler.about = "is_full", b"ALTER TABLE"
        store.sql(f"INSERT INTO files (host, volume, publication) SELECT host, volume, {1_600_000_000 << 32} FROM current")
        code, out, said = attempt(url)
        check(code == 0 and b"Published" in out and b"could not be cleared" in said, f"clearing fails: {code} {said}")
        Handler.fault = None

        store.sql("DROP TABLE schema_version")
        for version, words in ((0, b"older version"), (2, b"later version")):
            store.sql(f"CREATE VIEW schema_version AS SELECT {version} AS version")
            code, _, said = attempt(url)
            check(code == 1 and words in said, f"tables of version {version}: {said}")
            store.sql("DROP TABLE schema_version")
        store.sql("CREATE VIEW schema_version AS SELECT 1 AS version")

        # A certificate that nobody vouches for, the same when it is named, and one of another host.
        for name, hosts in (("right", "IP:127.0.0.1"), ("wrong", "DNS:elsewhere.example")):
            certificate = machine.folder / f"{name}.pem"
            made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=test",
                                   "-addext", f"subjectAltName={hosts}", "-keyout", certificate, "-out", machine.folder / "part"],
                                  capture_output=True)
            if made.returncode != 0:
                print("openssl makes no certificate here: TLS was not tried")
                break
            certificate.write_text(certificate.read_text() + (machine.folder / "part").read_text())
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate)
            secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
            secure.daemon_threads = True
            secure.handle_error = lambda *_: None
            secure.socket = context.wrap_socket(secure.socket, server_side=True)
            threading.Thread(target=secure.serve_forever, daemon=True).start()
            address = f"https://127.0.0.1:{secure.server_port}/{DATABASE}"
            before = store.number("SELECT count() FROM snapshots")
            code, _, said = attempt(address)
            check(code == 1 and b"certificate" in said, f"a certificate of nobody: {said}")
            code, _, said = attempt(address, "--ca", str(machine.folder / "part"))
            if name == "right":
                check(code == 0, f"a certificate that is trusted: {said}")
            else:
                check(code == 1 and b"certificate" in said and store.number("SELECT count() FROM snapshots") == before,
                      f"a certificate of another host: {said}")
        code, _, said = attempt(url.replace("http:", "https:"))
        check(code == 1 and b"encrypted" in said and b"http://" in said, f"a server that does not encrypt: {said}")
        code, _, said = attempt(f"http://anna:{PASSWORD}@127.0.0.1:{proxy.server_port}/{DATABASE}")
        check(code == 2 and b"KESTREL_FLEET_PASSWORD" in said, f"a password in the URL: {said}")
    code, _, said = attempt(store.url())
    check(code == 1 and b"reached" in said, f"a server that is gone: {said}")


run_case({"faults": faults})

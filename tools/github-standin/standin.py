#!/usr/bin/python3
"""A local stand-in for the services Revlane talks to (GitHub's GraphQL and REST
APIs, and later OAuth, feedback and updates), for tests, benchmarks and the demo.

Served without a script:
  POST /graphql                                 fixtures/graphql/{operationName}.json
  GET  /repos/{o}/{r}/actions/workflows         fixtures/rest/repos/{o}/{r}/workflows.json
  GET  /repos/{o}/{r}/contents/{path}           files put through the control API, then
                                                fixtures/rest/repos/{o}/{r}/contents/{path}
  POST /repos/{o}/{r}/actions/workflows/{id}/dispatches   204 when the body has "ref"
  POST /api/feedback                            201, or 422 with per-field "errors"
  GET  /releases/{path}                         files of the releases directory (release
                                                documents and artifacts); with the query
                                                "chunked" sent without a Content-Length
  GET  /login/oauth/authorize                   302 to redirect_uri with a code and the state
  POST /login/oauth/access_token                a token for a code, its PKCE verifier, the
                                                client credentials and the redirect URI
  GET  /avatars/{path}?s=N                      a plain square PNG of N pixels (460 without
                                                s, as GitHub's avatar host), its colour
                                                drawn from the path

GitHub's avatar addresses in any answer (https://avatars.githubusercontent.com/...)
are pointed at the stand-in's own /avatars/, so that a page showing the answers
fetches nothing from outside the machine. Avatar requests are neither recorded nor
counted as requests or connections; /__standin/stats counts them apart.

It listens on 127.0.0.1 (port 0 by default: the kernel picks one) and prints the
chosen port as the first line of standard output. Answers come from fixture files;
a control API on the same server lets a test script the next answers, read the
requests received and the number of TCP connections accepted:

  POST /__standin/script     queue one scripted answer (JSON, see Script below)
  POST /__standin/files      put a file into a repository's contents:
                             {"owner", "repository", "path", "content" (with an optional
                             "encoding" to write it in) or "content_base64", "content_type"}
  GET  /__standin/requests   every request received (control requests excluded)
  GET  /__standin/stats      {"connections": N, "requests": N, "scripts_pending": N, "avatars": N}
  GET  /__standin/oauth      the OAuth application, authorizations seen, tokens issued
  POST /__standin/oauth      {"client_id", "client_secret"}: register other credentials
  POST /__standin/reset      forget requests, scripts and counters
  POST /__standin/releases   {"directory": DIR}: serve /releases/ from DIR (kept by reset)

Standard library only; run it with Debian's /usr/bin/python3.
"""

import argparse
import base64
import functools
import hashlib
import json
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote

CONTROL_PREFIX = "/__standin/"
AVATAR_HOST = b"https://avatars.githubusercontent.com/"
AVATAR_PREFIX = "/avatars/"


class Script:
    """One scripted answer.

    match:   {"method": ..., "path": ..., "operationName": ...}; every given member must
             equal the request's (path compared without the query string).
    status:  the status code (default 200).
    headers: list of [name, value] pairs, sent as given (values are written as
             latin-1, so "\u00ff" sends the byte 0xff).
    body:    a JSON value (sent as compact JSON) or, with "body_text", raw text, or
             with "body_base64", raw bytes.
    delay:   seconds to wait before answering.
    stall:   accept the request and never answer (until the server stops).
    dribble: {"chunk": bytes, "interval": seconds}: send the body slowly.
    trickle: seconds: announce the body's length, then send it one byte per interval,
             as a link that never quite stalls; ends quietly when the client leaves.
    truncate: announce the full length but close after this many body bytes.
    reset:   announce the full length, send this many body bytes, then reset the
             connection (a TCP RST, as a dropped link or a crashed proxy does).
    repeat:  answer every matching request, not only the next one.
    """

    def __init__(self, answer):
        self.match = answer.get("match", {})
        self.status = int(answer.get("status", 200))
        self.headers = [(str(k), str(v)) for k, v in answer.get("headers", [])]
        if "body_base64" in answer:
            self.body = base64.b64decode(answer["body_base64"])
        elif "body_text" in answer:
            self.body = answer["body_text"].encode("utf-8")
        elif "body" in answer:
            self.body = json.dumps(answer["body"], separators=(",", ":")).encode("utf-8")
            if not any(k.lower() == "content-type" for k, _ in self.headers):
                self.headers.append(("Content-Type", "application/json; charset=utf-8"))
        else:
            self.body = b""
        self.delay = float(answer.get("delay", 0))
        self.stall = bool(answer.get("stall", False))
        self.dribble = answer.get("dribble")
        self.trickle = answer.get("trickle")
        self.truncate = answer.get("truncate")
        self.reset = answer.get("reset")
        self.repeat = bool(answer.get("repeat", False))

    def matches(self, request):
        for key, value in self.match.items():
            if request.get(key) != value:
                return False
        return True


class State:
    def __init__(self, fixtures):
        self.fixtures = fixtures
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.reset()

    def reset(self):
        with self.lock:
            self.requests = []
            self.scripts = []
            self.connections = 0
            self.avatars = 0
            self.files = {}
            self.feedback_count = 0
            self.oauth = OAuthServer()
            self.generation = getattr(self, "generation", 0) + 1

    def take_script(self, request):
        with self.lock:
            for index, script in enumerate(self.scripts):
                if script.matches(request):
                    if not script.repeat:
                        del self.scripts[index]
                    return script
        return None


def fixture_path(state, *parts):
    path = os.path.realpath(os.path.join(state.fixtures, *parts))
    root = os.path.realpath(state.fixtures)
    if not path.startswith(root + os.sep):
        return None
    return path


def json_answer(status, value, extra_headers=()):
    headers = [("Content-Type", "application/json; charset=utf-8")] + default_rate_limit_headers() + list(extra_headers)
    return status, headers, json.dumps(value).encode("utf-8")


def not_found():
    return json_answer(404, {"message": "Not Found", "documentation_url": "https://docs.github.com/rest"})


def answer_graphql(state, request):
    operation = request.get("operationName")
    path = fixture_path(state, "graphql", f"{operation}.json") if operation else None
    if path and os.path.isfile(path):
        with open(path, "rb") as f:
            return json_answer(200, json.loads(f.read()))
    return json_answer(200, {"data": None, "errors": [{"message": f"unknown operation {operation!r}"}]})


def answer_workflows(state, request, owner, repo):
    path = fixture_path(state, "rest", "repos", owner, repo, "workflows.json")
    if not path or not os.path.isfile(path):
        return not_found()
    with open(path, "rb") as f:
        return json_answer(200, json.loads(f.read()))


def answer_contents(state, request, owner, repo, file_path):
    with state.lock:
        stored = state.files.get((owner, repo, file_path))
    if stored is None:
        path = fixture_path(state, "rest", "repos", owner, repo, "contents", *file_path.split("/"))
        if not path or not os.path.isfile(path):
            return not_found()
        with open(path, "rb") as f:
            stored = (f.read(), "text/plain; charset=utf-8")
    content, content_type = stored
    headers = [("Content-Type", content_type)] + default_rate_limit_headers()
    return 200, headers, content


def answer_dispatch(state, request, owner, repo, workflow_id):
    if not os.path.isfile(fixture_path(state, "rest", "repos", owner, repo, "workflows.json") or ""):
        return not_found()
    body = request.get("json")
    if not isinstance(body, dict) or not isinstance(body.get("ref"), str):
        return json_answer(422, {"message": "Invalid request.\n\n\"ref\" wasn't supplied.",
                                 "documentation_url": "https://docs.github.com/rest"})
    return 204, default_rate_limit_headers(), b""


FEEDBACK_KINDS = ("bug", "feature_request", "other")


def answer_feedback(state, request):
    body = request.get("json")
    errors = {}
    if not isinstance(body, dict):
        return json_answer(400, {"message": "expected a JSON object"})
    if not isinstance(body.get("email"), str):
        errors["email"] = "must be a string"
    if body.get("kind") not in FEEDBACK_KINDS:
        errors["kind"] = "is not included in the list"
    if not isinstance(body.get("body"), str) or not body.get("body").strip():
        errors["body"] = "can't be blank"
    if errors:
        return json_answer(422, {"errors": errors})
    with state.lock:
        state.feedback_count += 1
        number = state.feedback_count
    return json_answer(201, {"id": number})


# --- Releases: the update server's release documents and artifacts ---------------

def answer_release(state, request):
    directory = getattr(state, "releases", None)
    if not directory:
        return not_found()
    relative = unquote(request["path"][len("/releases/"):])
    path = os.path.realpath(os.path.join(directory, relative))
    root = os.path.realpath(directory)
    if not path.startswith(root + os.sep) or not os.path.isfile(path):
        return not_found()
    with open(path, "rb") as handle:
        content = handle.read()
    content_type = "application/json" if path.endswith(".json") else "application/octet-stream"
    query = request["target"].split("?", 1)[1] if "?" in request["target"] else ""
    if "chunked" in query.split("&"):
        framed = b"".join(b"%x\r\n%s\r\n" % (len(content[i:i + 8192]), content[i:i + 8192])
                          for i in range(0, len(content), 8192)) + b"0\r\n\r\n"
        return 200, [("Content-Type", content_type), ("Transfer-Encoding", "chunked")], framed
    return 200, [("Content-Type", content_type)], content


# --- Avatars, served from the loopback in place of GitHub's avatar host ------------

def local_avatars(body, base):
    """The answer with GitHub's avatar addresses pointed at the stand-in's own."""
    return body.replace(AVATAR_HOST, base.encode("ascii") + AVATAR_PREFIX.encode("ascii"))


@functools.lru_cache(maxsize=256)
def avatar_png(path, size):
    """A square PNG of one colour, the colour drawn from the avatar's path."""
    colour = hashlib.sha1(path.encode("utf-8")).digest()[:3]
    row = b"\x00" + colour * size  # filter type 0, then RGB pixels

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * size)) +
            chunk(b"IEND", b""))


def answer_avatar(path, query):
    try:
        size = min(max(int(parse_qs(query).get("s", ["460"])[0]), 1), 460)
    except ValueError:
        size = 460
    return 200, [("Content-Type", "image/png"), ("Cache-Control", "max-age=3600")], avatar_png(path, size)


def segments(path):
    return [unquote(part) for part in path.strip("/").split("/")]


def answer_from_fixtures(state, request):
    """The default answer of a request no script claimed: (status, headers, body)."""
    method, path = request["method"], request["path"]
    if getattr(state, "data_set", None) is not None:
        answer = state.data_set.answer(request)
        if answer is not None:
            return answer
    if path in ("/login/oauth/authorize", "/login/oauth/access_token"):
        return answer_oauth(state, request)
    if method == "POST" and path.endswith("/graphql"):
        return answer_graphql(state, request)
    if method == "POST" and path == "/api/feedback":
        return answer_feedback(state, request)
    if method == "GET" and path.startswith("/releases/"):
        return answer_release(state, request)
    parts = segments(path)
    if len(parts) >= 3 and parts[0] == "repos":
        owner, repo, rest = parts[1], parts[2], parts[3:]
        if method == "GET" and rest == ["actions", "workflows"]:
            return answer_workflows(state, request, owner, repo)
        if method == "GET" and len(rest) >= 2 and rest[0] == "contents":
            return answer_contents(state, request, owner, repo, "/".join(rest[1:]))
        if method == "POST" and len(rest) == 4 and rest[:2] == ["actions", "workflows"] and rest[3] == "dispatches":
            return answer_dispatch(state, request, owner, repo, rest[2])
    return not_found()


# --- OAuth (authorization code with PKCE), as GitHub plays it ---------------------

class OAuthServer:
    """The registered OAuth application, the codes handed out by /login/oauth/authorize
    and the tokens issued for them. Codes are single-use."""

    def __init__(self):
        self.client_id = os.environ.get("REVLANE_STANDIN_OAUTH_CLIENT_ID", "Iv1.0standin0client")
        self.client_secret = os.environ.get("REVLANE_STANDIN_OAUTH_CLIENT_SECRET",
                                            "0standin0secret0not0a0real0one000000000")
        self.codes = {}
        self.issued = []
        self.authorizations = []


def oauth_error(error, description):
    # GitHub answers a refused exchange with status 200 and an error object.
    return json_answer(200, {"error": error, "error_description": description,
                             "error_uri": "https://docs.github.com/apps/managing-oauth-apps/"
                                          "troubleshooting-oauth-app-access-token-request-errors/#" + error})


def s256(verifier):
    import hashlib
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).decode("ascii").rstrip("=")


def answer_oauth(state, request):
    from urllib.parse import parse_qsl, urlencode
    import secrets
    oauth = state.oauth
    if request["path"] == "/login/oauth/authorize" and request["method"] == "GET":
        query = request["target"].split("?", 1)[1] if "?" in request["target"] else ""
        params = dict(parse_qsl(query, keep_blank_values=True))
        with state.lock:
            oauth.authorizations.append(params)
        if params.get("client_id") != oauth.client_id or "redirect_uri" not in params:
            return 404, [("Content-Type", "text/plain; charset=utf-8")], b"unknown OAuth application"
        code = secrets.token_hex(10)
        with state.lock:
            oauth.codes[code] = {"challenge": params.get("code_challenge"),
                                 "method": params.get("code_challenge_method"),
                                 "redirect_uri": params["redirect_uri"],
                                 "scope": params.get("scope", "")}
        answer = [("code", code)] + ([("state", params["state"])] if "state" in params else [])
        location = params["redirect_uri"] + ("&" if "?" in params["redirect_uri"] else "?") + urlencode(answer)
        return 302, [("Location", location), ("Content-Length", "0")], b""
    if request["path"] == "/login/oauth/access_token" and request["method"] == "POST":
        form = dict(parse_qsl(request["body"], keep_blank_values=True))
        client_id, client_secret = form.get("client_id"), form.get("client_secret")
        for name, value in request["headers"]:
            if name.lower() == "authorization" and value.startswith("Basic "):
                from urllib.parse import unquote_plus
                user, _, password = base64.b64decode(value[6:]).decode("utf-8").partition(":")
                client_id, client_secret = unquote_plus(user), unquote_plus(password)
        if client_id != oauth.client_id or client_secret != oauth.client_secret:
            return oauth_error("incorrect_client_credentials",
                               "The client_id and/or client_secret passed are incorrect.")
        if form.get("grant_type") != "authorization_code":
            return oauth_error("unsupported_grant_type", "The grant type is not supported.")
        with state.lock:
            grant = oauth.codes.pop(form.get("code", ""), None)
        if grant is None:
            return oauth_error("bad_verification_code", "The code passed is incorrect or expired.")
        if form.get("redirect_uri") != grant["redirect_uri"]:
            return oauth_error("redirect_uri_mismatch", "The redirect_uri MUST match the registered callback URL "
                                                        "for this application.")
        verifier = form.get("code_verifier")
        if grant["challenge"] is not None and (grant["method"] != "S256" or verifier is None
                                               or s256(verifier) != grant["challenge"]):
            return oauth_error("invalid_grant", "The code_verifier does not match the code_challenge.")
        token = "gho_standin" + secrets.token_hex(16)
        with state.lock:
            oauth.issued.append(token)
        return json_answer(200, {"access_token": token, "token_type": "bearer",
                                 "scope": grant["scope"].replace(" ", ",")})
    return not_found()


def control_oauth(state, method, body):
    """GET: the application, the authorization requests seen and the tokens issued.
    POST {"client_id", "client_secret"}: registers other credentials."""
    oauth = state.oauth
    with state.lock:
        if method == "POST":
            change = json.loads(body or b"{}")
            oauth.client_id = change.get("client_id", oauth.client_id)
            oauth.client_secret = change.get("client_secret", oauth.client_secret)
        return 200, {"client_id": oauth.client_id, "client_secret": oauth.client_secret,
                     "authorizations": list(oauth.authorizations), "issued": list(oauth.issued)}


def default_rate_limit_headers():
    return [
        ("X-RateLimit-Limit", "5000"),
        ("X-RateLimit-Remaining", "4990"),
        ("X-RateLimit-Reset", "1765800000"),
        ("X-RateLimit-Used", "10"),
    ]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "revlane-standin"
    # Small answers go out at once instead of waiting on the client's delayed ACK.
    disable_nagle_algorithm = True

    def setup(self):
        super().setup()
        self.counted_generation = None

    def count_connection(self):
        # A connection counts once it carries a request to a served endpoint; control
        # requests do not count, so reading the stats does not change them.
        state = self.server.state
        with state.lock:
            if self.counted_generation != state.generation:
                self.counted_generation = state.generation
                state.connections += 1

    def log_message(self, format, *args):  # quiet: tests read the request log instead
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_PUT(self):
        self.handle_any()

    def do_DELETE(self):
        self.handle_any()

    def do_PATCH(self):
        self.handle_any()

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def handle_any(self):
        state = self.server.state
        body = self.read_body()
        path, _, query = self.path.partition("?")
        if path.startswith(CONTROL_PREFIX):
            return self.handle_control(path[len(CONTROL_PREFIX):], body)
        if self.command == "GET" and path.startswith(AVATAR_PREFIX):
            with state.lock:
                state.avatars += 1
            return self.respond(*answer_avatar(path, query))
        base = "http://127.0.0.1:%d" % self.server.server_address[1]

        self.count_connection()
        request = {
            "method": self.command,
            "path": path,
            "target": self.path,
            "headers": [[k, v] for k, v in self.headers.raw_items()],
            "body": body.decode("utf-8", errors="replace"),
        }
        try:
            parsed = json.loads(body) if body else None
        except ValueError:
            parsed = None
        if isinstance(parsed, dict):
            request["json"] = parsed
            if isinstance(parsed.get("operationName"), str):
                request["operationName"] = parsed["operationName"]
        with state.lock:
            state.requests.append(request)

        script = state.take_script(request)
        if script is None:
            status, headers, payload = answer_from_fixtures(state, request)
            return self.respond(status, headers, local_avatars(payload, base))
        if script.stall:
            state.stopping.wait()
            self.close_connection = True
            return
        if script.delay:
            time.sleep(script.delay)
        body = local_avatars(script.body, base)
        if script.reset is not None:
            return self.respond_then_reset(script.status, script.headers, body, int(script.reset))
        if script.trickle is not None:
            return self.respond_trickling(script.status, script.headers, body, float(script.trickle))
        self.respond(script.status, script.headers, body, script.dribble, script.truncate)

    def handle_control(self, action, body):
        state = self.server.state
        if action == "script" and self.command == "POST":
            answers = json.loads(body)
            scripts = [Script(s) for s in (answers if isinstance(answers, list) else [answers])]
            with state.lock:
                state.scripts.extend(scripts)
            return self.respond_json(200, {"queued": len(scripts)})
        if action == "files" and self.command == "POST":
            answer = json.loads(body)
            if "content_base64" in answer:
                content = base64.b64decode(answer["content_base64"])
            else:
                content = answer.get("content", "").encode(answer.get("encoding", "utf-8"))
            content_type = answer.get("content_type", "text/plain; charset=utf-8")
            with state.lock:
                state.files[(answer["owner"], answer["repository"], answer["path"])] = (content, content_type)
            return self.respond_json(200, {"stored": len(content)})
        if action == "requests" and self.command == "GET":
            with state.lock:
                return self.respond_json(200, list(state.requests))
        if action == "stats" and self.command == "GET":
            with state.lock:
                stats = {"connections": state.connections, "requests": len(state.requests),
                         "scripts_pending": len(state.scripts), "avatars": state.avatars}
            return self.respond_json(200, stats)
        if action == "releases" and self.command == "POST":
            state.releases = json.loads(body).get("directory")
            return self.respond_json(200, {})
        if action == "oauth":
            return self.respond_json(*control_oauth(state, self.command, body))
        if action.startswith("demo") and getattr(state, "data_set", None) is not None:
            status = state.data_set.control(action, self.command)
            if status is not None:
                return self.respond_json(200, status)
        if action == "reset" and self.command == "POST":
            state.reset()
            return self.respond_json(200, {})
        return self.respond_json(404, {"message": f"no control action {action!r}"})

    def respond_json(self, status, value):
        payload = json.dumps(value).encode("utf-8")
        self.respond(status, [("Content-Type", "application/json")], payload)

    def respond(self, status, headers, body, dribble=None, truncate=None):
        reason = self.responses.get(status, ("Status",))[0]
        head = [f"HTTP/1.1 {status} {reason}\r\n".encode("latin-1")]
        names = {k.lower() for k, _ in headers}
        for name, value in headers:
            head.append(f"{name}: {value}\r\n".encode("latin-1"))
        if "content-length" not in names and "transfer-encoding" not in names:
            head.append(f"Content-Length: {len(body)}\r\n".encode())
        head.append(b"\r\n")
        head = b"".join(head)
        if truncate is None and not dribble:
            self.wfile.write(head + body)
            self.wfile.flush()
            return
        self.wfile.write(head)
        if truncate is not None:
            self.wfile.write(body[: int(truncate)])
            self.wfile.flush()
            self.close_connection = True
            return
        if dribble:
            chunk = max(1, int(dribble.get("chunk", 1)))
            interval = float(dribble.get("interval", 0.1))
            for start in range(0, len(body), chunk):
                self.wfile.write(body[start:start + chunk])
                self.wfile.flush()
                if state_stopping(self):
                    break
                time.sleep(interval)
            return
        self.wfile.write(body)
        self.wfile.flush()


    def respond_trickling(self, status, headers, body, interval):
        """Sends the head at once, then the body a byte at a time: every byte is progress,
        so only a deadline on the whole request ends it early."""
        self.respond(status, headers + [("Content-Length", str(len(body)))], b"", truncate=0)
        try:
            for index in range(len(body)):
                if state_stopping(self):
                    break
                time.sleep(interval)
                self.wfile.write(body[index:index + 1])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up
        self.close_connection = True

    def respond_then_reset(self, status, headers, body, sent):
        """Sends the head and the first `sent` body bytes, then aborts the connection:
        with a zero linger time, closing sends a reset instead of the orderly end."""
        self.respond(status, headers + [("Content-Length", str(len(body)))], b"", truncate=0)
        self.wfile.write(body[:sent])
        self.wfile.flush()
        self.rfile.close()  # the last reference that keeps the socket open besides ours
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()
        self.close_connection = True


def state_stopping(handler):
    return handler.server.state.stopping.is_set()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128


# --- Data sets: whole made-up GitHub worlds (the demo) under data-sets/NAME/ ---------

def load_data_set(args, port):
    import importlib.util
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data-sets", args.data_set, "data_set.py")
    spec = importlib.util.spec_from_file_location("standin_data_set_" + args.data_set, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.load(f"http://127.0.0.1:{port}", json_answer,
                       {"interval": args.arrival_interval, "first_arrival": args.first_arrival})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--releases", default=None, help="directory served under /releases/")
    parser.add_argument("--fixtures", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"))
    parser.add_argument("--data-set", default=None, choices=["demo"],
                        help="answer from a data set of data-sets/NAME instead of the fixtures")
    parser.add_argument("--arrival-interval", type=float, default=45.0,
                        help="seconds between the data set's arriving review requests")
    parser.add_argument("--first-arrival", type=float, default=None,
                        help="seconds until the first arriving review request (default: the interval)")
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(args.fixtures)
    server.state.releases = args.releases
    server.state.data_set = load_data_set(args, server.server_address[1]) if args.data_set else None
    print(server.server_address[1], flush=True)

    import signal

    stop_requested = False

    def stop(signum, frame):
        # Runs on the main thread between two of its steps, which may hold any lock
        # (starting a request's thread takes some): it only asks the loop to end.
        nonlocal stop_requested
        stop_requested = True

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    server.timeout = 0.2
    try:
        while not stop_requested:
            server.handle_request()
    finally:
        server.state.stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()

"""The review-requested search done by GitHub's command-line client (Debian's `gh`)
and by Revlane's headless host, both against the GitHub stand-in. Prints figures;
asserts nothing.

gh only speaks https to a GH_HOST, so the stand-in gets a TLS front on loopback with a
throwaway self-signed certificate made for this run and trusted through SSL_CERT_FILE
(which Go honours). gh sends our own GraphQL document (`gh api graphql`), so both ask
the same question; Revlane talks plain http to the stand-in, as it is configured to.

  one-shot: start the program, run one search, print the answer, exit (wall and CPU);
  warm:     one search in an already running Revlane (the monitor's path), for scale."""
import argparse
import http.client
import http.server
import json
import os
import resource
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop_harness import GithubStandin, clear_token, start_keyring, store_token  # noqa: E402

DOCUMENT = os.path.join(ROOT, "libs", "github", "graphql", "operations.graphql")
SEARCH = "is:open is:pr archived:false review-requested:%s"


def make_certificate(directory):
    cert, key = os.path.join(directory, "cert.pem"), os.path.join(directory, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out", cert],
                   check=True, capture_output=True, timeout=60)
    return cert, key


class TlsFront:
    """https://127.0.0.1:PORT/api/... -> the stand-in's http://127.0.0.1:PORT/..."""

    def __init__(self, backend_port, cert, key):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def forward(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else None
                path = self.path[len("/api"):] if self.path.startswith("/api/") else self.path
                connection = http.client.HTTPConnection("127.0.0.1", backend_port, timeout=30)
                headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
                connection.request(self.command, path, body=body, headers=headers)
                answer = connection.getresponse()
                data = answer.read()
                self.send_response(answer.status)
                for k, v in answer.getheaders():
                    if k.lower() not in ("transfer-encoding", "connection", "content-length"):
                        self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                connection.close()

            do_GET = do_POST = forward

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def timed(argv, env, stdin=None):
    """Wall seconds and CPU seconds (user + system) of one child process."""
    start = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = process.communicate(stdin)
    return time.monotonic() - start, out, err, process.returncode


def run_measured(argv, env, stdin=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall, out, err, code = timed(argv, env, stdin)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if code != 0:
        raise RuntimeError("%s failed (%d): %s" % (argv[0], code, err.decode(errors="replace")[-800:]))
    return wall, cpu, out


def converse(argv, env, lines):
    """Runs the headless host, sending each line once the previous one is answered, as
    the page does (the search needs the signed-in user, which is_authenticated reads).
    Returns wall seconds, CPU seconds and the answers."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    answers = []
    for line in lines:
        process.stdin.write(line)
        process.stdin.flush()
        while True:
            out = process.stdout.readline()
            if not out:
                raise RuntimeError("revlane-headless ended early")
            if out.startswith(b'{"id"'):
                answers.append(json.loads(out))
                break
    process.stdin.close()
    process.wait()
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), answers


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--headless", required=True)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--results", default=os.environ.get("REVLANE_BENCH_RESULTS"))
    opts = parser.parse_args()
    gh = shutil.which("gh")
    work = tempfile.mkdtemp(prefix="revlane-gh-peer-")
    keyring = start_keyring()
    standin = GithubStandin()
    port = int(standin.url.rsplit(":", 1)[1])
    front = None
    try:
        cert, key = make_certificate(work)
        front = TlsFront(port, cert, key)
        with open(DOCUMENT) as f:
            document = f.read()
        login = json.load(open(os.path.join(ROOT, "tools", "github-standin", "fixtures", "graphql",
                                            "UserProfile.json")))["data"]["viewer"]["login"]
        gh_home = os.path.join(work, "gh-home")
        os.makedirs(gh_home)
        gh_env = dict(os.environ, HOME=gh_home, XDG_CONFIG_HOME=os.path.join(gh_home, ".config"),
                      GH_HOST="127.0.0.1:%d" % front.port, GH_ENTERPRISE_TOKEN="test-token", GH_TOKEN="test-token",
                      SSL_CERT_FILE=cert, GH_NO_UPDATE_NOTIFIER="1", GH_PROMPT_DISABLED="1", NO_COLOR="1")
        # The search text is the document's $query variable, and gh keeps the field name
        # "query" for the document itself, so the request body goes in whole.
        body = json.dumps({"query": document, "operationName": "SearchPullRequest",
                           "variables": {"count": 20, "query": SEARCH % login}})
        body_file = os.path.join(work, "body.json")
        with open(body_file, "w") as f:
            f.write(body)
        gh_argv = [gh, "api", "graphql", "--input", body_file]

        store_token()
        headless_env = dict(os.environ, HOME=os.path.join(work, "revlane-home"), **standin.env())
        os.makedirs(headless_env["HOME"])
        sign_in = b'{"id":0,"cmd":"is_authenticated","args":{}}\n'
        one_call = b'{"id":1,"cmd":"find_pull_requests","args":{"filter":"reviewRequested"}}\n'

        gh_runs, ours_runs = [], []
        for _ in range(opts.runs):
            wall, cpu, out = run_measured(gh_argv, gh_env)
            nodes = json.loads(out)["data"]["search"]["nodes"]
            gh_runs.append((wall, cpu))
            wall, cpu, answers = converse([opts.headless], headless_env, [sign_in, one_call])
            if "ok" not in answers[-1]:
                raise RuntimeError("revlane-headless gave no answer: %s" % answers)
            ours_runs.append((wall, cpu))

        # Many searches in one running host: what a search costs once the program is up.
        many = b"".join(b'{"id":%d,"cmd":"find_pull_requests","args":{"filter":"reviewRequested"}}\n' % i
                        for i in range(200))
        wall_many, _, _ = converse([opts.headless], headless_env, [sign_in] + many.splitlines(keepends=True))
        wall_one = statistics.median(w for w, _ in ours_runs)

        def med(runs, i):
            return statistics.median(r[i] for r in runs)

        print("Review-requested search against the stand-in (%d nodes), %d runs each" % (len(nodes), opts.runs))
        print("%-48s %12s %12s %8s" % ("figure", "revlane", "gh %s" % gh_version(gh), "ratio"))
        for name, i in (("one-shot wall, median (ms)", 0), ("one-shot CPU, median (ms)", 1)):
            a, b = med(ours_runs, i) * 1000, med(gh_runs, i) * 1000
            print("%-48s %12.1f %12.1f %7.2fx" % (name, a, b, a / b))
        per_search = (wall_many - wall_one) / 199 * 1000
        print("%-48s %12.2f" % ("warm search in a running host, wall (ms)", per_search))
        if opts.results:
            with open(opts.results, "a") as f:
                f.write(json.dumps({"key": "gh_peer", "value": med(ours_runs, 0) * 1000, "peer": med(gh_runs, 0) * 1000,
                                    "cpu": med(ours_runs, 1) * 1000, "peer_cpu": med(gh_runs, 1) * 1000,
                                    "warm_ms": per_search, "gh": gh_version(gh)}) + "\n")
    finally:
        if front:
            front.close()
        standin.close()
        clear_token()
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(keyring, ignore_errors=True)


def gh_version(gh):
    out = subprocess.run([gh, "--version"], capture_output=True, text=True, timeout=10).stdout.split()
    return out[2] if len(out) > 2 else "?"


if __name__ == "__main__":
    main()

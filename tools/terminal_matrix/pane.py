"""A program run in a tmux pane of its own: keys in, raw output and screen out."""
import os
import subprocess
import time

from .screen_model import COLS, ROWS, decode_capture_line


class Pane:
    def __init__(self, workdir, label):
        self.dir = workdir
        # a server of its own, its socket in the scratch folder: nothing is left behind in tmux's folder
        self.socket = os.path.join(workdir, "tmux.socket")
        self.session = "matrix-" + label

    def tmux(self, *args, check=False):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True, timeout=10, check=check,
                              env=tmux_env())

    def start(self, argv, env):
        script = os.path.join(self.dir, "run.sh")
        with open(script, "w") as f:
            f.write("cd %s || exit 1\n" % shell_quote(self.dir))
            f.write("while [ ! -e go ]; do sleep 0.02; done\n")
            f.write("stty -g > stty.before\n")
            f.write("env -i %s %s 2> stderr.txt\n" % (
                " ".join(shell_quote("%s=%s" % kv) for kv in env.items()),
                " ".join(shell_quote(a) for a in argv)))
            f.write("echo $? > status\n")
            f.write("stty -g > stty.after\n")
            f.write(": > done\n")
            f.write("exec sleep 60\n")
        self.tmux("new-session", "-d", "-s", self.session, "-x", str(COLS), "-y", str(ROWS),
                  "bash --noprofile --norc " + shell_quote(script), check=True)
        self.tmux("pipe-pane", "-o", "-t", self.session, "cat > " + shell_quote(self.path("raw.bin")),
                  check=True)
        time.sleep(0.15)
        open(self.path("go"), "w").close()

    def path(self, name):
        return os.path.join(self.dir, name)

    def send(self, data):
        if data:
            self.tmux("send-keys", "-t", self.session, "-H", *["%02x" % b for b in data])

    def capture(self):
        """The pane's rows as text, tmux's line-drawing cells given as the glyphs they show."""
        return [decode_capture_line(line) for line in self.capture_with_attributes()]

    def capture_with_attributes(self):
        """The rows with their attributes as SGR sequences, trailing blanks kept (a reverse-video blank
        is drawn: without -N tmux would drop it)."""
        out = self.tmux("capture-pane", "-e", "-N", "-p", "-t", self.session).stdout
        return out.split("\n")[:ROWS]

    def cursor_row(self):
        out = self.tmux("display-message", "-p", "-t", self.session, "#{cursor_y}").stdout.strip()
        return int(out) if out.isdigit() else None

    def ended(self):
        return os.path.exists(self.path("done"))

    def raw(self):
        try:
            with open(self.path("raw.bin"), "rb") as f:
                return f.read()
        except OSError:
            return b""

    def read(self, name):
        try:
            with open(self.path(name)) as f:
                return f.read().strip()
        except OSError:
            return None

    def wait_quiet(self, limit=5.0, quiet=0.25):
        """Waits for the output to stop growing (the frame drawn)."""
        deadline = time.time() + limit
        size, since = -1, time.time()
        while time.time() < deadline:
            now = len(self.raw())
            if now != size:
                size, since = now, time.time()
            elif now > 0 and time.time() - since >= quiet:
                return
            if self.ended() and time.time() - since >= 0.1:
                return
            time.sleep(0.03)

    def close(self):
        self.tmux("kill-server")


def tmux_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    return env


def shell_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"

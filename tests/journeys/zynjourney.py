"""What every journey shares: a desktop of its own with the real application on it.

A journey starts the built `zyn` and the stand-in service the way the run command does, on a virtual
X display of its own with a private session bus and the accessibility bus, and then drives the
application only as a user or an assistive technology would: controls are found in the AT-SPI tree
by role and accessible name, pressed through their accessible action or clicked with the pointer,
texts are read from the tree, and keys are typed on the X keyboard. Nothing of the platform is
replaced inside the application: the Qt file dialog is the real one, the URL launcher runs the
`xdg-open` found first on PATH (here a recorder), the file revealer talks to whatever owns
org.freedesktop.FileManager1 on the session bus (here a recorder too), and so do the desktop
notifications with org.freedesktop.Notifications (a recorder that draws actions).
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
SESSION_BUS_CONF = os.path.join(SOURCE_DIR, "tests", "support", "session-bus.conf")

DEMO_USER_KEYS = {
    "premium": "premiumdemo2024key",
    "regular": "regulardemo2024key",
    "vip": "vipdemo2024key",
}

pyatspi = None  # imported once the private buses exist: it connects at import


class JourneyFailure(AssertionError):
    pass


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait(predicate, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the tree changes under our feet; try again
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise JourneyFailure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


class Desktop:
    """The virtual display, the session bus and the accessibility bus."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.processes = []
        self.env = {}

    def start(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.workdir, "xvfb.log"), "w"))
        os.close(write_fd)
        self.processes.append(xvfb)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise JourneyFailure("Xvfb did not start")
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()

        # A window manager, as on a desktop: it places and focuses windows and does full screen.
        self.processes.append(subprocess.Popen(
            ["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.env["DISPLAY"], HOME=self.workdir),
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.workdir, "openbox.log"), "w")))
        _wait(lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
            env=dict(os.environ, DISPLAY=self.env["DISPLAY"])).stdout, 20, "the window manager")

        bus = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + SESSION_BUS_CONF, "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=open(os.path.join(self.workdir, "dbus.log"), "w"))
        self.processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise JourneyFailure("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # The runtime folder is where the accessibility bus puts its socket.
        runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env["XDG_RUNTIME_DIR"] = runtime
        os.environ.update(self.env)

        self.processes.append(subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.workdir, "atspi.log"), "w")))
        _wait(lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0, 20, "the accessibility bus")

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


class Service:
    """The stand-in service as the run command starts it, on a fixed port so it can come back."""

    def __init__(self, build_dir, workdir, extra_args=()):
        self.binary = os.path.join(build_dir, "bin", "zyn-demo-service")
        self.workdir = workdir
        self.port = _free_port()
        self.config = os.path.join(workdir, "client-config.json")
        self.extra_args = list(extra_args)
        self.process = None
        self.starts = 0

    def start(self):
        if os.path.exists(self.config):
            os.remove(self.config)
        self.starts += 1
        log = open(os.path.join(self.workdir, f"service-{self.starts}.log"), "w")
        self.process = subprocess.Popen(
            [self.binary, "--port", str(self.port), "--cert-dir", os.path.join(self.workdir, "certs"),
             "--config-out", self.config] + self.extra_args, stdout=log, stderr=subprocess.STDOUT)
        _wait(lambda: os.path.exists(self.config) or self.process.poll() is not None, 30, "the stand-in service")
        if self.process.poll() is not None:
            raise JourneyFailure("the stand-in service did not start: see " + log.name)
        with open(self.config) as f:
            self.client_config = json.load(f)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)

    def admin(self, method, path, body=None):
        """The stand-in's own knobs (faults, gates, the request log, the update offer)."""
        import ssl
        import urllib.request
        context = ssl.create_default_context(cafile=os.path.join(self.workdir, "certs", "ca.pem"))
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.url(1, path), data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=context, timeout=10) as answer:
            return json.loads(answer.read() or b"null")

    def fetch(self, host_index, path):
        """A file as the stand-in serves it."""
        import ssl
        import urllib.request
        context = ssl.create_default_context(cafile=os.path.join(self.workdir, "certs", "ca.pem"))
        with urllib.request.urlopen(self.url(host_index, path), context=context, timeout=30) as answer:
            return answer.read()

    def requests(self, path_prefix="", host=""):
        from urllib.parse import urlencode
        return self.admin("GET", "/_admin/requests?" + urlencode({"path": path_prefix, "host": host}))

    def url(self, host_index, path):
        return f"https://127.0.0.{host_index}:{self.port}{path}"


class Node:
    """An element of the accessibility tree, with what a journey asks of it."""

    def __init__(self, acc):
        self.acc = acc

    @property
    def name(self):
        return self.acc.name or ""

    @property
    def role(self):
        return self.acc.getRoleName()

    @property
    def description(self):
        return self.acc.description or ""

    def state(self, state):
        return self.acc.getState().contains(state)

    @property
    def showing(self):
        return self.state(pyatspi.STATE_SHOWING)

    @property
    def enabled(self):
        # A disabled control says so in its description (the toolkit's state flag is not passed on).
        return self.state(pyatspi.STATE_ENABLED) and "недоступно" not in self.description.lower()

    @property
    def checked(self):
        return self.state(pyatspi.STATE_CHECKED)

    @property
    def focused(self):
        return self.state(pyatspi.STATE_FOCUSED)

    def text(self):
        try:
            t = self.acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return self.name

    def value(self):
        return self.acc.queryValue().currentValue

    def extents(self):
        e = self.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def centre(self):
        x, y, w, h = self.extents()
        return x + w // 2, y + h // 2

    def press(self):
        action = self.acc.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "Toggle", "toggle", "click"):
                action.doAction(i)
                return
        names = [action.getName(i) for i in range(action.nActions)]
        raise JourneyFailure(f"{self} has no press action (it has {names})")

    def focus(self):
        self.acc.queryComponent().grabFocus()

    def children(self):
        return [Node(c) for c in (self.acc.getChildAtIndex(i) for i in range(self.acc.childCount)) if c]

    def __repr__(self):
        return f"{self.role} {self.name!r}"


class Mpris:
    """The application's media player as the desktop's controls see it on the session bus."""

    SERVICE = "org.mpris.MediaPlayer2.zyn"
    PATH = "/org/mpris/MediaPlayer2"
    PLAYER = "org.mpris.MediaPlayer2.Player"

    def __init__(self):
        import dbus
        self.dbus = dbus
        self.bus = dbus.SessionBus()

    def _object(self):
        # Made anew each time: the name comes and goes with the player screen.
        return self.bus.get_object(self.SERVICE, self.PATH, introspect=False)

    def present(self):
        return bool(self.bus.name_has_owner(self.SERVICE))

    def get(self, name):
        return self._object().Get(self.PLAYER, name, dbus_interface="org.freedesktop.DBus.Properties")

    def position(self):
        """Seconds into what plays."""
        return int(self.get("Position")) / 1e6

    def length(self):
        """Seconds, or None while not known."""
        value = self.get("Metadata").get("mpris:length")
        return int(value) / 1e6 if value is not None else None

    def track(self):
        return self.get("Metadata")["mpris:trackid"]

    def can_seek(self):
        return bool(self.get("CanSeek"))

    def status(self):
        return str(self.get("PlaybackStatus"))

    def volume(self):
        """0..1; 0 while muted."""
        return float(self.get("Volume"))

    def set_position(self, seconds):
        self._object().SetPosition(self.dbus.ObjectPath(self.track()), self.dbus.Int64(int(seconds * 1e6)),
                                   dbus_interface=self.PLAYER)

    def seek(self, seconds):
        self._object().Seek(self.dbus.Int64(int(seconds * 1e6)), dbus_interface=self.PLAYER)


class Journey:
    """One journey: the desktop, the stand-in and the application, with the steps' tools."""

    def __init__(self, name, build_dir, service_args=(), app_env=None, before_start=None):
        self.name = name
        self.build_dir = build_dir
        self.artefacts = os.path.join(build_dir, "test-artifacts", "journeys", name)
        shutil.rmtree(self.artefacts, ignore_errors=True)
        os.makedirs(self.artefacts)
        self.workdir = tempfile.mkdtemp(prefix=f"zyn-journey-{name}-")
        self.home = os.path.join(self.workdir, "home")
        self.downloads = os.path.join(self.home, "Загрузки")
        os.makedirs(self.downloads)
        self.desktop = Desktop(self.workdir)
        self.service = Service(build_dir, self.workdir, service_args)
        self.app_env = dict(app_env or {})
        # Settings of the first start only (the command line's configuration file); a version
        # started later (after an update) reads the plain configuration named in ZYN_CONFIG.
        self.first_start_settings = {}
        self.before_start = before_start
        self.adopted = []
        self.app = None
        self.started = time.monotonic()
        self.shots = 0
        self.launcher_log = os.path.join(self.workdir, "xdg-open.log")
        self.revealer_log = os.path.join(self.workdir, "file-manager.log")
        self.notifications_log = os.path.join(self.workdir, "notifications.log")

    # --- the world -------------------------------------------------------------------------

    def __enter__(self):
        global pyatspi
        self.desktop.start()
        self._start_recorders()
        import pyatspi as module
        pyatspi = module
        self.service.start()
        if self.before_start:
            self.before_start(self)
        self.start_app()
        return self

    def __exit__(self, kind, error, trace):
        if error is not None:
            try:
                self.screenshot("failure")
                with open(os.path.join(self.artefacts, "failure-tree.txt"), "w") as f:
                    f.write(self.dump())
            except Exception:
                pass
            for log in ("zyn.log",):
                path = os.path.join(self.workdir, log)
                if os.path.exists(path):
                    shutil.copy(path, self.artefacts)
        self.quit_app()
        for pid in self.adopted:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.service.stop()
        self.desktop.stop()
        if error is None:
            shutil.rmtree(self.workdir, ignore_errors=True)
        return False

    def _start_recorders(self):
        bin_dir = os.path.join(self.workdir, "bin")
        os.makedirs(bin_dir)
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\n# Records what the application asked to open, as a desktop's opener would be asked.\n"
                    f"printf '%s\\n' \"$*\" >> '{self.launcher_log}'\n")
        os.chmod(opener, 0o755)
        self.path = bin_dir + os.pathsep + os.environ.get("PATH", "")
        self.desktop.processes.append(subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "file_manager_recorder.py"), self.revealer_log],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.workdir, "file-manager.err"), "w")))
        _wait(lambda: os.path.exists(self.revealer_log), 20, "the file manager stand-in on the session bus")
        self.desktop.processes.append(subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "notification_recorder.py"), self.notifications_log],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.workdir, "notifications.err"), "w")))
        _wait(lambda: os.path.exists(self.notifications_log), 20, "the notification server stand-in on the session bus")

    def app_environment(self):
        env = dict(os.environ)
        env.update(self.desktop.env)
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "LOCALAPPDATA"):
            env.pop(key, None)
        env.update({
            "HOME": self.home,
            "PATH": self.path,
            "LANG": "ru_RU.UTF-8",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--no-sandbox",
            # The browser engine builds the pages' accessibility tree only when asked to, on Linux.
            "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY": "1",
            # The relaunched version after an update reads the same configuration.
            "ZYN_CONFIG": self.service.config,
        })
        # The XDG user folders of a Russian desktop: downloads go to ~/Загрузки.
        os.makedirs(os.path.join(self.home, ".config"), exist_ok=True)
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Загрузки"\n')
        env.update(self.app_env)
        return env

    def start_app(self, binary=None):
        binary = binary or os.path.join(self.build_dir, "bin", "zyn")
        self.app_log = open(os.path.join(self.workdir, "zyn.log"), "a")
        config = self.service.config
        if self.first_start_settings:
            with open(config) as f:
                settings = json.load(f)
            settings.update(self.first_start_settings)
            config = os.path.join(self.workdir, "first-start-config.json")
            with open(config, "w") as f:
                json.dump(settings, f)
        self.app = subprocess.Popen([binary, "--config", config], env=self.app_environment(),
                                    stdout=self.app_log, stderr=subprocess.STDOUT)
        self.window()
        self.wait(lambda: self.visible_buttons(), 60, "the first screen's controls")
        self.gone("animation", "Заставка", timeout=30)

    def running_from(self, path_end):
        """The pid of a process of this journey's user whose program ends with `path_end`."""
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                exe = os.readlink(f"/proc/{pid}/exe")
            except OSError:
                continue
            if exe.startswith(self.workdir) and exe.endswith(path_end):
                return int(pid)
        return None

    def adopt(self, pid):
        """A process the application started (the new version after an update): ended with the journey."""
        self.adopted.append(pid)

    def quit_app(self):
        if self.app and self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(15)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()

    # --- waiting and looking ---------------------------------------------------------------

    def wait(self, predicate, timeout, what):
        return _wait(predicate, timeout, what)

    def application(self):
        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == "zyn":
                    return Node(a)
            return None
        return self.wait(find, 60, "the application on the accessibility bus")

    def window(self):
        return self.wait(lambda: next((w for w in self.application().children() if w.role == "frame"), None),
                         60, "the application's window")

    def nodes(self, root=None, showing_only=True):
        """Every element under `root` (the application's windows), depth first."""
        stack = [root] if root else self.application().children()
        found = []
        while stack:
            node = stack.pop()
            try:
                if showing_only and not node.showing:
                    continue
                found.append(node)
                stack.extend(reversed(node.children()))
            except Exception:
                continue
        return found

    def top_layer(self):
        """The open dialog when there is one (what is under it is out of reach), else the window."""
        dialogs = [n for n in self.nodes() if n.role in ("dialog", "alert", "file chooser")]
        return dialogs[-1] if dialogs else None

    def find_all(self, role=None, name=None, root=None):
        root = root or self.top_layer()
        pattern = re.compile(name[3:]) if isinstance(name, str) and name.startswith("re:") else None
        result = []
        for node in self.nodes(root):
            try:
                if role and node.role != role:
                    continue
                if name is not None:
                    if pattern:
                        if not pattern.search(node.name):
                            continue
                    elif node.name != name:
                        continue
                result.append(node)
            except Exception:
                continue
        return result

    def find(self, role=None, name=None, timeout=20, root=None):
        label = f"{role or 'element'} named {name!r}" if name is not None else role
        return self.wait(lambda: next(iter(self.find_all(role, name, root)), None), timeout, label)

    def gone(self, role=None, name=None, timeout=20):
        self.wait(lambda: not self.find_all(role, name, root=self.window()), timeout, f"{role} {name!r} to go")

    def button(self, name, timeout=20):
        return self.find("push button", name, timeout)

    def press(self, name, role="push button", timeout=30, root=None):
        """Presses the control once it is there and enabled (a screen shows its controls first and
        enables them when their content has come)."""
        node = self.wait(lambda: next((n for n in self.find_all(role, name, root) if n.enabled), None), timeout,
                         f"{role} {name!r} to be enabled")
        node.press()
        return node

    def open_tab(self, name):
        """Presses a catalogue tab and waits for its cards, which differ from the ones before."""
        before = [c.name for c in self.cards()[:8]]
        self.press(name)
        self.wait(lambda: self.cards() and [c.name for c in self.cards()[:8]] != before, 30, f"the {name} tab's cards")

    def sign_in(self, key, name):
        """Signs in on the settings screen (already open) with a demo account's user key."""
        self.press("Войти")
        field = self.find("password text", timeout=20)
        field.focus()
        self.type(DEMO_USER_KEYS[key])
        self.press("Готово")
        self.find("heading", name, timeout=30)
        self.find("push button", "Выйти")

    def drawer(self, entry):
        """Opens a screen from the navigation drawer, from a screen that has the menu button."""
        self.press("Меню")
        self.press(entry)

    def open_playable(self, tab="Фильмы"):
        """Opens the first title of the tab whose details have videos, on their tab."""
        self.open_tab(tab)
        for index in range(8):
            card = self.cards()[index]
            title = card.name
            card.press()
            self.find("push button", "Оценить", timeout=30)
            # The record is read in steps; the players come with the last one.
            try:
                self.press("Видео", timeout=5)
                return title
            except JourneyFailure:
                self.press("Назад")
                self.wait(self.cards, 30, "the catalogue again")
        raise JourneyFailure("no title with videos among the first eight of " + tab)

    def cards(self):
        """The catalogue cards on show, in reading order: buttons that describe what they show."""
        found = [n for n in self.find_all("push button") if n.description]
        return sorted(found, key=lambda n: (n.extents()[1], n.extents()[0]))

    def visible_buttons(self):
        return [n for n in self.find_all("push button")]

    def unnamed_controls(self):
        """Pressable controls on show that a screen reader cannot name."""
        return [n for n in self.nodes() if n.role in ("push button", "check box", "toggle button", "radio button",
                                                      "page tab", "menu item", "combo box") and not n.name.strip()]

    def require_names(self, where):
        unnamed = self.unnamed_controls()
        if unnamed:
            raise JourneyFailure(f"{where}: {len(unnamed)} controls without an accessible name: "
                                 + ", ".join(f"{n.role} at {n.extents()}" for n in unnamed[:10]))

    def texts(self):
        """The names of the labels on show: what a screen reader reads out."""
        return [n.name for n in self.nodes() if n.role in ("label", "static", "heading", "status bar", "text")
                and n.name]

    def dump(self, root=None):
        lines = []

        def walk(node, depth):
            try:
                if not node.showing and depth > 1:
                    return
                try:
                    where = node.extents()
                except Exception:
                    where = ""
                lines.append("  " * depth + f"{node.role} {node.name!r} {node.description!r} {where}")
                for child in node.children():
                    walk(child, depth + 1)
            except Exception as error:
                lines.append("  " * depth + f"<gone: {error!r}>")
        walk(root or self.application(), 0)
        return "\n".join(lines)

    # --- acting ----------------------------------------------------------------------------

    def window_states(self):
        """The window's state as the window manager keeps it (_NET_WM_STATE), e.g. FULLSCREEN."""
        env = dict(os.environ, **self.desktop.env)
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                             capture_output=True, text=True, env=env).stdout.split()
        states = set()
        for window in ids:
            out = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True,
                                 env=env).stdout
            states.update(s.strip().replace("_NET_WM_STATE_", "") for s in out.split("=", 1)[-1].split(",")
                          if "_NET_WM_STATE_" in s)
        return states

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, **self.desktop.env))

    def click(self, node_or_point, button=1, double=False):
        x, y = node_or_point.centre() if isinstance(node_or_point, Node) else node_or_point
        self._xdotool("mousemove", "--sync", str(x), str(y))
        self._xdotool("click", "--repeat", "2" if double else "1", str(button))

    def hover(self, node_or_point):
        """Moves the pointer there, as a person does to bring a player's controls back."""
        x, y = node_or_point.centre() if isinstance(node_or_point, Node) else node_or_point
        self._xdotool("mousemove", "--sync", str(x + 3), str(y + 3))
        self._xdotool("mousemove", "--sync", str(x), str(y))

    def click_in_page(self, node, page):
        """Clicks a control of a web page. The engine reports the page's places as if the page began
        at the window's top left corner; the player's page fills the window below its bar, so the
        page is moved down (and right) by what the window has beyond the page's size."""
        wx, wy, ww, wh = self.window().extents()
        px, py, pw, ph = page.extents()
        x, y = node.centre()
        self.click((x + (wx + ww) - (px + pw), y + (wy + wh) - (py + ph)))

    def key(self, *keys):
        """Keys as a person presses them (X key names: Return, Escape, Tab, ctrl+f, F11...)."""
        self._pointer_on_window()
        for k in keys:
            self._xdotool("key", "--clearmodifiers", k)

    def type(self, text):
        """Types Latin text on the keyboard; other text is pasted, as a person with a Latin layout
        would (the X test keyboard has no Cyrillic layout to type on)."""
        self._pointer_on_window()
        if all(ord(ch) < 128 for ch in text):
            self._xdotool("type", "--delay", "20", text)
            return
        # Its child outlives the display and would say so on the journey's output.
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "UTF8_STRING"], input=text.encode(), check=True,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, **self.desktop.env))
        # xclip hands the text to a child that owns the clipboard: paste once it does.
        self.wait(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"],
                                         capture_output=True, env=dict(os.environ, **self.desktop.env)).stdout
                  == text.encode(), 10, "the clipboard to hold the text")
        self._xdotool("key", "--clearmodifiers", "ctrl+v")

    def _pointer_on_window(self):
        # Without a window manager the keyboard follows the pointer: keep it over the application.
        x, y, w, h = self.window().extents()
        px, py = self._pointer()
        if not (x <= px < x + w and y <= py < y + h):
            self._xdotool("mousemove", "--sync", str(x + w - 5), str(y + h - 5))

    def _pointer(self):
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                             env=dict(os.environ, **self.desktop.env)).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values.get("X", -1)), int(values.get("Y", -1))

    def scroll(self, node, clicks=5, down=True):
        x, y = node.centre()
        self._xdotool("mousemove", "--sync", str(x), str(y))
        self._xdotool("click", "--repeat", str(clicks), "--delay", "40", "5" if down else "4")

    # --- recording -------------------------------------------------------------------------

    def screenshot(self, label):
        self.shots += 1
        path = os.path.join(self.artefacts, f"{self.shots:02d}-{label}.png")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1920x1080",
                        "-i", self.desktop.env["DISPLAY"], "-frames:v", "1", path], check=True,
                       env=dict(os.environ, **self.desktop.env))
        return path

    def pixels(self, node):
        """What the screen shows where `node` is, as raw RGB bytes."""
        x, y, w, h = node.extents()
        return subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", f"{w}x{h}",
                               "-i", f"{self.desktop.env['DISPLAY']}+{x},{y}", "-frames:v", "1", "-f", "rawvideo",
                               "-pix_fmt", "rgb24", "-"], capture_output=True, check=True,
                              env=dict(os.environ, **self.desktop.env)).stdout

    def moving(self, node, within=10):
        """True once the picture where `node` is changes (a video plays there)."""
        first = self.pixels(node)
        return bool(self.wait(lambda: self.pixels(node) != first, within, f"the picture of {node} to move"))

    def still(self, node, over=1.5):
        """True when the picture where `node` is stays the same for `over` seconds (paused)."""
        first = self.pixels(node)
        time.sleep(over)
        return self.pixels(node) == first

    def launcher_calls(self):
        if not os.path.exists(self.launcher_log):
            return []
        with open(self.launcher_log) as f:
            return [line.rstrip("\n") for line in f]

    def revealer_calls(self):
        with open(self.revealer_log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def notifications(self):
        """What the application asked the desktop's notification server to show, in order."""
        with open(self.notifications_log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def press_notification(self, notification_id, key):
        """The user presses the action `key` of a notification on show."""
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.Notifications",
                        "/org/freedesktop/Notifications", "io.github.zyn.tests.NotificationRecorder.Press",
                        f"uint32:{notification_id}", f"string:{key}"], check=True, capture_output=True)

    def elapsed(self):
        return time.monotonic() - self.started

    def step(self, text):
        print(f"[{self.elapsed():6.1f} s] {text}", flush=True)


def run(name, body, **journey_args):
    """Runs one journey from the command line: `python3 <journey>.py BUILD_DIR`."""
    if len(sys.argv) < 2:
        print(f"usage: {sys.argv[0]} BUILD_DIR", file=sys.stderr)
        sys.exit(2)
    build_dir = os.path.abspath(sys.argv[1])
    try:
        with Journey(name, build_dir, **journey_args) as journey:
            body(journey)
            journey.step(f"journey {name} done in {journey.elapsed():.1f} s")
    except Exception:
        traceback.print_exc()
        print(f"journey {name} failed; screenshots and the tree: "
              f"{os.path.join(build_dir, 'test-artifacts', 'journeys', name)}", file=sys.stderr)
        sys.exit(1)

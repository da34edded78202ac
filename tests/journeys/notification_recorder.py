"""A notification server on the session bus that records what it is asked to show.

It owns org.freedesktop.Notifications, as a desktop's notification server does, draws actions, and
writes each Notify call as one JSON line to the file named on its command line (created, empty,
once the name is owned). The journey presses a notification's action through the recorder's own
method Press(id, key): the recorder then sends ActionInvoked as the server, as a user's click would
make it.
"""

import json
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/Notifications"
SERVER = "org.freedesktop.Notifications"
CONTROL = "io.github.zyn.tests.NotificationRecorder"

INTERFACES = f"""
<node>
  <interface name="{SERVER}">
    <method name="GetCapabilities"><arg type="as" name="capabilities" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/><arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/><arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/><arg type="as" name="actions" direction="in"/>
      <arg type="a{{sv}}" name="hints" direction="in"/><arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/><arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/><arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u" name="id"/><arg type="u" name="reason"/></signal>
    <signal name="ActionInvoked"><arg type="u" name="id"/><arg type="s" name="action_key"/></signal>
  </interface>
  <interface name="{CONTROL}">
    <method name="Press"><arg type="u" name="id" direction="in"/><arg type="s" name="key" direction="in"/></method>
  </interface>
</node>
"""

log_path = sys.argv[1]
last_id = 0
on_show = set()


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global last_id
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "Notify":
        app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = parameters.unpack()
        if replaces_id and replaces_id in on_show:
            nid = replaces_id
        else:
            last_id += 1
            nid = last_id
        on_show.add(nid)
        with open(log_path, "a") as f:
            f.write(json.dumps({"id": nid, "app_name": app_name, "replaces_id": replaces_id, "app_icon": app_icon,
                                "summary": summary, "body": body, "actions": actions,
                                "hints": {k: v for k, v in hints.items() if isinstance(v, (str, int))}},
                               ensure_ascii=False) + "\n")
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "CloseNotification":
        (nid,) = parameters.unpack()
        if nid in on_show:
            on_show.discard(nid)
            connection.emit_signal(None, PATH, SERVER, "NotificationClosed", GLib.Variant("(uu)", (nid, 3)))
        invocation.return_value(None)
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("notification recorder", "ZYN journeys", "1", "1.2")))
    elif method == "Press":
        nid, key = parameters.unpack()
        connection.emit_signal(None, PATH, SERVER, "ActionInvoked", GLib.Variant("(us)", (nid, key)))
        invocation.return_value(None)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    for interface in info.interfaces:
        connection.register_object(PATH, interface, on_call, None, None)


def on_name(connection, name):
    open(log_path, "a").close()


def on_lost(connection, name):
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, SERVER, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()

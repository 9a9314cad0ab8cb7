"""D-Bus stand-ins for the desktop's tray host and the portal's global shortcuts.

Run with Debian's /usr/bin/python3 (python3-gi) on the test's private session bus:

    sni_watcher   owns org.kde.StatusNotifierWatcher, as a tray host's watcher does, and
                  records the items that register.
    sni_watcher_without_host
                  the same watcher with no host registered: a desktop that runs the
                  watcher but shows no tray icons.
    portal        owns org.freedesktop.portal.Desktop with the GlobalShortcuts interface:
                  sessions, bound shortcuts, Activated/Deactivated on request. It can
                  hold back its answer to binding a chosen trigger, as a desktop that
                  asks the user first does, and then answer it with a chosen code.
                  A second argument picks another portal's behaviour:
                    plasma-5.27     binds only the shortcuts given in CreateSession's
                                    options; BindShortcuts ignores its list and answers
                                    with those.
                    no-session      offers the interface, but CreateSession fails with a
                                    D-Bus error (GNOME with another desktop's back end).
                    session-ended   the same, answered with Response code 2.

Both serve a control interface, dev.revlane.Test.Control at /dev/revlane/Test, that the
test calls: State() returns what the stand-in has seen as JSON text; the portal's
Press(id) and Release(id) emit Activated and Deactivated on the latest session;
Hold(trigger) keeps the answers to binding that trigger, and Answer(code) sends them
with that Response code ("0" bound, "1" cancelled by the user, "2" ended otherwise);
Token(text) makes the next presses carry that activation token ("" for none).
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

CONTROL_XML = """
<node>
  <interface name="dev.revlane.Test.Control">
    <method name="State"><arg type="s" direction="out"/></method>
    <method name="Press"><arg type="s" direction="in"/></method>
    <method name="Release"><arg type="s" direction="in"/></method>
    <method name="Hold"><arg type="s" direction="in"/></method>
    <method name="Answer"><arg type="s" direction="in"/></method>
    <method name="Token"><arg type="s" direction="in"/></method>
  </interface>
</node>"""

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""

PORTAL_XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

SESSION_XML = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>"""


def interface(xml):
    return Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]


class Control:
    def __init__(self, bus, name):
        self.bus = bus
        self.name = name
        bus.register_object("/dev/revlane/Test", interface(CONTROL_XML), self.on_control, None, None)

    def on_control(self, bus, sender, path, iface, method, params, invocation):
        if method == "State":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self.state()),)))
        elif method in ("Press", "Release"):
            self.emit(method, params.unpack()[0])
            invocation.return_value(None)
        elif method in ("Hold", "Answer", "Token"):
            getattr(self, method.lower())(params.unpack()[0])
            invocation.return_value(None)

    def emit(self, method, shortcut_id):
        pass

    def hold(self, trigger):
        pass

    def answer(self, code):
        pass

    def token(self, text):
        pass

    def own(self):
        # Owned before "ready" is printed, so that the test can rely on it at once.
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "RequestName", GLib.Variant("(su)", (self.name, 4)), GLib.VariantType("(u)"),
                                   Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            raise SystemExit("%s is taken" % self.name)


class Watcher(Control):
    def __init__(self, bus, host=True):
        super().__init__(bus, "org.kde.StatusNotifierWatcher")
        self.host = host
        self.items = []
        bus.register_object("/StatusNotifierWatcher", interface(WATCHER_XML), self.on_call, self.on_get, None)

    def on_call(self, bus, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            # Items name their object path, not their bus name: the sender tells who they are.
            (service,) = params.unpack()
            item_path = service if service.startswith("/") else "/StatusNotifierItem"
            self.items.append({"sender": sender, "path": item_path})
            bus.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                            "StatusNotifierItemRegistered", GLib.Variant("(s)", (sender + item_path,)))
        invocation.return_value(None)

    def on_get(self, bus, sender, path, iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [i["sender"] + i["path"] for i in self.items])
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        return GLib.Variant("i", 0)

    def state(self):
        return {"items": self.items}


class Portal(Control):
    PATH = "/org/freedesktop/portal/desktop"

    def __init__(self, bus, behaviour="current"):
        super().__init__(bus, "org.freedesktop.portal.Desktop")
        self.behaviour = behaviour
        self.sessions = {}  # path -> {"open": bool, "shortcuts": [[id, trigger, description]]}
        self.session_objects = {}  # path -> registration id, while the session is open
        self.tokens = []  # every CreateSession's session_handle_token, in order
        self.failed_creations = 0
        self.latest = None
        self.held_trigger = None
        self.held = []  # (sender, request, results) of the binds not answered yet
        self.activation_token = ""
        bus.register_object(self.PATH, interface(PORTAL_XML), self.on_call, self.on_get, None)

    def request_path(self, sender, options):
        token = options.get("handle_token", "t%d" % len(self.tokens))
        return "%s/request/%s/%s" % (self.PATH, sender[1:].replace(".", "_"), token)

    def respond(self, sender, request, results, code=0):
        # Answered after the method returns, as a real portal does.
        def send():
            self.bus.emit_signal(sender, request, "org.freedesktop.portal.Request", "Response",
                                 GLib.Variant("(ua{sv})", (code, results if code == 0 else {})))
            return False
        GLib.idle_add(send)

    def hold(self, trigger):
        self.held_trigger = trigger

    def answer(self, code):
        held, self.held = self.held, []
        for sender, request, results in held:
            self.respond(sender, request, results, int(code))

    def on_call(self, bus, sender, path, iface, method, params, invocation):
        args = params.unpack()
        if method == "CreateSession":
            options = args[0]
            request = self.request_path(sender, options)
            self.tokens.append(options["session_handle_token"])
            if self.behaviour == "no-session":
                self.failed_creations += 1
                invocation.return_dbus_error("org.freedesktop.DBus.Error.ServiceUnknown",
                                             "The name org.freedesktop.impl.portal.desktop.kde was not provided")
                return
            if self.behaviour == "session-ended":
                self.failed_creations += 1
                invocation.return_value(GLib.Variant("(o)", (request,)))
                self.respond(sender, request, {}, code=2)
                return
            session = "%s/session/%s/%s" % (self.PATH, sender[1:].replace(".", "_"), options["session_handle_token"])
            if session in self.session_objects:
                # As the real portal: a handle still in use cannot name a second session.
                invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "session exists: " + session)
                return
            given = [[sid, props.get("preferred_trigger", ""), props.get("description", "")]
                     for sid, props in options.get("shortcuts", [])]
            self.sessions[session] = {"open": True, "shortcuts": given if self.behaviour == "plasma-5.27" else [],
                                      "created_with": given}
            self.session_objects[session] = self.bus.register_object(session, interface(SESSION_XML),
                                                                     self.on_session, None, None)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.respond(sender, request, {"session_handle": GLib.Variant("s", session)})
        elif method == "BindShortcuts":
            session, shortcuts, _parent, options = args
            request = self.request_path(sender, options)
            if self.behaviour == "plasma-5.27":
                bound = self.sessions[session]["shortcuts"]
            else:
                bound = [[sid, props.get("preferred_trigger", ""), props.get("description", "")]
                         for sid, props in shortcuts]
                self.sessions[session]["shortcuts"] = bound
            self.latest = session
            invocation.return_value(GLib.Variant("(o)", (request,)))
            results = {"shortcuts": GLib.Variant("a(sa{sv})", [
                (sid, {"description": GLib.Variant("s", desc), "trigger_description": GLib.Variant("s", trig)})
                for sid, trig, desc in bound])}
            if any(trig == self.held_trigger for _, trig, _ in bound):
                self.held.append((sender, request, results))
            else:
                self.respond(sender, request, results)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", method)

    def on_session(self, bus, sender, path, iface, method, params, invocation):
        self.sessions[path]["open"] = False
        self.bus.unregister_object(self.session_objects.pop(path))
        invocation.return_value(None)

    def on_get(self, bus, sender, path, iface, prop):
        return GLib.Variant("u", 1)

    def token(self, text):
        self.activation_token = text

    def emit(self, method, shortcut_id):
        signal = "Activated" if method == "Press" else "Deactivated"
        options = {}
        if method == "Press" and self.activation_token:
            options["activation_token"] = GLib.Variant("s", self.activation_token)
        self.bus.emit_signal(None, self.PATH, "org.freedesktop.portal.GlobalShortcuts", signal,
                             GLib.Variant("(osta{sv})", (self.latest, shortcut_id, 0, options)))

    def state(self):
        return {"sessions": self.sessions, "latest": self.latest, "held": len(self.held), "tokens": self.tokens,
                "failed_creations": self.failed_creations}


def main():
    kind = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    standin = {"sni_watcher": Watcher, "sni_watcher_without_host": lambda bus: Watcher(bus, host=False),
               "portal": Portal}[kind](bus, *sys.argv[2:])
    standin.own()
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()

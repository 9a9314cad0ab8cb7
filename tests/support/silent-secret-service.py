#!/usr/bin/python3
"""A Secret Service that takes every call and never answers, as a keyring waiting on
an unlock prompt that nobody sees does. Owns org.freedesktop.secrets on the session
bus until the bus goes away."""

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/>
      <arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/>
      <arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="locked" type="ao" direction="out"/>
    </method>
  </interface>
</node>
"""

held = []


def on_call(connection, sender, path, interface, method, parameters, invocation):
    held.append(invocation)  # kept, never answered


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/secrets", node.interfaces[0], on_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, on_bus, None, None)
GLib.MainLoop().run()

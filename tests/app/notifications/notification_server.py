#!/usr/bin/env python3
"""A stand-in of the desktop's notification server on the session bus.

It owns org.freedesktop.Notifications and records what the program asks of it;
a second interface, org.tolvin.test.NotificationServer on the same object,
lets a test read the records (Recorded, a JSON text), drop them (Forget; the
ids go on counting) and click a notification (Click, which emits ActionInvoked
with "default" as a server does). It ends when its bus goes away.
"""
import json

from gi.repository import Gio, GLib

OBJECT_PATH = "/org/freedesktop/Notifications"

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.tolvin.test.NotificationServer">
    <method name="Recorded"><arg direction="out" type="s"/></method>
    <method name="Click"><arg direction="in" type="u"/></method>
    <method name="Forget"/>
  </interface>
</node>
""")

notifications = []
closed = []
last_id = 0


def emit(connection, name, values):
    connection.emit_signal(None, OBJECT_PATH, "org.freedesktop.Notifications", name, values)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    args = parameters.unpack()
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body", "body-images"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tolvin", "1", "1.2")))
    elif method == "Notify":
        global last_id
        app_name, replaces, icon, summary, body, actions, hints, _timeout = args
        if not replaces:
            last_id += 1
        notifications.append({
            "id": replaces or last_id, "app_name": app_name, "app_icon": icon, "summary": summary, "body": body,
            "actions": actions[0::2],
            "hints": {key: value for key, value in hints.items() if isinstance(value, str)},
        })
        invocation.return_value(GLib.Variant("(u)", (notifications[-1]["id"],)))
    elif method == "CloseNotification":
        closed.append(args[0])
        invocation.return_value(None)
        emit(connection, "NotificationClosed", GLib.Variant("(uu)", (args[0], 3)))
    elif method == "Recorded":
        invocation.return_value(GLib.Variant("(s)", (json.dumps({"notifications": notifications,
                                                                 "closed": closed}),)))
    elif method == "Forget":
        notifications.clear()
        closed.clear()
        invocation.return_value(None)
    elif method == "Click":
        invocation.return_value(None)
        emit(connection, "ActionInvoked", GLib.Variant("(us)", (args[0], "default")))


def on_bus(connection, _name):
    for interface in INTERFACES.interfaces:
        connection.register_object(OBJECT_PATH, interface, on_call, None, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 on_bus, None, lambda *_: loop.quit())
loop.run()

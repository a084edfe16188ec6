#!/usr/bin/python3
"""A screen reader's view of a whole run of the installer on the AT-SPI bus, through pyatspi.

usage: atspi_reader.py INSTALLER FILE_COUNT

Listens to the bus, starts the installer, finds its application on the desktop and checks its
tree at first sight; hears the run's events (the counter's names and the bar's value up to
FILE_COUNT, the finished texts shown, the focus on Close) and, at the finished display, checks
the tree again, presses Close through its action and expects the installer to end with 0.
Prints what it heard; exits 1 with the reason on the first fault.
"""
import subprocess
import sys

import pyatspi
from gi.repository import GLib

TITLE = "Quorvel Frostlark"
FINISHED_TEXTS = ["Skins and Sound Effects are now ready for use!",
                  "(This file must be run once per user)"]
WAIT_SECONDS = 120

installer_path, file_count = sys.argv[1], int(sys.argv[2])
faults = []
heard = []  # (event type, source name, source role, detail1, any_data)
found = {}  # "frame", "first sight"


def fail(reason):
    faults.append(reason)
    pyatspi.Registry.stop()


def states_of(element):
    return {pyatspi.stateToString(s) for s in element.getState().getStates()}


def expect(condition, reason):
    if not condition:
        raise AssertionError(reason)


def elements(frame):
    return [(c.getRoleName(), c.name, states_of(c)) for c in frame]


def check_element(actual, role, name, showing, extra=()):
    expect(actual[0] == role and actual[1] == name,
           f"expected {role} {name!r}, found {actual[0]} {actual[1]!r}")
    expect(("showing" in actual[2]) == showing and ("visible" in actual[2]) == showing,
           f"{name!r}: shown is {showing}, states {sorted(actual[2])}")
    for state in extra:
        expect(state in actual[2], f"{name!r} is not {state}: {sorted(actual[2])}")


def shown_by_event(name):
    return any(t == "object:state-changed:showing" and n == name and d == 1
               for t, n, _, d, _ in heard)


def check_first_sight(application):
    """The tree as the window opens: what does not change before the finish is as laid out."""
    expect(application.getRoleName() == "application", "the application's role")
    expect(application.childCount == 1, f"{application.childCount} windows")
    frame = application[0]
    expect(frame.getRoleName() == "frame" and frame.name == TITLE,
           f"window: {frame.getRoleName()} {frame.name!r}")
    tree = elements(frame)
    expect(len(tree) == 9, f"{len(tree)} elements: {tree}")
    check_element(tree[0], "push button", "Close", True, ["focusable", "enabled"])
    action = frame[0].queryAction()
    expect(action.nActions == 1 and action.getName(0) == "Press",
           f"Close's actions: {[action.getName(i) for i in range(action.nActions)]}")
    check_element(tree[3], "image", "Quorvel logo", True)
    check_element(tree[4], "label", "Quorvel", True)
    check_element(tree[5], "label", "Orvantide", True)
    for index, text in zip([2, 7], FINISHED_TEXTS):
        if not shown_by_event(text):
            check_element(tree[index], "label", text, False)
    expect(tree[8][0] == "progress bar", f"the bar: {tree[8]}")
    value = frame[8].queryValue()
    expect(value.minimumValue == 0, f"the bar's minimum {value.minimumValue}")
    expect("Value" not in pyatspi.listInterfaces(frame[1]), "a label with a value")
    with open(f"/proc/{installer.pid}/maps") as maps:
        expect("libatk-bridge" in maps.read(), "the installer on the bus without atk-bridge?")
    found["frame"] = frame


def check_finished(frame):
    """The finished display: its texts, the bar full and gone, the focus on Close."""
    tree = elements(frame)
    check_element(tree[0], "push button", "Close", True, ["focusable", "focused"])
    check_element(tree[1], "label", "Finished!", True)
    check_element(tree[2], "label", FINISHED_TEXTS[0], True)
    check_element(tree[6], "label", str(file_count), False)
    check_element(tree[7], "label", FINISHED_TEXTS[1], True)
    check_element(tree[8], "progress bar", "", False)
    value = frame[8].queryValue()
    expect((value.minimumValue, value.currentValue, value.maximumValue) == (0, file_count,
                                                                             file_count),
           f"the bar at {value.currentValue} of {value.minimumValue}..{value.maximumValue}")


def check_events():
    counts = [str(d) for t, n, r, _, d in heard
              if t == "object:property-change:accessible-name" and r == "label"]
    expect(counts == [str(i) for i in range(1, file_count + 1)] + ["Finished!"],
           f"names heard: {counts}")
    values = [t for t, _, r, _, _ in heard
              if t == "object:property-change:accessible-value" and r == "progress bar"]
    expect(len(values) >= file_count, f"{len(values)} value changes for {file_count} files")
    for text in FINISHED_TEXTS:
        expect(shown_by_event(text), f"{text!r} was not shown")
    for role in ["progress bar", "label"]:
        expect(any(t == "object:state-changed:showing" and r == role and d == 0
                   for t, _, r, d, _ in heard), f"no {role} hidden")
    expect(any(t == "object:state-changed:focused" and n == "Close" and d == 1
               for t, n, _, d, _ in heard), "Close's focused state not announced")


def on_event(event):
    try:
        source = event.source
        if event.type.startswith("object:children-changed"):
            application = event.any_data
            if "frame" not in found and application is not None and application.name == TITLE:
                check_first_sight(application)
            return
        record = (event.type, source.name, source.getRoleName(), event.detail1,
                  event.any_data)
        heard.append(record)
        print("heard", *record, flush=True)
        if event.type == "focus:" and source.name == "Close":
            expect("frame" in found, "focus before the window was seen")
            check_finished(found["frame"])
            check_events()
            expect(source.queryAction().doAction(0), "Close's action refused")
            GLib.timeout_add(100, wait_for_exit)
    except AssertionError as fault:
        fail(str(fault))


def wait_for_exit():
    code = installer.poll()
    if code is None:
        return True
    if code != 0:
        fail(f"the installer ended with {code}")
    else:
        print("the installer ended with 0 after Close was pressed", flush=True)
        found["ended"] = True
        pyatspi.Registry.stop()
    return False


def time_out():
    fail("timed out: " + ("the installer was never seen" if "frame" not in found
                          else "no finished display, or no end after Close"))
    return False


for event_type in ["object:children-changed:add", "object:property-change:accessible-name",
                   "object:property-change:accessible-value", "object:state-changed", "focus:"]:
    pyatspi.Registry.registerEventListener(on_event, event_type)
installer = subprocess.Popen([installer_path])
GLib.timeout_add_seconds(WAIT_SECONDS, time_out)
pyatspi.Registry.start()
if installer.poll() is None:
    installer.kill()
if faults or "ended" not in found:
    print("FAIL:", faults[0] if faults else "stopped early", file=sys.stderr)
    sys.exit(1)

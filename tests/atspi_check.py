#!/usr/bin/python3
"""Reads the running program's windows as a screen reader does, over AT-SPI.

usage: atspi_check.py names                 every control of both windows is named
       atspi_check.py german-question       under a German locale: Qt's own buttons
                                            are German, the program's texts are not

Exit 0 when the check holds, 1 when it does not, 77 when AT-SPI cannot be reached.
"""
import sys
import time

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as error:
    print(f"SKIP: no AT-SPI client library ({error}): gir1.2-atspi-2.0", file=sys.stderr)
    sys.exit(77)

Role = Atspi.Role


class LabelledBy(str):
    """A control Qt names by its value (a combo box on Linux): its label names it."""


# What a user moves to and works with: each must say what it is.
CONTROL_ROLES = {
    Role.PUSH_BUTTON, Role.TOGGLE_BUTTON, Role.CHECK_BOX, Role.RADIO_BUTTON,
    Role.COMBO_BOX, Role.SPIN_BUTTON, Role.SLIDER, Role.TEXT, Role.ENTRY,
    Role.PASSWORD_TEXT, Role.LIST, Role.LIST_BOX, Role.TREE, Role.TREE_TABLE,
    Role.TABLE, Role.PROGRESS_BAR, Role.CANVAS, Role.IMAGE, Role.PANEL,
    Role.SPLIT_PANE, Role.MENU, Role.MENU_BAR,
}
# Those a user works with also say what they do.
DESCRIBED_ROLES = CONTROL_ROLES - {
    Role.PANEL, Role.SPLIT_PANE, Role.CANVAS, Role.IMAGE, Role.MENU, Role.MENU_BAR,
}
# Their inner parts (rows, cells, headers, the list of a combo box) are named by
# their contents, not by the program.
NO_DESCENT = {
    Role.LIST, Role.LIST_BOX, Role.TREE, Role.TREE_TABLE, Role.TABLE, Role.COMBO_BOX,
    Role.SPIN_BUTTON, Role.SCROLL_BAR,
}

# The main window: the captions where the controls have them, words where the
# caption says nothing ("..." is not a name).
MAIN_NAMES = [
    (Role.PUSH_BUTTON, "Help"),
    (Role.PUSH_BUTTON, "Move Up"),
    (Role.PUSH_BUTTON, "Move Down"),
    (Role.PUSH_BUTTON, "Add Images File(s)"),
    (Role.PUSH_BUTTON, "Add All Images File(s) In Folder"),
    (Role.PUSH_BUTTON, "Clear List"),
    (Role.PUSH_BUTTON, "Load Sample/Example Files"),
    (Role.PUSH_BUTTON, "Start Overlaying Images"),
    (Role.PUSH_BUTTON, "Browse for folder"),
    (Role.TEXT, "Save Results To This Folder"),
    (None, "Image File(s)"),  # the list: a tree or a tree table, as Qt reads it
]
INSPECTOR_NAMES = [
    (Role.PUSH_BUTTON, "Open"),
    (Role.PUSH_BUTTON, "Show in folder"),
    (Role.PUSH_BUTTON, "Stop after this image"),
    (None, "Entries"),
    (Role.COMBO_BOX, LabelledBy("Blend")),
    (Role.SPIN_BUTTON, "Fade per step"),
]
QUESTION = ("Would you like this software to open the folder where these sample files "
            "are stored (so that you can view them before working with them)?")

failures = []


def labelled_by(node):
    names = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            names += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
    return names


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", file=sys.stderr)


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return []  # gone while read: a closed window


def describe(node):
    return f"{node.get_role_name()} '{node.get_name()}'"


def walk(node, path=()):
    """Every node under node that is shown, with the names of the nodes above it."""
    for child in children(node):
        if child is None:
            continue
        if not child.get_state_set().contains(Atspi.StateType.SHOWING):
            continue
        yield child, path
        if child.get_role() not in NO_DESCENT:
            yield from walk(child, path + (describe(child),))


def wait_for(what, find, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    print(f"FAIL: {what}", file=sys.stderr)
    dump_desktop()
    sys.exit(1)


def dump_desktop():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        print(f"application '{app.get_name()}'", file=sys.stderr)
        for node, path in walk(app):
            print("  " * (len(path) + 1) + describe(node), file=sys.stderr)


def application():
    for app in children(Atspi.get_desktop(0)):
        if app is not None and app.get_name() == "quorvane":
            return app
    return None


def window(app, title):
    # Qt reads a top-level widget as a filler, a QMainWindow as a frame.
    for child in children(app):
        if child is not None and child.get_name() == title:
            if child.get_state_set().contains(Atspi.StateType.SHOWING):
                return child
    return None


def named(frame, role, name):
    for node, _ in walk(frame):
        if role is not None and node.get_role() != role:
            continue
        if name in (labelled_by(node) if isinstance(name, LabelledBy) else [node.get_name()]):
            return node
    return None


def check_names(frame, title, expected):
    controls = 0
    for node, path in walk(frame):
        if node.get_role() not in CONTROL_ROLES:
            continue
        controls += 1
        name = node.get_name().strip()
        where = " > ".join(path + (node.get_role_name(),))
        if not name:
            fail(f"{title}: a {where} has no name")
        elif name.strip(". …") == "":
            fail(f"{title}: a {where} is named '{name}'")
        if node.get_role() in DESCRIBED_ROLES and not node.get_description().strip():
            fail(f"{title}: {where} '{name}' has no description")
    if controls == 0:
        fail(f"{title}: no controls read at all")
    for role, name in expected:
        if named(frame, role, name) is None:
            kind = role.value_nick if role is not None else "control"
            how = "labelled" if isinstance(name, LabelledBy) else "named"
            fail(f"{title}: no {kind} {how} '{name}'")
    return controls


def check_bars(frame):
    """Both bars are named by their painted caption."""
    bars = [node for node, _ in walk(frame) if node.get_role() == Role.PROGRESS_BAR]
    if len(bars) != 2:
        fail(f"Quorvane: {len(bars)} progress bars read, not 2")
    for bar in bars:
        if bar.get_name() != "Progress Bar":
            fail(f"Quorvane: a progress bar is named '{bar.get_name()}', not its caption")


def press(node, what):
    # A Qt button's first action is its press.
    if node is None or Atspi.Action.get_n_actions(node) == 0:
        fail(f"'{what}' cannot be pressed")
        return
    Atspi.Action.do_action(node, 0)


def question_box(app):
    """The shown window that asks QUESTION, or None."""
    for window in children(app):
        if window is not None and any(
                node.get_role() == Role.LABEL and node.get_name() == QUESTION
                for node, _ in walk(window)):
            return window
    return None


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("names", "german-question"):
        print(__doc__, file=sys.stderr)
        return 2
    if Atspi.init() not in (0, 1):
        print("SKIP: AT-SPI does not start", file=sys.stderr)
        return 77
    app = wait_for("the program never appeared on the accessibility bus", application)
    main_window = wait_for("no main window 'Quorvane' read", lambda: window(app, "Quorvane"))

    if sys.argv[1] == "names":
        inspector = wait_for("no window 'Quorvane Inspector' read",
                             lambda: window(app, "Quorvane Inspector"))
        count = check_names(main_window, "Quorvane", MAIN_NAMES)
        check_bars(main_window)
        count += check_names(inspector, "Quorvane Inspector", INSPECTOR_NAMES)
        if not failures:
            print(f"{count} controls of both windows read over AT-SPI, all named and described")
    else:
        # The program's own texts stay as they are under any locale.
        check_names(main_window, "Quorvane", MAIN_NAMES)
        load = "Load Sample/Example Files"
        press(named(main_window, Role.PUSH_BUTTON, load), load)
        box = wait_for(f"no question after '{load}'", lambda: question_box(app))
        buttons = sorted(n.get_name() for n, _ in walk(box) if n.get_role() == Role.PUSH_BUTTON)
        if buttons != ["Ja", "Nein"]:
            fail(f"the question's buttons are {buttons}, not Qt's German ['Ja', 'Nein']")
        if box.get_name() != "Quorvane":
            fail(f"the question is titled '{box.get_name()}'")
        # Answered either way, so the program is left as a user would leave it.
        no = named(box, Role.PUSH_BUTTON, "Nein") or named(box, Role.PUSH_BUTTON, "No")
        press(no, "Nein")
        wait_for("the question stayed open after 'Nein'",
                 lambda: True if question_box(app) is None else None)
        if not failures:
            print("Qt's own buttons read 'Ja' and 'Nein'; the program's texts are unchanged")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

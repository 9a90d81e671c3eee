"""The program's native widgets as the accessibility bus shows them: its windows, menus and dialogs
found by role and name, their buttons pressed, their text fields filled and menu items chosen
through the toolkit's own actions. None of this goes through the keyboard focus, so none of it
can land in another window; each step waits until the widget it needs is there.
"""

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import veltrane_e2e as e2e  # noqa: E402

# The roles a menu bar's entries have: a submenu, a plain, a check or a radio item.
MENU_ROLES = ("menu", "menu item", "check menu item", "radio menu item")


def _safe(call, default=None):
    """A widget may go away between two questions about it: that answer is `default`."""
    try:
        return call()
    except GLib.Error:
        return default


def role(accessible):
    return _safe(accessible.get_role_name, "")


def name(accessible):
    return _safe(accessible.get_name, "")


def has_state(accessible, state):
    states = _safe(accessible.get_state_set)
    return states is not None and states.contains(state)


def state_names(accessible):
    states = _safe(accessible.get_state_set)
    return [state.value_nick for state in states.get_states()] if states is not None else "gone"


def showing(accessible):
    return has_state(accessible, Atspi.StateType.SHOWING)


def focused(accessible):
    return has_state(accessible, Atspi.StateType.FOCUSED)


def children(accessible):
    count = _safe(accessible.get_child_count, 0)
    found = (_safe(lambda index=index: accessible.get_child_at_index(index)) for index in range(count))
    return [child for child in found if child is not None]


def descendants(root, wanted):
    """The accessibles under `root`, depth first, for which `wanted` holds. The web view's page
    is never searched: it is large, and the page is driven as a person drives it."""
    found = []
    stack = list(reversed(children(root)))
    while stack:
        accessible = stack.pop()
        if wanted(accessible):
            found.append(accessible)
        if role(accessible) != "document web":
            stack.extend(reversed(children(accessible)))
    return found


def matcher(role_names, name_is=None, *, visible=True):
    """A test of an accessible's role (one name or several), its name and its SHOWING state."""
    roles = (role_names,) if isinstance(role_names, str) else tuple(role_names)
    return lambda accessible: (role(accessible) in roles
                               and (name_is is None or name(accessible) == name_is)
                               and (not visible or showing(accessible)))


def application(pid, timeout=60):
    """The program with this process id, once it has joined the accessibility bus."""
    def joined():
        desktop = Atspi.get_desktop(0)
        return next((app for app in children(desktop) if _safe(app.get_process_id) == pid), None)
    return e2e.wait_until(joined, timeout, f"process {pid} on the accessibility bus")


def windows(app, role_names=("frame", "dialog", "file chooser", "alert"), title=None):
    """The application's top-level windows on screen, of these roles, with this title if given."""
    test = matcher(role_names, title)
    return [window for window in children(app) if test(window)]


def wait_window(app, role_names, title=None, timeout=30, other_than=()):
    """The first top-level window of the roles (and title) on screen that is not in `other_than`."""
    def shown():
        return next((window for window in windows(app, role_names, title) if window not in other_than), None)
    return e2e.wait_until(shown, timeout, f"a {role_names} window titled {title!r}")


def wait_gone(window, timeout=30):
    """Waits until the window is off the screen (hidden or destroyed)."""
    e2e.wait_until(lambda: not showing(window), timeout, f"the {role(window)} {name(window)!r} to close")


def find(root, role_names, name_is=None, timeout=30, visible=True):
    """The first widget of the role and name under `root`, once it is there."""
    test = matcher(role_names, name_is, visible=visible)
    return e2e.wait_until(lambda: next(iter(descendants(root, test)), None), timeout,
                          f"a {role_names} named {name_is!r} under {role(root)} {name(root)!r}")


def takes_input(accessible):
    return has_state(accessible, Atspi.StateType.SENSITIVE) and has_state(accessible, Atspi.StateType.ENABLED)


def do(accessible, action="click"):
    """Runs the widget's action by its name, as a screen reader does, once the widget takes input.
    The toolkit's bridge answers "done" before it runs an action, and the toolkit then ignores an
    action on an insensitive widget: a file dialog's accept button stays insensitive for a moment
    after its location text changes. So the answer tells nothing, and the state is awaited first."""
    count = _safe(accessible.get_n_actions, 0)
    with warnings.catch_warnings():
        # Its successor, get_name, is newer than Debian 12's library.
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [_safe(lambda index=index: accessible.get_action_name(index), "") for index in range(count)]
    if action not in names:
        raise AssertionError(f"{role(accessible)} {name(accessible)!r} has no action {action!r}: {names}")
    e2e.wait_until(lambda: takes_input(accessible), 30,
                   f"the {role(accessible)} {name(accessible)!r} to take input: {state_names(accessible)}")
    accessible.do_action(names.index(action))


def press(window, button):
    """Presses the window's push button with this label."""
    do(find(window, "push button", button))


def text(accessible):
    return _safe(lambda: accessible.get_text(0, -1), "")


def field_texts(window):
    """The texts of the window's text fields on screen."""
    return [text(field) for field in descendants(window, matcher("text"))]


def unselected_text(field):
    """The field's text without its selected part: a completion the field offers stands selected,
    to be typed over."""
    whole = text(field)
    count = _safe(field.get_n_selections, 0)
    spans = sorted((span.start_offset, span.end_offset)
                   for span in (_safe(lambda index=index: field.get_selection(index)) for index in range(count))
                   if span is not None)
    kept, position = "", 0
    for start, end in spans:
        kept += whole[position:start]
        position = max(position, end)
    return kept + whole[position:]


def set_text(field, value):
    """Puts `value` into the text field in place of what it held, and waits until it shows it."""
    if not field.set_text_contents(value):
        raise AssertionError(f"the {role(field)} {name(field)!r} refused the text {value!r}")
    e2e.wait_until(lambda: text(field) == value, 10, f"the field to hold {value!r}")


def name_field(dialog):
    """The file name field of a save dialog: its only editable text on screen."""
    return find(dialog, "text")


def location_field(dialog):
    """The location field of a file dialog, opened first where the dialog keeps it hidden."""
    field = next(iter(descendants(dialog, matcher("text"))), None)
    if field is None:
        do(find(dialog, "file chooser", "File Chooser Widget"), "show_location")
        field = find(dialog, "text")
    return field


def choose_file(dialog, path, button):
    """Names the file in the dialog's location field and presses its accept button."""
    set_text(location_field(dialog), path)
    press(dialog, button)


def menu_item(app, *path, timeout=30):
    """The menu bar's item at the end of `path` ("View", "Appearance", "Dark"), found by the
    labels; the menus need not be open."""
    frame = wait_window(app, "frame", "Veltrane", timeout)
    bar = find(frame, "menu bar", timeout=timeout, visible=False)
    item = bar
    for label in path:
        # A menu's entries are its children; a closed menu's entries are not on screen.
        item = e2e.wait_until(
            lambda: next((child for child in children(item)
                          if role(child) in MENU_ROLES and name(child) == label), None),
            timeout, f"the menu entry {label!r} in {path}")
    return item


def choose_shown(item, timeout=30):
    """Chooses the menu entry once it is on screen, in its open menu."""
    e2e.wait_until(lambda: showing(item), timeout, f"the menu entry {name(item)!r} on screen")
    do(item)


def open_menu(app, *path):
    """Opens the menu bar's menus along `path` ("File", "Open Recent"), each once the one before
    it is on screen, as a person does before choosing an entry. (The toolkit's action on an entry
    of a closed menu grabs the input for a menu that has no window yet and then looks for that
    menu among the window's ancestors: it prints criticals of its own.)"""
    for depth in range(1, len(path) + 1):
        choose_shown(menu_item(app, *path[:depth]))


def choose_menu(app, *path):
    """Chooses the menu bar's entry at the end of `path`, its menus opened first."""
    open_menu(app, *path[:-1])
    choose_shown(menu_item(app, *path))


def menu_entries(app, *path):
    """The entries of the submenu at the end of `path`, in order."""
    return [child for child in children(menu_item(app, *path)) if role(child) in MENU_ROLES]


def wait_active(window, timeout=30):
    """Waits until the toolkit calls the window the active one, as it does once the window manager
    has given the window the keyboard: from then on the window takes the keys, whatever the page
    inside it does with them. Nothing is activated here."""
    e2e.wait_until(lambda: has_state(window, Atspi.StateType.ACTIVE), timeout,
                   f"the {role(window)} {name(window)!r} to be active: {state_names(window)}")


def holds_focus(window, widget_test=None):
    """The window is the active one and a widget in it (one that passes `widget_test`, if given)
    holds the keyboard focus: a key pressed now reaches that widget."""
    if not has_state(window, Atspi.StateType.ACTIVE):
        return None
    test = widget_test or (lambda accessible: True)
    return next(iter(descendants(window, lambda accessible: focused(accessible) and test(accessible))), None)


def wait_focus(window, widget_test=None, timeout=30, x_window=None):
    """Waits until a key pressed now reaches a widget of `window` (see `holds_focus`), and, when
    the X window is given, until the X server hands that window the keyboard. The program shows
    its windows with the keyboard, so nothing is activated here: a window shown without it fails."""
    missing = ["nothing"]

    def ready():
        if x_window is not None and not e2e.holds_keyboard(x_window):
            missing[0] = f"the keyboard, which {e2e.keyboard_holder()} holds"
            return None
        # Read afresh from the program: a state kept from an earlier answer may be stale.
        _safe(window.clear_cache)
        found = holds_focus(window, widget_test)
        if found is None:
            holders = descendants(window, focused)
            missing[0] = (f"the focus: the window is {state_names(window)}, the focus is on "
                          f"{[(role(holder), name(holder)) for holder in holders]}")
        return found
    try:
        return e2e.wait_until(ready, timeout, f"the focus in {role(window)} {name(window)!r}")
    except AssertionError as error:
        raise AssertionError(f"{error}; it lacks {missing[0]}") from None

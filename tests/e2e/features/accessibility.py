"""Accessibility: a screen reader reads the window and the page."""
from cases import case
from features.shared import toolkit_versions
from harness import Skip, check


def below(tree, index):
    """The nodes of an accessible tree (a11y_reader.py's rows) beneath row `index`."""
    depth, out = tree[index][0], []
    for row in tree[index + 1:]:
        if row[0] <= depth:
            break
        out.append(row)
    return out


@case(scenario="accessible")
def a_screen_reader_reads_the_page_in_the_applications_accessible_tree(env):
    env.start_accessibility_bus()
    # As a user's session starts it: nothing of the harness's that turns accessibility off.
    app = env.launch(drop_env=("GTK_A11Y", "NO_AT_BRIDGE"))
    env.wait_report("ready")
    env.main_window()

    def window():
        tree = env.accessible_tree(app)["tree"]
        frames = [i for i, row in enumerate(tree) if row[:3] == [1, "frame", env.product]]
        return (tree, frames[0]) if frames else None
    tree, frame = env.wait(window, 20, "the window in the accessibility tree")
    names = [row[2] for row in below(tree, frame) if row[1] == "menu item"]
    check(names[:6] == [env.product, "File", "Edit", "View", "Window", "Help"],
          "menu bar: %s" % names)

    gtk_version, _ = toolkit_versions()
    if gtk_version < (4, 14):
        raise Skip("GTK %s can show no other process's accessible objects (GtkAtSpiSocket came "
                   "with 4.14): WebKitGTK built against it puts none of the page in the tree"
                   % ".".join(map(str, gtk_version)))

    def document():
        tree, frame = window()
        rows = below(tree, frame)
        docs = [i for i, row in enumerate(rows) if row[1] == "document web"]
        return (rows, docs[0]) if docs else None
    rows, doc = env.wait(document, 20, "the page in the window's tree")
    check(rows[doc][2] == "Workspace test page calendarapp/index.html", "document %r" % rows[doc])
    page = [(role, text) for _, role, _, text in below(rows, doc)]
    check(("heading", "calendarapp/index.html") in page, "no heading: %s" % page)
    check(("paragraph", "Three meetings are planned for today.") in page,
          "no paragraph: %s" % page)

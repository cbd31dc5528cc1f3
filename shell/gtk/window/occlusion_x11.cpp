/*
 * Judges whether one window can be seen on the X screen and calls back when the judgement differs
 * from the last. start opens a second X connection, selects events and attaches a GLib source,
 * whose dispatch drains the event queue and marks the state dirty on events that matter. A dirty
 * state is read anew from the server, not patched from the events, and given to policy::sight.
 * Each reading also renews the set of windows listened to, so the two keep in step. The source
 * points to the Impl without owning it, so it has to go before the connection does.
 */
#include "shell/gtk/window/occlusion_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/shape.h>
#include <glib.h>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace veloran::shell::gtk {
namespace {

using policy::Rect;
using policy::Region;

// start fills these by position, so the order here and the order of its XInternAtom calls must
// stay the same.
struct Atoms {
  Atom stacking, current_desktop, wm_desktop, wm_state, hidden, opaque_region;
};

// The 32-bit values of a window's property (Xlib hands them as longs); nothing when it has none.
std::optional<std::vector<long>> property(Display* dpy, Window w, Atom name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units: at most 65536 values are read, and a longer property is
  // cut there.
  if (XGetWindowProperty(dpy, w, name, 0, 1L << 16, False, type, &actual, &format, &count, &after,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::vector<long>> out;
  // The call also succeeds when the property is missing or of another type, so the type has to be
  // compared. A property that exists but is empty gives an empty vector, not nothing.
  if (actual == type && format == 32 && data != nullptr) {
    const auto* values = reinterpret_cast<const long*>(data);
    out.emplace(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

// The first value only. The cast keeps the low 32 bits, so the "all desktops" value 0xFFFFFFFF
// comes out the same even where Xlib has sign-extended it to a long of -1.
std::optional<std::uint32_t> cardinal(Display* dpy, Window w, Atom name) {
  const auto values = property(dpy, w, name, XA_CARDINAL);
  if (!values || values->empty()) return std::nullopt;
  return static_cast<std::uint32_t>(values->front());
}

// The child of the root that holds `w`: the window manager's frame around a client window, or
// the window itself where nothing reparented it.
Window top_of(Display* dpy, Window root, Window w) {
  // Climbs one parent at a time: for a client in a frame on the root, the first pass moves to the
  // frame and the second finds the root above it and returns the frame. A window that vanishes on
  // the way ends the climb at the last one reached, and the bound limits the round trips.
  for (int depth = 0; depth < 16; ++depth) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, w, &r, &parent, &children, &count) == 0) return w;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
  return w;
}

struct Placed {
  Rect area;  // on the root window, inside the border
  bool viewable = false;
  int depth = 0;
};

// The attributes give a position relative to the parent, which for a framed client is the frame,
// so the window's origin is translated to the root instead. Nothing when the window is gone.
std::optional<Placed> placed(Display* dpy, Window root, Window w) {
  XWindowAttributes a;
  if (XGetWindowAttributes(dpy, w, &a) == 0) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child) == 0) return std::nullopt;
  return Placed{{x, y, a.width, a.height}, a.map_state == IsViewable, a.depth};
}

}  // namespace

struct X11Occlusion::Impl {
  Display* dpy = nullptr;
  Window root = 0;
  Window own = 0;
  Atoms atoms{};
  bool shape = false;
  // The server assigns extension event numbers at run time; this base is added to ShapeNotify to
  // recognise one, as saver_event is for the screen saver.
  int shape_event = 0;
  bool saver = false;
  int saver_event = 0;
  bool dpms = false;
  Changed changed;
  // Empty until the first judgement, which therefore always counts as a change.
  std::optional<policy::Sight> last;
  std::set<Window> followed;  // the windows whose own events we take
  bool dirty = true;
  GSource* source = nullptr;

  ~Impl() {
    // The source's callbacks use the connection, so it is detached before the connection closes.
    // The unref gives back the reference g_source_new handed out.
    if (source != nullptr) {
      g_source_destroy(source);
      g_source_unref(source);
    }
    if (dpy != nullptr) XCloseDisplay(dpy);
  }

  // Takes the property and structure events of `windows` (and of the frames around them), and
  // lets go of those of windows that left the stack.
  void follow(const std::vector<std::pair<Window, Window>>& windows) {
    std::set<Window> now;
    for (const auto& [client, frame] : windows) {
      for (Window w : {client, frame}) {
        // Without a frame, client and frame are the same window and the second insert fails;
        // windows followed since an earlier reading keep their selection.
        if (!now.insert(w).second || followed.count(w) != 0) continue;
        // Properties are read from clients, so a separate frame needs structure events only.
        XSelectInput(dpy, w,
                     w == frame && frame != client ? StructureNotifyMask
                                                   : PropertyChangeMask | StructureNotifyMask);
        if (shape) XShapeSelectInput(dpy, w, ShapeNotifyMask);
      }
    }
    for (Window w : followed)
      if (now.count(w) == 0) XSelectInput(dpy, w, NoEventMask);
    followed = std::move(now);
  }

  // Nothing means a plain rectangle, or a server without the extension; an empty region means a
  // window shaped down to no area at all.
  std::optional<Region> shape_of(Window w, const Rect& at) {
    if (!shape) return std::nullopt;
    Bool bounding = False, clip = False;
    int bx = 0, by = 0, cx = 0, cy = 0;
    unsigned int bw = 0, bh = 0, cw = 0, ch = 0;
    if (XShapeQueryExtents(dpy, w, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch) == 0 ||
        !bounding) {
      return std::nullopt;
    }
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, w, ShapeBounding, &count, &ordering);
    Region out;
    // The rectangles are relative to the window: with the window at 100,50, one at 10,0 lands at
    // 110,50 on the root.
    for (int i = 0; i < count; ++i)
      out.push_back({at.x + rects[i].x, at.y + rects[i].y, rects[i].width, rects[i].height});
    if (rects != nullptr) XFree(rects);
    return out;
  }

  std::optional<Region> opaque_of(Window client, const Rect& at) {
    const auto values = property(dpy, client, atoms.opaque_region, XA_CARDINAL);
    if (!values) return std::nullopt;
    Region out;
    // Four values make one rectangle (x, y, width, height) relative to the client. An incomplete
    // group at the end is dropped: of six values, only the first four are used.
    for (std::size_t i = 0; i + 3 < values->size(); i += 4) {
      out.push_back({at.x + static_cast<int>((*values)[i]),
                     at.y + static_cast<int>((*values)[i + 1]), static_cast<int>((*values)[i + 2]),
                     static_cast<int>((*values)[i + 3])});
    }
    return out;
  }

  bool minimised(Window client) {
    const auto states = property(dpy, client, atoms.wm_state, XA_ATOM);
    if (!states) return false;
    for (long s : *states)
      if (static_cast<Atom>(s) == atoms.hidden) return true;
    return false;
  }

  // Either a running screen saver or a monitor power level other than on counts as blank.
  bool screen_blank() {
    if (saver) {
      XScreenSaverInfo info{};
      if (XScreenSaverQueryInfo(dpy, root, &info) != 0 && info.state == ScreenSaverOn) return true;
    }
    if (dpms) {
      CARD16 level = 0;
      BOOL enabled = False;
      if (DPMSInfo(dpy, &level, &enabled) != 0 && enabled && level != DPMSModeOn) return true;
    }
    return false;
  }

  policy::Screen read() {
    policy::Screen screen;
    XWindowAttributes r;
    if (XGetWindowAttributes(dpy, root, &r) != 0) screen.root = {0, 0, r.width, r.height};
    screen.current_desktop = cardinal(dpy, root, atoms.current_desktop);
    screen.screen_saver_on = screen_blank();

    if (const auto p = placed(dpy, root, own)) {
      screen.own.area = p->area;
      screen.own.viewable = p->viewable;
    } else {
      screen.own.viewable = false;
    }
    screen.own.minimised = minimised(own);
    screen.own.desktop = cardinal(dpy, own, atoms.wm_desktop);

    const auto stack = property(dpy, root, atoms.stacking, XA_WINDOW).value_or(std::vector<long>{});
    std::vector<std::pair<Window, Window>> windows;
    bool over = false;
    // The list runs from bottom to top, so only what comes after the own window can cover it: in
    // A, own, B, C those are B and C. If the list is missing or lacks the own window, nothing
    // counts as above.
    for (long value : stack) {
      const auto client = static_cast<Window>(value);
      if (client == own) {
        over = true;
        continue;
      }
      if (!over) continue;
      const Window frame = top_of(dpy, root, client);
      // Noted before the checks below, so that a window which cannot be placed now is still
      // followed.
      windows.emplace_back(client, frame);
      const auto f = placed(dpy, root, frame);
      const auto c = placed(dpy, root, client);
      if (!f || !c) continue;  // gone meanwhile: its DestroyNotify brings the next reading
      policy::StackedWindow w;
      w.area = f->area;
      w.viewable = f->viewable && c->viewable;
      w.minimised = minimised(client);
      w.desktop = cardinal(dpy, client, atoms.wm_desktop);
      w.shape = shape_of(frame, f->area);
      // A frame drawn with an alpha channel, or a client that is, may show what is under it.
      w.translucent = f->depth == 32 || c->depth == 32;
      if (w.translucent) {
        w.opaque = opaque_of(client, c->area);
        // The frame's own rim is not the client's opaque region: only the client's part counts.
        if (w.opaque && f->depth == 32 && frame != client) w.area = c->area;
      }
      screen.above.push_back(std::move(w));
    }
    // The own window and its frame are followed too, since moving or minimising them changes the
    // answer as well.
    windows.emplace_back(own, top_of(dpy, root, own));
    follow(windows);
    return screen;
  }

  // The result is stored before the callback runs, and an equal one is dropped, so a burst of
  // moves that changes nothing stays silent.
  void judge() {
    dirty = false;
    const policy::Sight now = policy::sight(read());
    if (last == now) return;
    last = now;
    changed(now);
  }

  // Whether an event can change what covers the window.
  bool matters(const XEvent& e) const {
    switch (e.type) {
      case PropertyNotify: {
        const Atom a = e.xproperty.atom;
        // The root's properties tell of the stack and the current desktop, a client's of its own
        // state; other property changes, such as titles, cause no reading.
        if (e.xproperty.window == root) return a == atoms.stacking || a == atoms.current_desktop;
        return a == atoms.wm_state || a == atoms.wm_desktop || a == atoms.opaque_region;
      }
      case ConfigureNotify:
      case MapNotify:
      case UnmapNotify:
      case DestroyNotify:
      case ReparentNotify:
        return true;
      default:
        // These numbers are known only at run time, so they cannot be case labels.
        return (shape && e.type == shape_event + ShapeNotify) ||
               (saver && e.type == saver_event + ScreenSaverNotify);
    }
  }

  void drain() {
    // The queue is emptied first, so that many events, as during a drag, cost one reading.
    while (XPending(dpy) > 0) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (matters(e)) dirty = true;
    }
    if (dirty) judge();
    XFlush(dpy);
  }
};

namespace {

// GLib allocates the whole struct but hands out a GSource pointer, so the GSource must stay the
// first member for the casts to hold.
struct XSource {
  GSource source;
  X11Occlusion::Impl* impl;
  gpointer tag;
};

gboolean source_prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  auto* impl = reinterpret_cast<XSource*>(source)->impl;
  // Requests still in the output buffer would never be answered while the loop sleeps. Events that
  // Xlib queued while waiting for a reply no longer make the socket readable, hence the look at
  // its queue.
  XFlush(impl->dpy);
  return XEventsQueued(impl->dpy, QueuedAlready) > 0;
}

gboolean source_check(GSource* source) {
  auto* s = reinterpret_cast<XSource*>(source);
  return (g_source_query_unix_fd(source, s->tag) & G_IO_IN) != 0 ||
         XEventsQueued(s->impl->dpy, QueuedAlready) > 0;
}

gboolean source_dispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<XSource*>(source)->impl->drain();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs source_funcs = {source_prepare, source_check, source_dispatch,
                             nullptr,        nullptr,      nullptr};

}  // namespace

X11Occlusion::X11Occlusion(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
X11Occlusion::~X11Occlusion() = default;

// The first judgement is made before this returns, so `changed` runs once while the caller does
// not yet hold the object.
std::unique_ptr<X11Occlusion> X11Occlusion::start(const char* display_name, Window own,
                                                  Changed changed) {
  // GDK's error handler, which the process has, lets errors of connections GDK did not open
  // pass; requests about windows that went meanwhile fail quietly and are read again on the
  // events that follow.
  Display* dpy = XOpenDisplay(display_name);
  if (dpy == nullptr) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->dpy = dpy;
  impl->root = DefaultRootWindow(dpy);
  impl->own = own;
  impl->changed = std::move(changed);
  // False creates atoms that do not exist yet, so the comparisons also work with a window manager
  // that starts later.
  impl->atoms = {XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False),
                 XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False),
                 XInternAtom(dpy, "_NET_WM_DESKTOP", False),
                 XInternAtom(dpy, "_NET_WM_STATE", False),
                 XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False),
                 XInternAtom(dpy, "_NET_WM_OPAQUE_REGION", False)};
  int error = 0;
  impl->shape = XShapeQueryExtension(dpy, &impl->shape_event, &error) != 0;
  impl->saver = XScreenSaverQueryExtension(dpy, &impl->saver_event, &error) != 0;
  int dpms_event = 0;
  impl->dpms = DPMSQueryExtension(dpy, &dpms_event, &error) != 0 && DPMSCapable(dpy) != 0;
  XSelectInput(dpy, impl->root, SubstructureNotifyMask | PropertyChangeMask);
  if (impl->saver) XScreenSaverSelectInput(dpy, impl->root, ScreenSaverNotifyMask);

  GSource* source = g_source_new(&source_funcs, sizeof(XSource));
  auto* xs = reinterpret_cast<XSource*>(source);
  // The Impl stays at the same heap address when its unique_ptr is moved below, so this pointer
  // remains good.
  xs->impl = impl.get();
  xs->tag = g_source_add_unix_fd(source, ConnectionNumber(dpy), G_IO_IN);
  g_source_set_name(source, "veloran X11 occlusion");
  g_source_attach(source, nullptr);
  impl->source = source;
  impl->judge();
  XFlush(dpy);
  return std::make_unique<X11Occlusion>(std::move(impl));
}

}  // namespace veloran::shell::gtk

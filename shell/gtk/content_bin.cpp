#include "shell/gtk/content_bin.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace veloran::shell::gtk {
namespace {

// GObject allocates this struct and casts between it and its parent type, so parent_instance must
// stay the first member. The two render nodes are references owned by the widget, and each may be
// null.
struct ContentBin {
  GtkWidget parent_instance;
  GtkWidget* child;
  int natural_width;
  int natural_height;
  int min_width;
  int min_height;
  GdkRGBA backdrop;
  bool with_backdrop;
  std::vector<FindMark> marks;
  bool child_shown;
  GskRenderNode* last_frame;  // what the child showed when last drawn
  GskRenderNode* stand_in;    // shown for the child while it is off and until it draws again
  guint stand_in_timer;
  bool refocus;  // the focus was in the child when it went off
};

constexpr guint kStandInMs = 1000;

struct ContentBinClass {
  GtkWidgetClass parent_class;
};

// Generates content_bin_get_type and content_bin_parent_class, and expects functions named
// content_bin_init and content_bin_class_init.
G_DEFINE_TYPE(ContentBin, content_bin, GTK_TYPE_WIDGET)

void content_bin_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                         int* natural, int* minimum_baseline, int* natural_baseline) {
  auto* self = reinterpret_cast<ContentBin*>(widget);
  int child_min = 0, child_nat = 0;
  if (self->child != nullptr) {
    gtk_widget_measure(self->child, orientation, for_size, &child_min, &child_nat, nullptr,
                       nullptr);
  }
  const bool horizontal = orientation == GTK_ORIENTATION_HORIZONTAL;
  // The child's natural size is ignored; only its minimum counts. With a child minimum of 50, a
  // set minimum of 200 and a set natural width of 800, the answer is 200 and 800. If the child
  // needs 900, both become 900, as GTK requires the natural size to be no less than the minimum.
  const int min = std::max(child_min, horizontal ? self->min_width : self->min_height);
  *minimum = min;
  *natural = std::max(min, horizontal ? self->natural_width : self->natural_height);
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

void content_bin_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* self = reinterpret_cast<ContentBin*>(widget);
  // The child fills the bin from its origin, which lets marks in the child's coordinates be drawn
  // unshifted.
  if (self->child != nullptr) gtk_widget_allocate(self->child, width, height, baseline, nullptr);
}

void content_bin_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* self = reinterpret_cast<ContentBin*>(widget);
  if (self->with_backdrop) {
    const graphene_rect_t area =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(widget)),
                           static_cast<float>(gtk_widget_get_height(widget)));
    gtk_snapshot_append_color(snapshot, &self->backdrop, &area);
  }
  if (self->child == nullptr) return;
  GskRenderNode* child = nullptr;
  if (self->child_shown) {
    // The child is drawn into a snapshot of its own to get a node that can be kept. That node
    // comes with one reference, released after appending, and last_frame takes a second. A child
    // that drew nothing gives null, which also empties last_frame. While the child is off this is
    // skipped, so last_frame survives.
    GtkSnapshot* own = gtk_snapshot_new();
    gtk_widget_snapshot_child(widget, self->child, own);
    child = gtk_snapshot_free_to_node(own);
    g_clear_pointer(&self->last_frame, gsk_render_node_unref);
    if (child != nullptr) self->last_frame = gsk_render_node_ref(child);
  }
  const auto append_child = [&] {
    if (self->stand_in != nullptr) gtk_snapshot_append_node(snapshot, self->stand_in);
    if (child != nullptr) gtk_snapshot_append_node(snapshot, child);
  };
  if (self->marks.empty()) {
    append_child();
    g_clear_pointer(&child, gsk_render_node_unref);
    return;
  }
  // The colours browsers mark matches with.
  constexpr GdkRGBA kMatch = {1.0F, 1.0F, 0.0F, 1.0F};
  constexpr GdkRGBA kCurrent = {1.0F, 150.0F / 255.0F, 50.0F / 255.0F, 1.0F};
  gtk_snapshot_push_blend(snapshot, GSK_BLEND_MODE_MULTIPLY);
  append_child();
  g_clear_pointer(&child, gsk_render_node_unref);
  // The first pop ends the bottom layer, the page, and the second ends the top layer, the marks.
  // Multiplying a mid grey of 0.5 by the yellow (1, 1, 0) gives (0.5, 0.5, 0); where there is no
  // mark the page stays as it is.
  gtk_snapshot_pop(snapshot);
  for (const FindMark& m : self->marks) {
    const graphene_rect_t area =
        GRAPHENE_RECT_INIT(static_cast<float>(m.x), static_cast<float>(m.y),
                           static_cast<float>(m.width), static_cast<float>(m.height));
    gtk_snapshot_append_color(snapshot, m.current ? &kCurrent : &kMatch, &area);
  }
  gtk_snapshot_pop(snapshot);
}

void content_bin_dispose(GObject* object) {
  auto* self = reinterpret_cast<ContentBin*>(object);
  // GObject may run dispose more than once, so each field is cleared as it is released. The timer
  // has to go too, because its callback holds a bare pointer to this widget.
  g_clear_pointer(&self->child, gtk_widget_unparent);
  g_clear_pointer(&self->last_frame, gsk_render_node_unref);
  g_clear_pointer(&self->stand_in, gsk_render_node_unref);
  g_clear_handle_id(&self->stand_in_timer, g_source_remove);
  G_OBJECT_CLASS(content_bin_parent_class)->dispose(object);
}

void content_bin_finalize(GObject* object) {
  // GObject frees the struct without running C++ destructors, so the vector is destroyed by hand,
  // in finalize because that runs only once.
  std::destroy_at(&reinterpret_cast<ContentBin*>(object)->marks);
  G_OBJECT_CLASS(content_bin_parent_class)->finalize(object);
}

void content_bin_class_init(ContentBinClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = content_bin_dispose;
  G_OBJECT_CLASS(klass)->finalize = content_bin_finalize;
  GTK_WIDGET_CLASS(klass)->measure = content_bin_measure;
  GTK_WIDGET_CLASS(klass)->size_allocate = content_bin_size_allocate;
  GTK_WIDGET_CLASS(klass)->snapshot = content_bin_snapshot;
}

void content_bin_init(ContentBin* self) {
  self->child = nullptr;
  self->with_backdrop = false;
  // The memory arrives zeroed but no constructor has run, so the vector must be constructed before
  // anything touches it.
  std::construct_at(&self->marks);
  self->child_shown = true;
  self->last_frame = nullptr;
  self->stand_in = nullptr;
  self->stand_in_timer = 0;
  self->refocus = false;
  gtk_widget_set_hexpand(GTK_WIDGET(self), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(self), TRUE);
}

}  // namespace

GtkWidget* content_bin_new(GtkWidget* child, int natural_width, int natural_height, int min_width,
                           int min_height, const GdkRGBA& backdrop) {
  auto* self = static_cast<ContentBin*>(g_object_new(content_bin_get_type(), nullptr));
  self->natural_width = natural_width;
  self->natural_height = natural_height;
  self->min_width = min_width;
  self->min_height = min_height;
  self->backdrop = backdrop;
  self->with_backdrop = true;
  self->child = child;
  // Setting the parent takes over a floating child reference; dispose gives it back by
  // unparenting.
  gtk_widget_set_parent(child, GTK_WIDGET(self));
  return GTK_WIDGET(self);
}

void content_bin_drop_backdrop(GtkWidget* bin) {
  g_return_if_fail(G_TYPE_CHECK_INSTANCE_TYPE(bin, content_bin_get_type()));
  auto* self = reinterpret_cast<ContentBin*>(bin);
  if (!self->with_backdrop) return;
  self->with_backdrop = false;
  gtk_widget_queue_draw(bin);
}

void content_bin_set_marks(GtkWidget* bin, std::vector<FindMark> marks) {
  g_return_if_fail(G_TYPE_CHECK_INSTANCE_TYPE(bin, content_bin_get_type()));
  auto* self = reinterpret_cast<ContentBin*>(bin);
  // Going from no marks to no marks changes nothing on screen, so the redraw is spared.
  if (self->marks.empty() && marks.empty()) return;
  self->marks = std::move(marks);
  gtk_widget_queue_draw(bin);
}

void content_bin_set_child_shown(GtkWidget* bin, bool shown) {
  g_return_if_fail(G_TYPE_CHECK_INSTANCE_TYPE(bin, content_bin_get_type()));
  auto* self = reinterpret_cast<ContentBin*>(bin);
  // Repeating the current state stops here, so it neither restarts the timer nor overwrites the
  // remembered focus.
  if (self->child == nullptr || self->child_shown == shown) return;
  self->child_shown = shown;
  g_clear_handle_id(&self->stand_in_timer, g_source_remove);
  if (!shown) {
    g_clear_pointer(&self->stand_in, gsk_render_node_unref);
    if (self->last_frame != nullptr) self->stand_in = gsk_render_node_ref(self->last_frame);
    // Focus leaves a widget that goes off; the page gets it back when it returns.
    GtkRoot* root = gtk_widget_get_root(bin);
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    // gtk_widget_is_ancestor does not count a widget as its own ancestor, so focus on the child
    // itself is tested separately.
    self->refocus =
        focus != nullptr && (focus == self->child || gtk_widget_is_ancestor(focus, self->child));
    gtk_widget_set_child_visible(self->child, FALSE);
  } else {
    gtk_widget_set_child_visible(self->child, TRUE);
    if (self->refocus) {
      GtkRoot* root = gtk_widget_get_root(bin);
      // Focus is handed back only if nothing else in the window has taken it meanwhile.
      if (root != nullptr && gtk_root_get_focus(root) == nullptr)
        gtk_widget_grab_focus(self->child);
    }
    self->refocus = false;
    // The engine draws the page again within a frame or two of getting it back; the stand-in
    // under it is kept a little longer than that, and is never seen once the page has drawn.
    self->stand_in_timer = g_timeout_add_once(
        kStandInMs,
        +[](gpointer data) {
          auto* bin = static_cast<ContentBin*>(data);
          // A one-shot source is gone after this call, so its id is forgotten; a later clear would
          // otherwise try to remove a source that no longer exists.
          bin->stand_in_timer = 0;
          g_clear_pointer(&bin->stand_in, gsk_render_node_unref);
          gtk_widget_queue_draw(GTK_WIDGET(bin));
        },
        self);
  }
  gtk_widget_queue_allocate(bin);
  gtk_widget_queue_draw(bin);
}

}  // namespace veloran::shell::gtk

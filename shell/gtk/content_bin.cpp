#include "shell/gtk/content_bin.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace veloran::shell::gtk {
namespace {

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
};

struct ContentBinClass {
  GtkWidgetClass parent_class;
};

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
  const int min = std::max(child_min, horizontal ? self->min_width : self->min_height);
  *minimum = min;
  *natural = std::max(min, horizontal ? self->natural_width : self->natural_height);
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

void content_bin_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* self = reinterpret_cast<ContentBin*>(widget);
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
  if (self->marks.empty()) {
    gtk_widget_snapshot_child(widget, self->child, snapshot);
    return;
  }
  // The colours browsers mark matches with.
  constexpr GdkRGBA kMatch = {1.0F, 1.0F, 0.0F, 1.0F};
  constexpr GdkRGBA kCurrent = {1.0F, 150.0F / 255.0F, 50.0F / 255.0F, 1.0F};
  gtk_snapshot_push_blend(snapshot, GSK_BLEND_MODE_MULTIPLY);
  gtk_widget_snapshot_child(widget, self->child, snapshot);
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
  g_clear_pointer(&self->child, gtk_widget_unparent);
  G_OBJECT_CLASS(content_bin_parent_class)->dispose(object);
}

void content_bin_finalize(GObject* object) {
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
  std::construct_at(&self->marks);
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
  if (self->marks.empty() && marks.empty()) return;
  self->marks = std::move(marks);
  gtk_widget_queue_draw(bin);
}

}  // namespace veloran::shell::gtk

#pragma once
// RAII holders for GLib/GObject references and signal connections. GLib alone: the application
// and its web-process extension (which links no GTK) share them.
#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <string>

namespace veloran::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of our own.
template <class T>
GObjectPtr<T> retain(T* object) {
  if (object != nullptr) g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GVariantUnref {
  void operator()(GVariant* v) const {
    if (v != nullptr) g_variant_unref(v);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GBytesUnref {
  void operator()(GBytes* b) const {
    if (b != nullptr) g_bytes_unref(b);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GDBusNodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const {
    if (info != nullptr) g_dbus_node_info_unref(info);
  }
};
using GDBusNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

// The one way GLib errors reach the shell: pass `error.out()` where a function takes a
// GError**, then test and read it. Frees the error when it goes.
class GErrorOut {
 public:
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() {
    if (error_ != nullptr) g_error_free(error_);
  }

  GError** out() { return &error_; }
  const GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  std::string message() const {
    return error_ != nullptr && error_->message != nullptr ? error_->message : "unknown error";
  }

 private:
  GError* error_ = nullptr;
};

// A signal handler that is disconnected when the holder goes away (unless the object went first).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(G_OBJECT(instance)), id_(id) {
    g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& o) noexcept { *this = std::move(o); }
  SignalConnection& operator=(SignalConnection&& o) noexcept {
    if (this != &o) {
      reset();
      if (o.instance_ != nullptr) {
        g_object_remove_weak_pointer(o.instance_, reinterpret_cast<gpointer*>(&o.instance_));
        instance_ = o.instance_;
        id_ = o.id_;
        g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
        o.instance_ = nullptr;
        o.id_ = 0;
      }
    }
    return *this;
  }
  ~SignalConnection() { reset(); }

  // False once the object is gone (or for an empty holder).
  bool connected() const { return instance_ != nullptr; }

  void reset() {
    if (instance_ != nullptr) {
      if (id_ != 0) g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
    }
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  GObject* instance_ = nullptr;
  gulong id_ = 0;
};

template <class F>
SignalConnection connect(gpointer instance, const char* signal, F callback, gpointer data) {
  return SignalConnection(instance, g_signal_connect(instance, signal, G_CALLBACK(callback), data));
}

}  // namespace veloran::shell::gtk

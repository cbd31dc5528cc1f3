#pragma once
// The native objects pages make (images, menus and their items, tray icons) in one table. Each
// has a numeric id that is never given out twice in a run, and belongs to the document that made
// it, known by its web view's label: a document sees its own objects only, and they go when it is
// replaced or its window closes. A document may hold a bounded number of them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "shell/service.hpp"

namespace veloran::shell::builtin {

using Rid = std::int64_t;

// The longest text (an id, an item's text, a title, a tooltip) a page may give an object.
inline constexpr std::size_t kMaxText = 1024;

// Straight (not premultiplied) RGBA pixels, rows from the top.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};
// Pictures never change once made: an icon shares the picture of the image it was set from and
// keeps it when that image is closed.
using Picture = std::shared_ptr<const Image>;

// A menu (what a menu bar, a popup or a tray icon shows), a submenu or one item.
struct MenuNode {
  enum class Kind { Menu, Submenu, Item, Check, Icon, Predefined };
  Kind kind = Kind::Item;
  std::string id;  // the page's own name for it
  std::string text;
  bool enabled = true;
  bool checked = false;                  // Check items
  std::string accelerator;               // as the page wrote it, checked when set
  Picture icon;                          // Icon items
  std::string predefined = "Separator";  // Predefined items: which ("Copy", "Quit", ...)
  std::vector<Rid> items;                // Menu and Submenu, in order
  std::optional<Rid> parent;             // the menu or submenu this one is in; one at a time

  bool holds_items() const { return kind == Kind::Menu || kind == Kind::Submenu; }
};

struct Tray {
  std::string id;  // the page's own name, one per tray icon of a document
  std::string title;
  std::string tooltip;
  Picture icon;  // none: the application's own icon
  std::optional<Rid> menu;
  bool visible = true;
  bool menu_on_left_click = true;
};

using Object = std::variant<Picture, MenuNode, Tray>;

// A number of bytes for an error text: "16 MiB", "2 KiB", "100 bytes" (whole units only).
std::string size_text(std::size_t bytes);

// "image", "menu" or "menu item", or "tray icon".
const char* kind_name(const Object& object);

class Resources {
 public:
  struct Limits {
    std::size_t objects = 1024;              // live objects of one document
    std::size_t picture_bytes = 128u << 20;  // pixels held by one document's objects
    Rid last_id = Rid{INT32_MAX};            // ids also serve as 32-bit menu ids on the bus
  };
  // Told of every object that left the table, after the objects that referred to it let go.
  using Dropped = std::function<void(Rid rid, const std::string& owner, const Object& object)>;

  explicit Resources(Limits limits) : limits_(limits) {}
  Resources() : Resources(Limits{}) {}

  // Adds `object` as one of `owner`'s, or says why it cannot be had.
  veloran::Result<Rid, std::string> add(const std::string& owner, Object object);

  // The object `rid` of `owner`; nothing when there is none or another document owns it.
  Object* find(std::string_view owner, Rid rid);
  // The same for any owner: for what the desktop reports back (a click on an item).
  Object* find(Rid rid);
  const Object* find(Rid rid) const;
  const std::string* owner(Rid rid) const;

  // The object of `owner` as a T, or the error text for the page.
  template <class T>
  veloran::Result<T*, std::string> get(std::string_view owner, Rid rid, const char* wanted) {
    Object* object = find(owner, rid);
    if (object == nullptr) return unexpected(unknown(rid));
    if (T* typed = std::get_if<T>(object)) return typed;
    return unexpected("object " + std::to_string(rid) + " is " + article(*object) + ", not " +
                      wanted);
  }

  static std::string unknown(Rid rid) { return "no object with id " + std::to_string(rid); }

  // Drops one object of `owner`; false when it has none by that id.
  bool close(std::string_view owner, Rid rid);
  // Drops every object of `owner`: its document was replaced or its window closed.
  void forget(std::string_view owner);

  // The owner's objects, in the order they were made.
  std::vector<Rid> of(std::string_view owner) const;
  std::size_t count(std::string_view owner) const;
  // Bytes of all the distinct pictures the owner's objects hold (images and icons).
  std::size_t picture_bytes(std::string_view owner) const;

  void on_drop(Dropped listener) { listeners_.push_back(std::move(listener)); }

  // Puts `item` into `menu` at `position` (at most the menu's length), or says why not: it is
  // in a menu already, it is a whole menu, or it would end up inside itself.
  veloran::Result<void, std::string> insert(Rid menu, Rid item, std::size_t position);
  // Takes `item` out of the menu it is in.
  void detach(Rid item);

 private:
  struct Entry {
    std::string owner;
    Object object;
  };
  static std::string article(const Object& object);
  void drop(std::map<Rid, Entry>::iterator it);

  Limits limits_;
  std::map<Rid, Entry> objects_;
  std::map<std::string, std::size_t, std::less<>> counts_;
  std::vector<Dropped> listeners_;
  Rid next_ = 1;
};

// Reads an object id argument (`rid` unless named otherwise).
veloran::Result<Rid, std::string> read_rid(const nlohmann::json& args, const char* name = "rid");

// Closes one object of the calling document: plugin:resources|close.
class ResourcesService final : public Service {
 public:
  explicit ResourcesService(Resources& resources) : resources_(resources) {}
  std::string_view name() const override { return "resources"; }
  bool handle(const Invocation& call, Reply reply) override;

 private:
  Resources& resources_;
};

}  // namespace veloran::shell::builtin

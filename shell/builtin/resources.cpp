/*
 * Keeps the objects of all pages in one map by id, with a count per owner so that the object limit
 * needs no scan. Menu nodes refer to each other by id in both directions, a list of items in the
 * holder and a parent in the item, and insert(), detach() and drop() keep the two sides in step.
 * Both close() and forget() end in drop(), which unlinks an object, erases it and then tells the
 * listeners.
 */
#include "shell/builtin/resources.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "shell/builtin/args.hpp"

namespace veloran::shell::builtin {

// Uses a larger unit only for exact multiples, so no amount is rounded: 2048 gives "2 KiB", but
// 1536 gives "1536 bytes".
std::string size_text(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

const char* kind_name(const Object& object) {
  if (std::holds_alternative<Picture>(object)) return "image";
  if (std::holds_alternative<Tray>(object)) return "tray icon";
  // A submenu counts as a menu item here; only a whole menu is called a menu.
  return std::get<MenuNode>(object).kind == MenuNode::Kind::Menu ? "menu" : "menu item";
}

std::string Resources::article(const Object& object) {
  const std::string name = kind_name(object);
  return (name == "image" ? "an " : "a ") + name;
}

// Makes its checks before changing anything, so a refusal uses up no id. With a limit of 1024, the
// 1025th live object is refused.
veloran::Result<Rid, std::string> Resources::add(const std::string& owner, Object object) {
  if (count(owner) >= limits_.objects) {
    return unexpected("this page holds " + std::to_string(limits_.objects) +
                      " objects already, the most a page may have: close some first");
  }
  // Only image objects are measured; an icon taken from one of the owner's images shares its
  // pixels and adds none.
  if (const Picture* picture = std::get_if<Picture>(&object)) {
    const std::size_t size = *picture ? (*picture)->rgba.size() : 0;
    if (picture_bytes(owner) + size > limits_.picture_bytes) {
      return unexpected("the images of this page would take more than " +
                        size_text(limits_.picture_bytes) + ": close some first");
    }
  }
  // The last id itself is still given out. As `next_` only grows, closing objects frees room under
  // the limit but never an id.
  if (next_ > limits_.last_id) {
    return unexpected(std::string("this run has given out every object id it has"));
  }
  const Rid rid = next_++;
  objects_.emplace(rid, Entry{owner, std::move(object)});
  ++counts_[owner];
  return rid;
}

// A foreign object and a missing one look the same to the caller, so a page cannot tell that
// another page's id exists.
Object* Resources::find(std::string_view owner, Rid rid) {
  const auto it = objects_.find(rid);
  return it != objects_.end() && it->second.owner == owner ? &it->second.object : nullptr;
}

Object* Resources::find(Rid rid) {
  const auto it = objects_.find(rid);
  return it != objects_.end() ? &it->second.object : nullptr;
}

const Object* Resources::find(Rid rid) const {
  const auto it = objects_.find(rid);
  return it != objects_.end() ? &it->second.object : nullptr;
}

const std::string* Resources::owner(Rid rid) const {
  const auto it = objects_.find(rid);
  return it != objects_.end() ? &it->second.owner : nullptr;
}

bool Resources::close(std::string_view owner, Rid rid) {
  const auto it = objects_.find(rid);
  if (it == objects_.end() || it->second.owner != owner) return false;
  drop(it);
  return true;
}

void Resources::forget(std::string_view owner) {
  // Walks a copy of the ids, since drop() erases from the map. Each id is looked up again in case
  // a listener has removed it meanwhile.
  for (const Rid rid : of(owner)) {
    const auto it = objects_.find(rid);
    if (it != objects_.end()) drop(it);
  }
  const auto count = counts_.find(owner);
  if (count != counts_.end()) counts_.erase(count);
}

std::vector<Rid> Resources::of(std::string_view owner) const {
  std::vector<Rid> out;
  for (const auto& [rid, entry] : objects_) {
    if (entry.owner == owner) out.push_back(rid);
  }
  return out;
}

std::size_t Resources::count(std::string_view owner) const {
  const auto it = counts_.find(owner);
  return it != counts_.end() ? it->second : 0;
}

std::size_t Resources::picture_bytes(std::string_view owner) const {
  // Collects addresses, so a shared picture counts once: a 16 by 16 image used as the icon of
  // three items takes 1024 bytes in all.
  std::set<const Image*> held;
  for (const auto& [rid, entry] : objects_) {
    if (entry.owner != owner) continue;
    const Object& o = entry.object;
    const Picture* picture = std::get_if<Picture>(&o);
    if (const auto* node = std::get_if<MenuNode>(&o)) picture = &node->icon;
    if (const auto* tray = std::get_if<Tray>(&o)) picture = &tray->icon;
    if (picture != nullptr && *picture) held.insert(picture->get());
  }
  std::size_t bytes = 0;
  for (const Image* image : held) bytes += image->rgba.size();
  return bytes;
}

// Looks both ids up for any owner, so checking ownership is up to the caller. Nothing is changed
// until all checks have passed.
veloran::Result<void, std::string> Resources::insert(Rid menu, Rid item, std::size_t position) {
  auto* holder = std::get_if<MenuNode>(find(menu));
  auto* node = std::get_if<MenuNode>(find(item));
  if (holder == nullptr || node == nullptr || !holder->holds_items()) {
    return unexpected(std::string("only menus and submenus hold items"));
  }
  const std::string id = std::to_string(item);
  if (node->kind == MenuNode::Kind::Menu) {
    return unexpected("object " + id + " is a whole menu: use a submenu to put one inside another");
  }
  if (node->parent) {
    return unexpected("item " + id + " is in menu " + std::to_string(*node->parent) +
                      " already: remove it there first");
  }
  // Climbs from `menu` through its parents. If submenu 6 is in submenu 5, putting 5 into 6 visits
  // 6, then 5, and is refused. Since no loop is ever let in, the climb ends.
  for (std::optional<Rid> at = menu; at;) {
    if (*at == item) return unexpected("submenu " + id + " cannot go inside itself");
    const auto* up = std::get_if<MenuNode>(find(*at));
    at = up != nullptr ? up->parent : std::nullopt;
  }
  if (position > holder->items.size()) {
    return unexpected("position " + std::to_string(position) + " is past the end of menu " +
                      std::to_string(menu) + " (" + std::to_string(holder->items.size()) +
                      " items)");
  }
  holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(position), item);
  node->parent = menu;
  return {};
}

// Does nothing for an item that is in no menu. The item itself stays in the table.
void Resources::detach(Rid item) {
  auto* node = std::get_if<MenuNode>(find(item));
  if (node == nullptr || !node->parent) return;
  if (auto* holder = std::get_if<MenuNode>(find(*node->parent))) {
    std::erase(holder->items, item);
  }
  node->parent.reset();
}

// Unlinks while the entry can still be found: detach() looks it up by id. Items of a dropped menu
// live on without a parent, ready for another menu, and tray icons that showed it are left with
// none.
void Resources::drop(std::map<Rid, Entry>::iterator it) {
  const Rid rid = it->first;
  if (std::holds_alternative<MenuNode>(it->second.object)) {
    detach(rid);
    for (const Rid child : std::get<MenuNode>(it->second.object).items) {
      if (auto* node = std::get_if<MenuNode>(find(child))) node->parent.reset();
    }
    for (auto& [other, entry] : objects_) {
      if (auto* tray = std::get_if<Tray>(&entry.object); tray != nullptr && tray->menu == rid) {
        tray->menu.reset();
      }
    }
  }
  // Moved out before the erase so that listeners still get the owner and the object, while the
  // table no longer has them.
  Entry entry = std::move(it->second);
  objects_.erase(it);
  if (auto count = counts_.find(entry.owner); count != counts_.end() && count->second > 0) {
    --count->second;
  }
  for (const Dropped& listener : listeners_) listener(rid, entry.owner, entry.object);
}

veloran::Result<Rid, std::string> read_rid(const nlohmann::json& args, const char* name) {
  auto value = args::integer(args, name);
  if (!value) {
    // Separates a missing argument from one of the wrong type, so the page gets the fitting error
    // text.
    if (!args.contains(name) || args[name].is_null()) return unexpected(args::missing(name));
    return unexpected(args::must_be(name, "an object id"));
  }
  // Ids start at 1, so zero and negative numbers are reported as unknown objects.
  if (*value <= 0) return unexpected(Resources::unknown(*value));
  return *value;
}

bool ResourcesService::handle(const Invocation& call, Reply reply) {
  if (call.operation != "close") return false;
  const auto rid = read_rid(call.args);
  // The comma sends the reply first and then returns true, as the call was handled even though it
  // failed.
  if (!rid) return reply(unexpected(rid.error())), true;
  if (!resources_.close(call.webview_label, *rid)) {
    return reply(unexpected(Resources::unknown(*rid))), true;
  }
  reply(nlohmann::json(nullptr));
  return true;
}

}  // namespace veloran::shell::builtin

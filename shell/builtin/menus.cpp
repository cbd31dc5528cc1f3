#include "shell/builtin/menus.hpp"

#include <algorithm>
#include <utility>

#include "shell/builtin/args.hpp"

namespace veloran::shell::builtin {
namespace {

using Kind = MenuNode::Kind;

Answer fail(std::string text) { return unexpected(std::move(text)); }

// The answer of operations that succeed with nothing to report: JSON null.
Answer done() { return nlohmann::json(nullptr); }

std::string object_name(Rid rid) { return "object " + std::to_string(rid); }

// Tells three cases apart: an error, a text, or an empty optional for none. The caller decides
// what absence means: create() falls back to a default, while set_text refuses.
args::Got<std::optional<std::string>> short_text(const nlohmann::json& a, const char* name) {
  return args::maybe_short_text(a, name, kMaxText);
}

// The list of object ids in `items`.
args::Got<std::vector<Rid>> rid_list(const nlohmann::json& a) {
  // Absent and null both give an empty list, which create() takes as a menu without items and
  // put_items() refuses.
  const auto it = a.find("items");
  if (it == a.end() || it->is_null()) return std::vector<Rid>();
  if (!it->is_array()) return unexpected(args::must_be("items", "a list of object ids"));
  std::vector<Rid> out;
  for (const auto& v : *it) {
    // Each element is wrapped in a small object so that read_rid() can check it. Its error is
    // replaced by one about the whole list: [3, 0] fails because 0 is never an id. Duplicates are
    // not looked for here.
    const auto rid = read_rid(nlohmann::json{{"items", v}}, "items");
    if (!rid) return unexpected(args::must_be("items", "a list of object ids"));
    out.push_back(*rid);
  }
  return out;
}

// An image argument's picture; none when the argument is absent or null.
args::Got<Picture> icon_arg(Resources& resources, const std::string& owner,
                            const nlohmann::json& a) {
  // contains() has to come first, because operator[] on a const object must not be given a missing
  // key.
  if (!a.contains("icon") || a["icon"].is_null()) return Picture();
  const auto image = read_rid(a, "icon");
  if (!image) return unexpected(image.error());
  const auto picture = resources.get<Picture>(owner, *image, "an image");
  if (!picture) return unexpected(picture.error());
  // Copies the shared pointer and not the pixels, so the icon and the image object hold the same
  // picture.
  return **picture;
}

// An accelerator argument as the page wrote it, checked; empty for none.
args::Got<std::string> accelerator_arg(const nlohmann::json& a) {
  const auto accel = short_text(a, "accelerator");
  if (!accel) return unexpected(accel.error());
  if (*accel && !(*accel)->empty()) {
    if (auto ok = page_key(**accel); !ok) return unexpected(ok.error());
  }
  return accel->value_or("");
}

}  // namespace

MenuService::MenuService(Resources& resources, EventService& events,
                         std::unique_ptr<MenuDesktop> desktop, std::vector<Submenu> default_menu)
    : resources_(resources),
      events_(events),
      desktop_(std::move(desktop)),
      model_(resources, std::move(default_menu)) {
  // The listener holds `this` and Resources has no call to unregister it, so the service must
  // outlive any later drop. Images and tray icons are passed over, since no id kept here names
  // one.
  resources_.on_drop([this](Rid rid, const std::string&, const Object& object) {
    if (std::holds_alternative<MenuNode>(object)) dropped(rid);
  });
}

// Runs when the object has already left the table, so the id can no longer be shown. Each place
// that still names it is cleared and the desktop told to fall back before changed() sends the
// remaining menus again. That last step matters for a plain item too: Resources has just taken it
// out of its parent, whose displayed form is now out of date.
void MenuService::dropped(Rid rid) {
  if (popup_ == rid) {
    popup_.reset();
    desktop_->close_popup();
  }
  if (app_menu_ == rid) {
    app_menu_.reset();
    desktop_->set_app_menu(nullptr);
  }
  for (auto it = window_menus_.begin(); it != window_menus_.end();) {
    if (it->second == rid) {
      (void)desktop_->set_window_menu(it->first, nullptr);
      // erase() gives the next valid position, as the erased iterator must not be advanced. The
      // loop goes on after a match because one menu can serve several windows.
      it = window_menus_.erase(it);
    } else {
      ++it;
    }
  }
  changed();
}

// The desktop is given a view built at that moment, so an edit to a node shows in the menu bars
// only once this has run. Popups are not sent again: one that is open keeps the view it was opened
// with. The listeners come last, after the bars are up to date.
void MenuService::changed() {
  if (app_menu_) {
    if (const auto v = view(*app_menu_)) desktop_->set_app_menu(&*v);
  }
  for (auto it = window_menus_.begin(); it != window_menus_.end();) {
    const auto v = view(it->second);
    // An entry stays only if its menu still has a view and the desktop accepts it. A refusal just
    // ends the entry and is not reported to the page, whose edit has already taken effect.
    if (v && desktop_->set_window_menu(it->first, &*v)) {
      ++it;
    } else {
      it = window_menus_.erase(it);  // the window is gone
    }
  }
  for (const auto& listener : listeners_) listener();
}

std::optional<MenuView> MenuService::view(Rid rid) const { return model_.view(rid); }

// Looks the id up without regard to its owner, so callers pass ids they have already tied to the
// calling page. An id that names no menu node gives JSON null.
nlohmann::json MenuService::describe(Rid rid) const {
  const auto* node = std::get_if<MenuNode>(resources_.find(rid));
  if (node == nullptr) return nullptr;
  return {{"rid", rid}, {"id", node->id}, {"kind", menu_kind_text(node->kind)}};
}

// The id comes from the desktop and not from a page, so the owner is looked up here instead of
// being checked. A choice can arrive after its item was closed or disabled; it is then ignored
// without an event.
void MenuService::activate(Rid rid) {
  auto* node = std::get_if<MenuNode>(resources_.find(rid));
  const std::string* owner = resources_.owner(rid);
  if (node == nullptr || owner == nullptr || !node->enabled || !is_choice(node->kind)) return;
  nlohmann::json payload = {{"id", node->id}, {"rid", rid}};
  if (node->kind == Kind::Check) {
    // Flipped before the payload is filled, so the page hears the new state: choosing an unchecked
    // item reports `checked` as true.
    node->checked = !node->checked;
    payload["checked"] = node->checked;
  }
  // Copied because `owner` points into the table entry, which the event should not depend on while
  // it is being raised.
  const std::string label = *owner;
  events_.raise(label, kMenuEvent, payload);
  // Asks the payload and not the node, which is not touched again after the event. Only a flipped
  // check mark alters what is displayed.
  if (payload.contains("checked")) changed();
}

// Reads the options into a local node first, so a bad argument leaves the table as it was. The
// kind decides which options are looked at: `checked` on an Icon item is ignored, whereas a filled
// `items` list on a kind that holds none is an error.
Answer MenuService::create(const Invocation& call) {
  const auto kind_arg = args::text(call.args, "kind");
  if (!kind_arg) return fail(kind_arg.error());
  const std::optional<Kind> kind = menu_kind_named(*kind_arg);
  if (!kind) {
    return fail("unknown menu kind `" + *kind_arg +
                "`: use Menu, Submenu, MenuItem, Check, Icon or Predefined");
  }
  const auto options_it = call.args.find("options");
  // Anything but an object becomes an empty one here. The check below then lets null and absence
  // pass and refuses the rest, such as a string or a list.
  const nlohmann::json options = options_it != call.args.end() && options_it->is_object()
                                     ? *options_it
                                     : nlohmann::json::object();
  if (options_it != call.args.end() && !options_it->is_null() && !options_it->is_object()) {
    return fail(args::must_be("options", "an object"));
  }
  MenuNode node;
  node.kind = *kind;
  const auto id = short_text(options, "id");
  if (!id) return fail(id.error());
  const auto text = short_text(options, "text");
  if (!text) return fail(text.error());
  node.text = text->value_or("");
  const auto enabled = args::maybe_boolean(options, "enabled");
  if (!enabled) return fail(enabled.error());
  node.enabled = enabled->value_or(true);
  if (is_choice(*kind)) {
    auto accel = accelerator_arg(options);
    if (!accel) return fail(accel.error());
    node.accelerator = std::move(*accel);
  }
  if (*kind == Kind::Check) {
    const auto checked = args::maybe_boolean(options, "checked");
    if (!checked) return fail(checked.error());
    node.checked = checked->value_or(false);
  }
  if (*kind == Kind::Icon) {
    auto icon = icon_arg(resources_, call.webview_label, options);
    if (!icon) return fail(icon.error());
    node.icon = std::move(*icon);
  }
  if (*kind == Kind::Predefined) {
    const auto item = args::text(options, "item");
    if (!item) return fail(item.error());
    if (!is_predefined(*item)) return fail("unknown predefined item `" + *item + "`");
    node.predefined = *item;
  }
  auto items = rid_list(options);
  if (!items) return fail(items.error());
  if (!node.holds_items() && !items->empty()) {
    return fail(std::string("only menus and submenus hold items"));
  }
  // The node has to be in the table before its items are placed, because placing them works with
  // ids.
  const auto rid = resources_.add(call.webview_label, std::move(node));
  if (!rid) return fail(rid.error());
  auto& made = std::get<MenuNode>(*resources_.find(*rid));
  // The default id needs the number just given out: without an `id` option, object 7 gets the id
  // "7".
  made.id = id->value_or(std::to_string(*rid));
  if (auto put = model_.put(call.webview_label, *rid, *items, 0); !put) {
    // Takes the new node back so that a failed call leaves no menu behind. Dropping it also clears
    // the parent of any item already placed in it, which can then go into another menu.
    resources_.close(call.webview_label, *rid);
    return fail(put.error());
  }
  return describe(*rid);
}

Answer MenuService::put_items(const Invocation& call, Rid rid, const MenuNode& node) {
  auto items = rid_list(call.args);
  if (!items) return fail(items.error());
  // An empty list is fine for a new menu but makes no sense as an addition, so it is refused here
  // and not in rid_list().
  if (items->empty()) return fail(args::must_be("items", "a list of object ids"));
  const std::size_t length = node.items.size();
  // The start value 0 serves `prepend`, and for `insert` it is replaced below.
  std::size_t at = call.operation == "append" ? length : 0;
  if (call.operation == "insert") {
    const auto position = args::integer(call.args, "position");
    if (!position) return fail(position.error());
    // The length itself is allowed: with 3 items, 0 to 3 are valid and 3 does the same as
    // `append`. Negative numbers are caught before the cast, which would turn them into huge ones.
    if (*position < 0 || static_cast<std::size_t>(*position) > length) {
      return fail("position " + std::to_string(*position) + " is past the end of menu " +
                  std::to_string(rid) + " (" + std::to_string(length) + " items)");
    }
    at = static_cast<std::size_t>(*position);
  }
  if (auto put = model_.put(call.webview_label, rid, *items, at); !put) return fail(put.error());
  changed();
  return done();
}

Answer MenuService::set_menu_bar(const Invocation& call, Rid rid) {
  // Dereferenced without a test because on() has let only a whole menu through. The desktop gets a
  // pointer to this local, so it must take what it needs before the call returns.
  const auto v = view(rid);
  if (call.operation == "set_as_app_menu") {
    app_menu_ = rid;
    desktop_->set_app_menu(&*v);
  } else {
    auto set = desktop_->set_window_menu(call.window_label, &*v);
    if (!set) return fail(set.error());
    // Recorded only once the desktop has accepted the menu, so changed() does not keep sending one
    // that was refused. A later call for the same window replaces the id.
    window_menus_[call.window_label] = rid;
  }
  return done();
}

Answer MenuService::set_submenu_role(const Invocation& call, SubmenuRole role) {
  std::optional<MenuView> submenu;
  const Answer named =
      on(Target::HoldsItems, [&](MenuService& s, const Invocation&, Rid rid, MenuNode&) -> Answer {
        submenu = s.view(rid);
        return nlohmann::json(nullptr);
      })(*this, call);
  if (auto done = desktop_->set_submenu_role(submenu ? &*submenu : nullptr, role); !done) {
    return fail(call.operation + " " + done.error());
  }
  return named;
}

// Wraps `act` in the checks its operations share, so a handler can rely on a live node that
// belongs to the calling web view and fits `target`. A submenu passes both HoldsItems and Item but
// not WholeMenu; a whole menu passes HoldsItems and WholeMenu but not Item. So `append` to a check
// item fails with "holds no items", and `set_text` on a whole menu is refused.
MenuService::Operation MenuService::on(Target target, OnObject act) {
  return [target, act = std::move(act)](MenuService& s, const Invocation& call) -> Answer {
    const auto rid = read_rid(call.args);
    if (!rid) return fail(rid.error());
    const auto node = s.resources_.get<MenuNode>(call.webview_label, *rid, "a menu or menu item");
    if (!node) return fail(node.error());
    const MenuNode& n = **node;
    if (target == Target::HoldsItems && !n.holds_items()) {
      return fail(object_name(*rid) + " holds no items");
    }
    if (target == Target::Item && n.kind == Kind::Menu) {
      return fail(object_name(*rid) + " is a whole menu: `" + call.operation +
                  "` is for its items");
    }
    if (target == Target::WholeMenu && n.kind != Kind::Menu) {
      return fail(object_name(*rid) + " is a menu item: only a whole menu makes a menu bar");
    }
    return act(s, call, *rid, **node);
  };
}

const std::map<std::string, MenuService::Operation, std::less<>>& MenuService::operations() {
  using T = Target;
  using Call = const Invocation&;
  const auto put = [](MenuService& s, Call call, Rid rid, MenuNode& node) {
    return s.put_items(call, rid, node);
  };
  const auto menu_bar = [](MenuService& s, Call call, Rid rid, MenuNode&) {
    return s.set_menu_bar(call, rid);
  };
  const auto role = [](SubmenuRole r) -> Operation {
    return [r](MenuService& s, Call call) { return s.set_submenu_role(call, r); };
  };
  static const std::map<std::string, Operation, std::less<>> table = {
      // Making menu objects.
      {"new", [](MenuService& s, Call call) { return s.create(call); }},
      {"create_default",
       [](MenuService& s, Call call) -> Answer {
         const auto menu = s.model_.make_default(call.webview_label);
         if (!menu) return fail(menu.error());
         return s.describe(*menu);
       }},
      // The items of a menu or submenu.
      {"append", on(T::HoldsItems, put)},
      {"prepend", on(T::HoldsItems, put)},
      {"insert", on(T::HoldsItems, put)},
      {"items", on(T::HoldsItems,
                   [](MenuService& s, Call, Rid, MenuNode& node) -> Answer {
                     nlohmann::json list = nlohmann::json::array();
                     for (const Rid item : node.items) list.push_back(s.describe(item));
                     return list;
                   })},
      {"remove", on(T::HoldsItems,
                    [](MenuService& s, Call call, Rid rid, MenuNode& node) -> Answer {
                      const auto item = read_rid(call.args, "item");
                      if (!item) return fail(item.error());
                      if (std::find(node.items.begin(), node.items.end(), *item) ==
                          node.items.end()) {
                        return fail("item " + std::to_string(*item) + " is not in menu " +
                                    std::to_string(rid));
                      }
                      s.resources_.detach(*item);
                      s.changed();
                      return done();
                    })},
      {"remove_at", on(T::HoldsItems,
                       [](MenuService& s, Call call, Rid rid, MenuNode& node) -> Answer {
                         const auto position = args::integer(call.args, "position");
                         if (!position) return fail(position.error());
                         const std::size_t length = node.items.size();
                         if (*position < 0 || static_cast<std::size_t>(*position) >= length) {
                           return fail("menu " + std::to_string(rid) + " has no item at position " +
                                       std::to_string(*position) + " (" + std::to_string(length) +
                                       " items)");
                         }
                         const Rid item = node.items[static_cast<std::size_t>(*position)];
                         s.resources_.detach(item);
                         s.changed();
                         return s.describe(item);
                       })},
      {"get", on(T::Any,
                 [](MenuService& s, Call call, Rid rid, MenuNode& node) -> Answer {
                   const auto id = args::text(call.args, "id");
                   if (!id) return fail(id.error());
                   if (!node.holds_items()) return fail(object_name(rid) + " holds no items");
                   const auto found = s.model_.find_id(node, *id);
                   return found ? s.describe(*found) : nlohmann::json(nullptr);
                 })},
      // One item's state.
      {"text", on(T::Item,
                  [](MenuService&, Call, Rid, MenuNode& node) -> Answer {
                    return nlohmann::json(node.text);
                  })},
      {"set_text", on(T::Item,
                      [](MenuService& s, Call call, Rid, MenuNode& node) -> Answer {
                        const auto text = short_text(call.args, "text");
                        if (!text) return fail(text.error());
                        if (!*text) return fail(args::missing("text"));
                        node.text = **text;
                        s.changed();
                        return done();
                      })},
      {"is_enabled", on(T::Item,
                        [](MenuService&, Call, Rid, MenuNode& node) -> Answer {
                          return nlohmann::json(node.enabled);
                        })},
      {"set_enabled", on(T::Item,
                         [](MenuService& s, Call call, Rid, MenuNode& node) -> Answer {
                           const auto enabled = args::boolean(call.args, "enabled");
                           if (!enabled) return fail(enabled.error());
                           node.enabled = *enabled;
                           s.changed();
                           return done();
                         })},
      {"is_checked", on(T::Item,
                        [](MenuService&, Call, Rid rid, MenuNode& node) -> Answer {
                          if (node.kind != Kind::Check) {
                            return fail(object_name(rid) + " is not a check item");
                          }
                          return nlohmann::json(node.checked);
                        })},
      {"set_checked", on(T::Item,
                         [](MenuService& s, Call call, Rid rid, MenuNode& node) -> Answer {
                           if (node.kind != Kind::Check) {
                             return fail(object_name(rid) + " is not a check item");
                           }
                           const auto checked = args::boolean(call.args, "checked");
                           if (!checked) return fail(checked.error());
                           node.checked = *checked;
                           s.changed();
                           return done();
                         })},
      {"set_accelerator", on(T::Item,
                             [](MenuService& s, Call call, Rid rid, MenuNode& node) -> Answer {
                               if (!is_choice(node.kind)) {
                                 return fail(object_name(rid) + " takes no accelerator");
                               }
                               auto accel = accelerator_arg(call.args);
                               if (!accel) return fail(accel.error());
                               node.accelerator = std::move(*accel);
                               s.changed();
                               return done();
                             })},
      {"set_icon", on(T::Item,
                      [](MenuService& s, Call call, Rid rid, MenuNode& node) -> Answer {
                        if (node.kind != Kind::Icon) {
                          return fail(object_name(rid) + " is not an icon item");
                        }
                        auto icon = icon_arg(s.resources_, call.webview_label, call.args);
                        if (!icon) return fail(icon.error());
                        node.icon = std::move(*icon);
                        s.changed();
                        return done();
                      })},
      // Showing a menu.
      {"popup", on(T::HoldsItems,
                   [](MenuService& s, Call call, Rid rid, MenuNode&) -> Answer {
                     std::optional<MenuDesktop::Point> at;
                     if (const auto it = call.args.find("at");
                         it != call.args.end() && !it->is_null()) {
                       const bool point = it->is_object() && it->contains("x") &&
                                          it->contains("y") && (*it)["x"].is_number() &&
                                          (*it)["y"].is_number();
                       if (!point) return fail(args::must_be("at", "a position {x, y} in points"));
                       at = MenuDesktop::Point{(*it)["x"].get<double>(), (*it)["y"].get<double>()};
                     }
                     auto shown = s.desktop_->popup(call.window_label, *s.view(rid), at);
                     if (!shown) return fail(shown.error());
                     s.popup_ = rid;
                     return done();
                   })},
      {"set_as_app_menu", on(T::WholeMenu, menu_bar)},
      {"set_as_window_menu", on(T::WholeMenu, menu_bar)},
      {"set_as_help_menu_for_nsapp", role(SubmenuRole::Help)},
      {"set_as_windows_menu_for_nsapp", role(SubmenuRole::Window)},
  };
  return table;
}

// Returns false without touching `reply` when the operation is unknown. Otherwise it replies once,
// before returning, with either the result or the error text.
bool MenuService::handle(const Invocation& call, Reply reply) {
  const auto operation = operations().find(call.operation);
  if (operation == operations().end()) return false;
  reply(operation->second(*this, call));
  return true;
}

}  // namespace veloran::shell::builtin

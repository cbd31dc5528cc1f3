/*
 * Keeps pages' tray icons as Tray objects in the resource table and shows the desktop a view built
 * afresh from them each time. A call enters through handle, which makes an icon (create), edits
 * one in place (change) or closes one; after a successful edit, handle sends the new view to the
 * desktop. Closing goes through the table, whose drop listener takes the icon off the desktop, so
 * both sides stay in step. The set trays_ holds the ids handed to the desktop and decides which
 * get updates and removals. Clicks travel the other way, from clicked to the document that owns
 * the icon.
 */
#include "shell/builtin/tray.hpp"

#include <algorithm>
#include <utility>

#include "shell/builtin/args.hpp"

namespace veloran::shell::builtin {
namespace {

Answer fail(std::string text) { return unexpected(std::move(text)); }

// An image argument: its picture, or none for null (the application's icon).
args::Got<Picture> picture_arg(Resources& resources, const std::string& owner,
                               const nlohmann::json& a, const char* name) {
  // A missing argument counts as null. The empty Picture is kept as it is in the Tray, and view
  // puts the application's icon in its place.
  if (!a.contains(name) || a[name].is_null()) return Picture();
  const auto rid = read_rid(a, name);
  if (!rid) return unexpected(rid.error());
  const auto picture = resources.get<Picture>(owner, *rid, "an image");
  if (!picture) return unexpected(picture.error());
  // The first star opens the result, the second the pointer into the table. What is copied is the
  // shared pointer, not the pixels.
  return **picture;
}

// A menu argument: its id, or none for null.
args::Got<std::optional<Rid>> menu_arg(Resources& resources, const std::string& owner,
                                       const nlohmann::json& a) {
  if (!a.contains("menu") || a["menu"].is_null()) return std::optional<Rid>();
  const auto rid = read_rid(a, "menu");
  if (!rid) return unexpected(rid.error());
  const auto menu = resources.get<MenuNode>(owner, *rid, "a menu");
  if (!menu) return unexpected(menu.error());
  // Whole menus and single items are both MenuNode objects, so the type check above lets items
  // through and the kind has to be tested as well. Submenus pass.
  if (!(*menu)->holds_items()) {
    return unexpected("object " + std::to_string(*rid) + " is a menu item, not a menu");
  }
  return std::optional<Rid>(*rid);
}

}  // namespace

// Both listeners capture this and are never taken back, so neither the table nor the menu service
// may call them once this service is gone.
TrayService::TrayService(Resources& resources, EventService& events, MenuService& menus,
                         std::unique_ptr<TrayDesktop> desktop, Picture app_icon)
    : resources_(resources),
      events_(events),
      menus_(menus),
      desktop_(std::move(desktop)),
      app_icon_(std::move(app_icon)) {
  resources_.on_drop([this](Rid rid, const std::string&, const Object& object) {
    // The erase is also the test: the desktop is told to remove only an icon it was handed, and
    // only once for each id.
    if (std::holds_alternative<Tray>(object) && trays_.erase(rid) != 0) desktop_->remove(rid);
  });
  // A tray menu shows the menu as it is now.
  menus_.on_change([this] {
    // The listener is not told which menu changed, so each icon is sent again, including those
    // without a menu.
    for (const Rid rid : trays_) {
      if (const auto v = view(rid)) desktop_->update(*v);
    }
  });
}

std::optional<TrayView> TrayService::view(Rid rid) {
  // get_if gives null for a null pointer too, so this one test covers an id that is gone and an id
  // of another kind of object.
  const auto* tray = std::get_if<Tray>(resources_.find(rid));
  if (tray == nullptr) return std::nullopt;
  TrayView v;
  v.rid = rid;
  v.id = tray->id;
  v.title = tray->title;
  v.tooltip = tray->tooltip;
  v.icon = tray->icon ? tray->icon : app_icon_;
  v.visible = tray->visible;
  v.menu_on_left_click = tray->menu_on_left_click;
  // The tray stores only the menu's id, and its content is read here each time. When there is no
  // menu, or the menu service has no view for the id, v.menu stays null.
  if (auto menu = tray->menu ? menus_.view(*tray->menu) : std::nullopt) {
    v.menu = std::make_shared<const MenuView>(*std::move(menu));
  }
  return v;
}

// Compares only the objects of one owner, so two documents may use the same id without meeting
// each other's icons.
std::optional<Rid> TrayService::by_id(const std::string& owner, const std::string& id) const {
  for (const Rid rid : resources_.of(owner)) {
    const auto* tray = std::get_if<Tray>(resources_.find(rid));
    if (tray != nullptr && tray->id == id) return rid;
  }
  return std::nullopt;
}

std::string_view tray_click_type(TrayClick::Kind kind) {
  switch (kind) {
    case TrayClick::Kind::Click:
      return "Activate";
    case TrayClick::Kind::MiddleClick:
      return "SecondaryActivate";
    case TrayClick::Kind::ContextMenu:
      return "ContextMenu";
    case TrayClick::Kind::Scroll:
      return "Scroll";
  }
  // Reached only by a value outside the enumerators, which is then reported like a plain click.
  return "Activate";
}

void TrayService::clicked(Rid rid, const TrayClick& click) {
  const auto* tray = std::get_if<Tray>(resources_.find(rid));
  const std::string* owner = resources_.owner(rid);
  // A click can arrive for an icon that has left the table since; it is dropped without an event.
  if (tray == nullptr || owner == nullptr) return;
  nlohmann::json payload = {{"id", tray->id},
                            {"rid", rid},
                            {"type", tray_click_type(click.kind)},
                            {"position", {{"x", click.x}, {"y", click.y}}}};
  // Only scroll events carry delta and orientation; for other clicks the keys are absent rather
  // than zero.
  if (click.kind == TrayClick::Kind::Scroll) {
    payload["delta"] = click.delta;
    payload["orientation"] =
        click.orientation == TrayClick::Orientation::Horizontal ? "horizontal" : "vertical";
  }
  // The owner pointer leads into the table. The copy stays valid even if the entry goes while the
  // event is being raised.
  const std::string label = *owner;
  events_.raise(label, kTrayEvent, payload);
}

// Checks all arguments and limits before it touches the table, so a refusal up to that point
// leaves nothing to undo. The reply is given once: at the first error, or later by the desktop's
// callback.
void TrayService::create(const Invocation& call, Reply reply) {
  const std::string& owner = call.webview_label;
  const auto options_it = call.args.find("options");
  // Missing or null options mean an icon with all defaults; any other value that is not an object
  // is refused.
  if (options_it != call.args.end() && !options_it->is_null() && !options_it->is_object()) {
    return reply(fail(args::must_be("options", "an object")));
  }
  const nlohmann::json options = options_it != call.args.end() && options_it->is_object()
                                     ? *options_it
                                     : nlohmann::json::object();
  Tray tray;
  const auto id = args::maybe_short_text(options, "id", kMaxText);
  if (!id) return reply(fail(id.error()));
  for (const char* name : {"title", "tooltip"}) {
    const auto text = args::maybe_short_text(options, name, kMaxText);
    if (!text) return reply(fail(text.error()));
    (std::string(name) == "title" ? tray.title : tray.tooltip) = text->value_or("");
  }
  auto icon = picture_arg(resources_, owner, options, "icon");
  if (!icon) return reply(fail(icon.error()));
  tray.icon = *std::move(icon);
  const auto menu = menu_arg(resources_, owner, options);
  if (!menu) return reply(fail(menu.error()));
  tray.menu = *menu;
  const auto left = args::maybe_boolean(options, "showMenuOnLeftClick");
  if (!left) return reply(fail(left.error()));
  tray.menu_on_left_click = left->value_or(true);
  std::size_t trays = 0;
  for (const Rid rid : resources_.of(owner)) {
    trays += std::holds_alternative<Tray>(*resources_.find(rid)) ? 1 : 0;
  }
  // Counted before the new icon is added: with 15 icons one more is accepted, with 16 the call is
  // refused. The table's own limits on objects and pixels apply separately in add.
  if (trays >= kMaxTrays) {
    return reply(fail("this page has " + std::to_string(kMaxTrays) +
                      " tray icons already, the most a page may have"));
  }
  if (*id && by_id(owner, **id)) {
    return reply(fail("a tray icon with id `" + **id + "` exists already"));
  }
  const auto rid = resources_.add(owner, std::move(tray));
  if (!rid) return reply(fail(rid.error()));
  auto& made = std::get<Tray>(*resources_.find(*rid));
  // The default name needs the table's id, so it can only be set after add: object 7 without a
  // name of its own becomes `tray-7`.
  made.id = id->value_or("tray-" + std::to_string(*rid));
  const std::string made_id = made.id;
  // Entered before the desktop is asked, so that closing the icon while the answer is pending
  // still reaches the desktop as a removal.
  trays_.insert(*rid);
  // The callback outlives this call, so it holds copies of the owner, the id and the name, and
  // takes over the reply.
  desktop_->add(*view(*rid), [this, owner, rid = *rid, made_id,
                              reply = std::move(reply)](veloran::Result<void, std::string> done) {
    // Tested before the desktop's result: if the icon was closed meanwhile, its removal has been
    // passed on already and only the reply is left to give.
    if (!std::get_if<Tray>(resources_.find(rid))) {
      return reply(fail(std::string("the tray icon was closed before the desktop showed it")));
    }
    if (!done) {
      // Closing runs the drop listener, so the desktop gets a remove for this id although it
      // refused the icon.
      resources_.close(owner, rid);
      return reply(fail(done.error()));
    }
    reply(nlohmann::json{{"rid", rid}, {"id", made_id}});
  });
}

// Edits the table's own object through the reference, so nothing here may drop it. Each branch
// stores a value only after its checks have passed; handle then sends the view to the desktop.
Answer TrayService::change(const Invocation& call, Rid rid, Tray& tray) {
  const std::string& op = call.operation;
  const std::string& owner = call.webview_label;
  const nlohmann::json& a = call.args;
  if (op == "set_icon" || op == "set_icon_with_as_template") {
    // Stays empty for plain set_icon and when asTemplate is not given; the desktop's template
    // choice is then left alone.
    std::optional<bool> as_template;
    if (op == "set_icon_with_as_template") {
      const auto given = args::maybe_boolean(a, "asTemplate");
      if (!given) return fail(given.error());
      as_template = *given;
    }
    auto icon = picture_arg(resources_, owner, a, "icon");
    if (!icon) return fail(icon.error());
    // Asked after the picture is read and before it is stored: a bad image leaves the template
    // choice as it was, and a desktop that refuses leaves the old picture.
    if (as_template) {
      if (auto done = desktop_->set_icon_template(rid, *as_template); !done) {
        return fail(done.error());
      }
    }
    tray.icon = *std::move(icon);
  } else if (op == "set_menu") {
    const auto menu = menu_arg(resources_, owner, a);
    if (!menu) return fail(menu.error());
    tray.menu = *menu;
  } else if (op == "set_title" || op == "set_tooltip") {
    const char* name = op == "set_title" ? "title" : "tooltip";
    const auto text = args::maybe_short_text(a, name, kMaxText);
    if (!text) return fail(text.error());
    (op == "set_title" ? tray.title : tray.tooltip) = text->value_or("");
  } else if (op == "set_visible") {
    const auto visible = args::boolean(a, "visible");
    if (!visible) return fail(visible.error());
    tray.visible = *visible;
  } else if (op == "set_show_menu_on_left_click") {
    const auto show = args::boolean(a, "show");
    if (!show) return fail(show.error());
    tray.menu_on_left_click = *show;
  } else if (op == "set_icon_as_template") {
    const auto as_template = args::boolean(a, "asTemplate");
    if (!as_template) return fail(as_template.error());
    // The choice is part of neither Tray nor TrayView, so the desktop is told directly and has to
    // remember it.
    if (auto done = desktop_->set_icon_template(rid, *as_template); !done) {
      return fail(done.error());
    }
    return nlohmann::json(nullptr);
  } else {  // set_temp_dir_path
    // Where to write icon files for desktops that want them as files: the desktops here take
    // the pictures themselves, so the path is checked as text and nothing is written.
    const auto path = args::maybe_short_text(a, "path", kMaxText);
    if (!path) return fail(path.error());
    return nlohmann::json(nullptr);
  }
  return nlohmann::json(nullptr);
}

// Returns false, with the reply unused, for an operation that is not the tray's; in all other
// cases it returns true and the reply is given here or by create's callback.
bool TrayService::handle(const Invocation& call, Reply reply) {
  const std::string& op = call.operation;
  const std::string& owner = call.webview_label;
  if (op == "new") {
    create(call, std::move(reply));
    return true;
  }
  if (op == "get_by_id" || op == "remove_by_id") {
    const auto id = args::text(call.args, "id");
    if (!id) return reply(fail(id.error())), true;
    const auto rid = by_id(owner, *id);
    if (op == "get_by_id") {
      // An unknown name is an ordinary answer here, null, while remove_by_id below treats it as an
      // error.
      const auto* tray = rid ? std::get_if<Tray>(resources_.find(*rid)) : nullptr;
      reply(tray != nullptr ? nlohmann::json{{"rid", *rid}, {"id", tray->id}}
                            : nlohmann::json(nullptr));
    } else if (!rid) {
      reply(fail("no tray icon with id `" + *id + "`"));
    } else {
      resources_.close(owner, *rid);
      reply(nlohmann::json(nullptr));
    }
    return true;
  }
  // Guards change, whose last branch takes whatever it has not matched: a name added here without
  // a branch there would be handled as set_temp_dir_path.
  static const char* const kChanges[] = {"set_icon",
                                         "set_icon_as_template",
                                         "set_icon_with_as_template",
                                         "set_menu",
                                         "set_show_menu_on_left_click",
                                         "set_temp_dir_path",
                                         "set_title",
                                         "set_tooltip",
                                         "set_visible"};
  bool known = false;
  for (const char* name : kChanges) known = known || op == name;
  // Decided before the arguments are read, so an unknown operation is passed on rather than
  // answered with an argument error.
  if (!known) return false;
  const auto rid = read_rid(call.args);
  if (!rid) return reply(fail(rid.error())), true;
  const auto tray = resources_.get<Tray>(owner, *rid, "a tray icon");
  if (!tray) return reply(fail(tray.error())), true;
  Answer answer = change(call, *rid, **tray);
  // A failed change sends nothing. A successful one sends the whole view before the page gets its
  // answer, even when the operation altered nothing in it, as with set_icon_as_template.
  if (answer && trays_.count(*rid) != 0) {
    if (const auto v = view(*rid)) desktop_->update(*v);
  }
  reply(std::move(answer));
  return true;
}

}  // namespace veloran::shell::builtin

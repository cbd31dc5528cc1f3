// The menu service without a toolkit (shown in GTK's forms): accelerators, the error texts of its
// arguments, what a back end is given to show, and choices that reach the page as events.
#include "shell/builtin/menus.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "shell/gtk/policy/keys.hpp"
#include "shell/gtk/policy/menu_roles.hpp"
#include "tests/unit/service_calls.hpp"

namespace veloran::shell::builtin {
namespace {

using calls::call_from;
using Type = MenuView::Entry::Type;

// Modifier names are read without regard to case, and a letter key comes out in lower case. Since
// + is the divider, "Ctrl++" leaves an empty part and is refused as malformed; the key itself is
// written Plus. A well-formed text with an unknown part gets an error naming that part, as with F0
// and F25.
TEST(Menus, AcceleratorsInTheToolkitsForm) {
  const struct {
    const char* page;
    const char* toolkit;  // or the error
    bool ok;
  } cases[] = {
      {"CmdOrCtrl+S", "<Primary>s", true},
      {"commandorcontrol+shift+Z", "<Primary><Shift>z", true},
      {"Ctrl+Alt+Delete", "<Control><Alt>Delete", true},
      {"Super+F12", "<Super>F12", true},
      {"F5", "F5", true},
      {"Shift+PageDown", "<Shift>Page_Down", true},
      {"CmdOrCtrl+,", "<Primary>comma", true},
      {"Ctrl+Plus", "<Control>plus", true},
      {"Option+ArrowUp", "<Alt>Up", true},
      {"Ctrl+F25", "accelerator `Ctrl+F25`: unknown key `F25`", false},
      {"Ctrl+F0", "accelerator `Ctrl+F0`: unknown key `F0`", false},
      {"Hyper+S", "accelerator `Hyper+S`: unknown modifier `Hyper`", false},
      {"Ctrl+Foo", "accelerator `Ctrl+Foo`: unknown key `Foo`", false},
      {"Ctrl+", "accelerator `Ctrl+` is not like CmdOrCtrl+Shift+S", false},
      {"Ctrl++", "accelerator `Ctrl++` is not like CmdOrCtrl+Shift+S", false},
      {"Ctrl+<", "accelerator `Ctrl+<`: unknown key `<`", false},
  };
  // Success is asserted before the text is compared, so an error text can't be mistaken for an
  // accelerator or the other way round.
  for (const auto& c : cases) {
    const auto got = page_key(c.page);
    ASSERT_EQ(got.has_value(), c.ok) << c.page;
    EXPECT_EQ(got ? gtk::policy::accelerator(*got) : got.error(), c.toolkit) << c.page;
  }
}

// What the service asked the desktop to do.
struct Desktop final : MenuDesktop {
  // The log lives outside the desktop because the service takes ownership of the desktop, while
  // the tests still have to read what it was asked.
  struct Log {
    std::vector<std::pair<std::string, MenuView>> popups;
    // An empty entry means the application menu was taken back to the default.
    std::vector<std::optional<MenuView>> app_menus;
    int closed_popups = 0;
  };
  explicit Desktop(Log& log) : log(log) {}
  // The view is copied into the log, so it can be checked after the call. The position is not
  // recorded, so no test here can check where a popup opens.
  veloran::Result<void, std::string> popup(const std::string& window, const MenuView& menu,
                                           std::optional<Point>) override {
    log.popups.emplace_back(window, menu);
    return {};
  }
  void close_popup() override { ++log.closed_popups; }
  // A null menu is a real request, to drop the page's menu, and is logged as an empty entry rather
  // than skipped.
  void set_app_menu(const MenuView* menu) override {
    log.app_menus.push_back(menu != nullptr ? std::optional<MenuView>(*menu) : std::nullopt);
  }
  // Just "main" counts as a window, which lets a call from "panel" show that a desktop's error
  // reaches the caller with its text unchanged.
  veloran::Result<void, std::string> set_window_menu(const std::string& window,
                                                     const MenuView*) override {
    if (window != "main") return unexpected("window not found: " + window);
    return {};
  }
  // As the GTK back end answers: Linux desktops have no such menus.
  veloran::Result<void, std::string> set_submenu_role(const MenuView*, SubmenuRole role) override {
    return unexpected(gtk::policy::no_submenu_role(role == SubmenuRole::Help ? "Help" : "Window"));
  }
  Log& log;
};

// Member order matters. The service holds references to the resources and events, and its desktop
// refers to the log, so those are declared first and destroyed last. The event callback captures
// this, so a bench must not be copied or moved.
struct Bench {
  Resources resources;
  std::vector<std::pair<std::string, nlohmann::json>> scripts;
  // Messages are parsed back into JSON, so tests compare values and not the order or spacing of
  // the text.
  EventService events{[this](const EventService::Delivery& d) {
    scripts.emplace_back(d.webview_label, nlohmann::json::parse(d.message));
  }};
  Desktop::Log log;
  // The default menu passed here is the one that create_default later turns into objects.
  MenuService menus{resources, events, std::make_unique<Desktop>(log),
                    default_menu("Calendar", "Calendar", DesktopMenuTraits{})};

  // The caller's label decides whose objects a call can see, so tests pass another label to act as
  // a second page.
  Answer call(const std::string& operation, nlohmann::json args, const char* from = "main") {
    return calls::run(menus, call_from(from, operation, std::move(args)));
  }
  // Returns the new object's id, or 0 after a recorded failure. ASSERT can't be used in a function
  // that returns a value, so the test carries on with that 0.
  Rid make(const char* kind, nlohmann::json options = nlohmann::json::object(),
           const char* from = "main") {
    const auto made = call("new", {{"kind", kind}, {"options", std::move(options)}}, from);
    EXPECT_TRUE(made) << made.error();
    return made ? (*made)["rid"].get<Rid>() : 0;
  }
};

// The rows share one bench and run in order. Each must fail without changing anything, because
// later rows rely on it: menu m has to stay empty for the "(0 items)" texts to match.
TEST(Menus, EveryWrongArgumentHasItsOwnErrorText) {
  Bench b;
  const Rid m = b.make("Menu");
  const Rid i = b.make("MenuItem", {{"text", "I"}});
  const Rid c = b.make("Check");
  const Rid sub = b.make("Submenu", {{"text", "Sub"}});
  const Rid gone = b.make("MenuItem");
  // Closing it directly in the table leaves an id that was once valid, to show that a stale id
  // reads as "no object".
  b.resources.close("main", gone);
  // A live object of another kind, so its error names what it is instead of saying that it doesn't
  // exist.
  const Rid tray = *b.resources.add("main", Tray{});
  // Made by "panel", so a call from "main" gets the same "no object" error as for an id that does
  // not exist.
  const Rid foreign = b.make("MenuItem", nlohmann::json::object(), "panel");
  const Rid panel_menu = b.make("Menu", nlohmann::json::object(), "panel");
  const auto id = [](Rid rid) { return std::to_string(rid); };
  // Rows that leave out the last field call from "main". The text of 1025 bytes is one past the
  // limit of 1024.
  const struct {
    const char* operation;
    nlohmann::json args;
    std::string error;
    const char* from = "main";
  } cases[] = {
      {"new",
       {{"kind", "Button"}},
       "unknown menu kind `Button`: use Menu, Submenu, MenuItem, Check, Icon or Predefined"},
      {"new", nlohmann::json::object(), "missing argument `kind`"},
      {"new", {{"kind", "Menu"}, {"options", 3}}, "argument `options` must be an object"},
      {"new", {{"kind", "MenuItem"}, {"options", {{"text", 3}}}}, "argument `text` must be text"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"text", std::string(1025, 'x')}}}},
       "argument `text` is longer than 1024 bytes"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"enabled", "yes"}}}},
       "argument `enabled` must be true or false"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+Foo"}}}},
       "accelerator `Ctrl+Foo`: unknown key `Foo`"},
      {"new",
       {{"kind", "Icon"}, {"options", {{"icon", i}}}},
       "object " + id(i) + " is a menu item, not an image"},
      {"new",
       {{"kind", "Predefined"}, {"options", {{"item", "Print"}}}},
       "unknown predefined item `Print`"},
      {"new", {{"kind", "Predefined"}}, "missing argument `item`"},
      {"new",
       {{"kind", "MenuItem"}, {"options", {{"items", {i}}}}},
       "only menus and submenus hold items"},
      {"new",
       {{"kind", "Menu"}, {"options", {{"items", {i, m}}}}},
       "object " + id(m) + " is a whole menu: use a submenu to put one inside another"},
      {"new",
       {{"kind", "Menu"}, {"options", {{"items", {"x"}}}}},
       "argument `items` must be a list of object ids"},
      {"append", {{"rid", m}, {"items", {foreign}}}, "no object with id " + id(foreign)},
      {"append",
       {{"rid", m}, {"items", {i, tray}}},
       "object " + id(tray) + " is a tray icon, not a menu item"},
      {"append", {{"rid", i}, {"items", {c}}}, "object " + id(i) + " holds no items"},
      {"append", {{"rid", m}}, "argument `items` must be a list of object ids"},
      {"insert",
       {{"rid", m}, {"items", {i}}, {"position", 1}},
       "position 1 is past the end of menu " + id(m) + " (0 items)"},
      {"remove_at",
       {{"rid", m}, {"position", 0}},
       "menu " + id(m) + " has no item at position 0 (0 items)"},
      {"remove", {{"rid", m}, {"item", i}}, "item " + id(i) + " is not in menu " + id(m)},
      {"text", {{"rid", m}}, "object " + id(m) + " is a whole menu: `text` is for its items"},
      {"text", {{"rid", gone}}, "no object with id " + id(gone)},
      {"set_checked", {{"rid", i}, {"checked", true}}, "object " + id(i) + " is not a check item"},
      {"set_checked", {{"rid", c}}, "missing argument `checked`"},
      {"set_accelerator",
       {{"rid", sub}, {"accelerator", "F1"}},
       "object " + id(sub) + " takes no accelerator"},
      {"set_icon", {{"rid", i}}, "object " + id(i) + " is not an icon item"},
      {"set_text", {{"rid", i}}, "missing argument `text`"},
      {"popup", {{"rid", i}}, "object " + id(i) + " holds no items"},
      {"popup",
       {{"rid", m}, {"at", {10, 20}}},
       "argument `at` must be a position {x, y} in points"},
      {"set_as_app_menu",
       {{"rid", sub}},
       "object " + id(sub) + " is a menu item: only a whole menu makes a menu bar"},
      {"set_as_window_menu", {{"rid", panel_menu}}, "window not found: panel", "panel"},
      {"set_as_help_menu_for_nsapp",
       {{"rid", m}},
       "set_as_help_menu_for_nsapp works on macOS only: Linux desktops have no application-wide "
       "Help menu"},
      {"set_as_windows_menu_for_nsapp",
       {{"rid", m}},
       "set_as_windows_menu_for_nsapp works on macOS only: Linux desktops have no "
       "application-wide Window menu"},
  };
  // The arguments are printed with a failure because many rows share an operation name. Success is
  // asserted against first, as an answer that succeeded has no error to read.
  for (const auto& t : cases) {
    const auto answer = b.call(t.operation, t.args, t.from);
    ASSERT_FALSE(answer) << t.operation << " " << t.args.dump();
    EXPECT_EQ(answer.error(), t.error) << t.operation << " " << t.args.dump();
  }
  // A call that failed half-way left nothing behind: `i` is free to go into a menu.
  EXPECT_TRUE(b.call("append", {{"rid", m}, {"items", {i, c}}}));
  // With i and c in the menu, position 1 is c. It was made without an id of its own, so its id is
  // its object number written as text.
  EXPECT_EQ(*b.call("remove_at", {{"rid", m}, {"position", 1}}),
            (nlohmann::json{{"rid", c}, {"id", id(c)}, {"kind", "Check"}}));
}

// Names the table does not hold (near misses of its own, another service's) are left to the
// dispatcher, unanswered, whatever the arguments.
TEST(Menus, AnOperationOutsideTheTableIsNotHandled) {
  // The menu is a real one, so the operation name is the only reason left for the call to be
  // turned down.
  Bench b;
  const Rid m = b.make("Menu");
  for (const char* op : {"", "New", "append ", "set_as_menu", "close", "set_as_help_menu"}) {
    bool answered = false;
    // Both halves matter: handle returns false, and the callback is never run. Running it as well
    // would answer a call that the dispatcher still has to pass on.
    EXPECT_FALSE(b.menus.handle(call_from("main", op, {{"rid", m}}), [&](Answer) {
      answered = true;
    })) << op;
    EXPECT_FALSE(answered) << op;
  }
}

// One bench is carried through popup, choices, menu bar and cleanup, so the steps depend on their
// order: the later counts include what the earlier steps logged.
TEST(Menus, TheDesktopShowsWhatThePageMadeAndChoicesComeBack) {
  Bench b;
  b.call("new", {{"kind", "Menu"}});  // an empty one first; ids are the table's
  const Rid open =
      b.make("MenuItem", {{"id", "open"}, {"text", "&Open"}, {"accelerator", "CmdOrCtrl+O"}});
  const Rid mute = b.make("Check", {{"id", "mute"}, {"text", "Mute"}, {"checked", true}});
  const Rid line = b.make("Predefined", {{"item", "Separator"}});
  const Rid copy = b.make("Predefined", {{"item", "Copy"}});
  // Making this item succeeds; it is left out when the view for the desktop is built, not when the
  // object is created.
  const Rid others = b.make("Predefined", {{"item", "HideOthers"}});
  const Rid inner = b.make("MenuItem", {{"id", "inner"}, {"text", "Inner"}, {"enabled", false}});
  // Items are given by id, so the inner ones must exist before the submenu, and the submenu before
  // the menu.
  const Rid sub = b.make("Submenu", {{"text", "More"}, {"items", {inner}}});
  const Rid menu = b.make("Menu", {{"items", {open, mute, line, copy, others, sub}}});

  // The position is an object with x and y; the list form {10, 20} is refused in the error table
  // above.
  ASSERT_TRUE(b.call("popup", {{"rid", menu}, {"at", {{"x", 5}, {"y", 6}}}}));
  ASSERT_EQ(b.log.popups.size(), 1u);
  // This refers into the log's vector, so another popup before the last use of it could leave it
  // dangling.
  const MenuView& shown = b.log.popups[0].second;
  EXPECT_EQ(b.log.popups[0].first, "main");
  ASSERT_EQ(shown.items.size(), 5u);  // Hide Others is not offered here
  // Puts label and accelerator into GTK's form, so an entry can be compared as one tuple.
  const auto row = [](const MenuView::Entry& e) {
    return std::make_tuple(e.type, gtk::policy::underscore_mnemonic(e.label),
                           gtk::policy::accelerator(e.accelerator), e.enabled, e.checked);
  };
  EXPECT_EQ(row(shown.items[0]), std::make_tuple(Type::Item, std::string("_Open"),
                                                 std::string("<Primary>o"), true, false));
  EXPECT_EQ(row(shown.items[1]),
            std::make_tuple(Type::Check, std::string("Mute"), std::string(), true, true));
  EXPECT_EQ(shown.items[2].type, Type::Separator);
  // The page gave neither a label nor an accelerator for Copy; both come with the predefined item.
  EXPECT_EQ(row(shown.items[3]), std::make_tuple(Type::Standard, std::string("_Copy"),
                                                 std::string("<Primary>c"), true, false));
  EXPECT_EQ(shown.items[3].action, MenuAction::Copy);
  // The submenu was sixth in the list but is at index 4, since the item left out stood before it.
  ASSERT_EQ(shown.items[4].items.size(), 1u);
  EXPECT_FALSE(shown.items[4].items[0].enabled);
  // The search goes into submenus: "inner" is not directly in this menu but in the submenu it
  // holds.
  EXPECT_EQ(*b.call("get", {{"rid", menu}, {"id", "inner"}}),
            (nlohmann::json{{"rid", inner}, {"id", "inner"}, {"kind", "MenuItem"}}));

  // Choices go to the listeners of the document that made the item; a check item turns over.
  b.events.handle(call_from("main", "listen", {{"event", kMenuEvent}, {"handler", 1}}),
                  [](Answer) {});
  // Mute was made checked, so this choice turns it off, and the event carries the new state,
  // false, not the one before the click.
  b.menus.activate(mute);
  b.menus.activate(inner);  // disabled: nothing
  b.menus.activate(copy);   // the desktop's own action: nothing for the page
  ASSERT_EQ(b.scripts.size(), 1u);
  // The two ids differ: the outer one is the handler number given to listen, the inner one is the
  // id the page chose for the item.
  EXPECT_EQ(b.scripts[0].second,
            (nlohmann::json{{"event", kMenuEvent},
                            {"id", 1},
                            {"payload", {{"id", "mute"}, {"rid", mute}, {"checked", false}}}}));
  // The stored state has turned over as well, so a page that asks later gets the value the event
  // reported.
  EXPECT_EQ(*b.call("is_checked", {{"rid", mute}}), false);

  // A menu bar of the page's own stays while its document does.
  ASSERT_TRUE(b.call("set_as_app_menu", {{"rid", menu}}));
  // Changing an item inside the current menu bar hands the desktop a fresh view, as it keeps no
  // link to the objects.
  ASSERT_TRUE(b.call("set_text", {{"rid", open}, {"text", "Open…"}}));
  // At least two, one for setting the bar and one for the new text; further refreshes would be
  // allowed.
  ASSERT_GE(b.log.app_menus.size(), 2u);
  EXPECT_EQ(b.log.app_menus.back()->items[0].label, "Open…");
  // Dropping the page's objects must also take down what the desktop still shows of them, both the
  // menu bar and the popup opened earlier.
  b.resources.forget("main");
  EXPECT_FALSE(b.log.app_menus.back());  // the default again
  EXPECT_EQ(b.log.closed_popups, 1);

  // The default menu becomes ordinary objects of the page, so it is read back through its id like
  // a menu the page built.
  const auto made = b.call("create_default", nlohmann::json::object());
  ASSERT_TRUE(made) << made.error();
  const auto bar = b.menus.view((*made)["rid"].get<Rid>());
  ASSERT_TRUE(bar);
  std::vector<std::string> titles;
  for (const auto& e : bar->items) titles.push_back(e.label);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Calendar", "File", "Edit", "View", "Window", "Help"}));
  // The marker survives the trip through the objects: item 3 of Edit, after Undo, Redo and a
  // separator, is still stored as "Cu&t".
  EXPECT_EQ(gtk::policy::underscore_mnemonic(bar->items[2].items[3].label), "Cu_t");
}

}  // namespace
}  // namespace veloran::shell::builtin

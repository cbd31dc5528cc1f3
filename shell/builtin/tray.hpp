#pragma once
// The tray service as far as it does not depend on the desktop: the tray icons pages make, kept
// in the resource table, what a back end shows of them, and the clicks that go back to the page
// as events. The back end puts them on the desktop's tray (or says why it cannot).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builtin/menus.hpp"
#include "shell/builtin/resources.hpp"
#include "shell/builtin/tray_icons.hpp"

namespace veloran::shell::builtin {

// The most tray icons one document may have at a time (each is a bus connection of its own).
inline constexpr std::size_t kMaxTrays = 16;

// The event the page's listeners get when the user clicks one of its tray icons.
inline constexpr const char* kTrayEvent = "veloran:tray";

// What one answer to the desktop's tray may carry of a tray menu. Pages may make menus of
// hundreds of items; a tray reads them whenever the user opens one, and any program on the bus
// may ask as often as it likes.
struct TrayMenuLimits {
  std::size_t entries = 1024;         // items in one answer
  int depth = 16;                     // levels of submenus below the one asked for
  std::size_t icon_bytes = 1u << 20;  // item icons (PNG data) in one answer
  std::size_t clicks = 16;            // items one call of events clicks
};

// One item of a tray menu the desktop asked for, with what of it the answer carries.
struct TrayMenuNode {
  const MenuView::Entry* entry = nullptr;           // none: the menu itself
  const std::vector<std::uint8_t>* icon = nullptr;  // its icon as PNG, when carried
  std::vector<TrayMenuNode> items;                  // below it, when asked for
};

// What the desktop's tray says happened in a menu: an item `clicked`, "hovered", "opened"...
struct TrayMenuEvent {
  std::int32_t id = 0;
  std::string_view kind;
};

// What one call reporting menu events comes to.
struct TrayMenuEvents {
  std::vector<Rid> clicked;          // the items chosen, each once, in order
  std::vector<std::int32_t> errors;  // ids of the events not taken: no such item, or one click
                                     // too many
  bool any_found = false;            // whether any event was about an item of the menu
};

// A tray icon's menu as the desktop's tray reads it: its items found by id, their icons ready.
class TrayMenu {
 public:
  using Entry = MenuView::Entry;
  TrayMenu(MenuView view, std::map<Rid, Png> icons, TrayMenuLimits limits = {});
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  const MenuView& view() const { return view_; }
  // The item `id` (anywhere in the menu); none for the menu itself or an id it does not hold.
  const Entry* find(std::int32_t id) const;
  bool holds(std::int32_t id) const { return id == 0 || find(id) != nullptr; }

  // The item `parent` (0: the menu) with its items down to `depth` levels (-1: all), each with
  // its icon when `icons`; within the limits, the items past them left out (and the icons past
  // theirs). Nothing for an id the menu does not hold.
  std::optional<TrayMenuNode> layout(std::int32_t parent, int depth, bool icons) const;
  // The items `ids` the menu holds (0: the menu itself), each with its icon when `icons`, within
  // the limits.
  std::vector<TrayMenuNode> group(std::span<const std::int32_t> ids, bool icons) const;
  // What one call with `events` does: an item clicked however many times in it is chosen once,
  // and at most `clicks` items are.
  TrayMenuEvents take(std::span<const TrayMenuEvent> events) const;

 private:
  struct Budget {
    std::size_t entries = 0;
    std::size_t icon_bytes = 0;
  };
  TrayMenuNode node(const Entry* entry, bool icons, Budget& budget) const;
  void add_items(TrayMenuNode& into, const std::vector<Entry>& items, int depth, bool icons,
                 Budget& budget) const;

  MenuView view_;
  std::map<Rid, Png> icons_;
  TrayMenuLimits limits_;
  std::map<Rid, const Entry*> entries_;
};

// A tray icon as a back end shows it.
struct TrayView {
  Rid rid = 0;
  std::string id;
  std::string title;
  std::string tooltip;
  Picture icon;     // the page's, or the application's own
  Pixmaps pixmaps;  // the icon at the sizes trays show
  bool visible = true;
  bool menu_on_left_click = true;
  std::shared_ptr<const TrayMenu> menu;  // none without one
};

// What the desktop said the user did with a tray icon: a click, a middle click, a right click on
// an icon without a menu, or a turn of the wheel over it.
struct TrayClick {
  enum class Kind { Click, MiddleClick, ContextMenu, Scroll };
  enum class Orientation { Vertical, Horizontal };
  Kind kind = Kind::Click;
  int x = 0;  // screen position, when the desktop tells it
  int y = 0;
  int delta = 0;                                    // Scroll
  Orientation orientation = Orientation::Vertical;  // Scroll
};

// The `type` the page's event names a click by: "Activate", "SecondaryActivate", "ContextMenu"
// or "Scroll".
std::string_view tray_click_type(TrayClick::Kind kind);

// What a tray desktop reports back: clicks on an icon, choices in an icon's menu.
struct TrayEvents {
  std::function<void(Rid tray, const TrayClick& click)> clicked;
  std::function<void(Rid item)> chose;
};

class TrayDesktop {
 public:
  using Done = std::function<void(veloran::Result<void, std::string>)>;
  virtual ~TrayDesktop() = default;
  // Puts `tray` on the desktop; `done` tells whether the desktop took it (never before `add`
  // returns).
  virtual void add(const TrayView& tray, Done done) = 0;
  virtual void update(const TrayView& tray) = 0;
  virtual void remove(Rid tray) = 0;
  // `image` as PNG data (for menu item icons, which the tray takes only so); empty when it
  // cannot be encoded.
  virtual std::vector<std::uint8_t> png(const Image& image) = 0;
  // Draws the icon of `tray` as a template (in the menu bar's own colours, macOS) or as it is.
  // A desktop without template icons takes the choice without effect.
  virtual veloran::Result<void, std::string> set_icon_template(Rid tray, bool as_template) = 0;
};

class TrayService final : public Service {
 public:
  // `app_icon` stands in for icons the page has not set.
  TrayService(Resources& resources, EventService& events, MenuService& menus,
              std::unique_ptr<TrayDesktop> desktop, Picture app_icon);
  std::string_view name() const override { return "tray"; }
  bool handle(const Invocation& call, Reply reply) override;

  // The user did something with the tray icon `rid`.
  void clicked(Rid rid, const TrayClick& click);

 private:
  std::optional<TrayView> view(Rid rid);
  void create(const Invocation& call, Reply reply);
  Answer change(const Invocation& call, Rid rid, Tray& tray);
  std::optional<Rid> by_id(const std::string& owner, const std::string& id) const;
  void add_icons(const std::vector<MenuView::Entry>& entries, std::map<Rid, Png>& out);

  Resources& resources_;
  EventService& events_;
  MenuService& menus_;
  std::unique_ptr<TrayDesktop> desktop_;
  Picture app_icon_;
  std::set<Rid> trays_;  // handed to the desktop
  TrayIconForms forms_;  // of the icons shown
};

}  // namespace veloran::shell::builtin

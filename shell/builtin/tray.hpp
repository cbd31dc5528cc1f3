#pragma once
// The tray service as far as it does not depend on the desktop: the tray icons pages make, kept
// in the resource table, what a back end shows of them, and the clicks that go back to the page
// as events. The back end puts them on the desktop's tray (or says why it cannot).
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builtin/menus.hpp"
#include "shell/builtin/resources.hpp"

namespace veloran::shell::builtin {

// The most tray icons one document may have at a time (each is an icon of its own on the
// desktop, with what the desktop keeps for it).
inline constexpr std::size_t kMaxTrays = 16;

// The event the page's listeners get when the user clicks one of its tray icons.
inline constexpr const char* kTrayEvent = "veloran:tray";

// A tray icon as a back end shows it.
struct TrayView {
  Rid rid = 0;
  std::string id;
  std::string title;
  std::string tooltip;
  Picture icon;  // the page's, or the application's own
  bool visible = true;
  bool menu_on_left_click = true;
  // Its items with their titles, icons, keys, enabled and checked state and submenus; none
  // without one.
  std::shared_ptr<const MenuView> menu;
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

  Resources& resources_;
  EventService& events_;
  MenuService& menus_;
  std::unique_ptr<TrayDesktop> desktop_;
  Picture app_icon_;
  std::set<Rid> trays_;  // handed to the desktop
};

}  // namespace veloran::shell::builtin

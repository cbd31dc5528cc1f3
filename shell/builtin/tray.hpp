#pragma once
// The tray service as far as it does not depend on the desktop: the tray icons pages make, kept
// in the resource table, what a back end shows of them, and the clicks that go back to the page
// as events. The back end puts them on the desktop's tray (or says why it cannot).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/builtin/menus.hpp"
#include "shell/builtin/resources.hpp"

namespace veloran::shell::builtin {

// The most tray icons one document may have at a time (each is a bus connection of its own).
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
  std::optional<MenuView> menu;
};

// The pixels of `image` as the tray convention carries them: ARGB, 8 bits each, in that byte
// order (32-bit big-endian words), rows from the top.
std::vector<std::uint8_t> argb_pixels(const Image& image);

// What the desktop said the user did with a tray icon: "Activate" (a click), "SecondaryActivate"
// (a middle click), "ContextMenu" (a right click on an icon without a menu) or "Scroll".
struct TrayClick {
  std::string type;
  int x = 0;  // screen position, when the desktop tells it
  int y = 0;
  int delta = 0;            // Scroll
  std::string orientation;  // Scroll: "vertical" or "horizontal"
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
  std::optional<TrayView> view(Rid rid) const;
  void create(const Invocation& call, Reply reply);
  Answer change(const Invocation& call, Tray& tray);
  std::optional<Rid> by_id(const std::string& owner, const std::string& id) const;

  Resources& resources_;
  EventService& events_;
  MenuService& menus_;
  std::unique_ptr<TrayDesktop> desktop_;
  Picture app_icon_;
  std::set<Rid> trays_;  // handed to the desktop
};

}  // namespace veloran::shell::builtin

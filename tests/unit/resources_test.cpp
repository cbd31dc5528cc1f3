// The table of the objects pages make: ids never given twice, objects seen and closed only by
// the document that made them, bounded per document, and references that let go when an object
// does.
#include "shell/builtin/resources.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "tests/unit/service_calls.hpp"

namespace veloran::shell::builtin {
namespace {

// Four bytes per pixel, so side 1 takes 4 bytes and side 512 takes 1,048,576, exactly 1 MiB.
// Widening `side` first keeps the product out of 32-bit arithmetic. Copies of the result share one
// set of pixels.
Picture picture(std::uint32_t side) {
  return std::make_shared<const Image>(
      Image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)});
}

MenuNode node(MenuNode::Kind kind) {
  MenuNode n;
  n.kind = kind;
  return n;
}

// A function that returns a value cannot use `ASSERT_TRUE`, so a failed add is recorded and 0 is
// returned. The message, and with it `rid.error()`, is evaluated only on failure.
Rid add(Resources& r, const std::string& owner, Object object) {
  auto rid = r.add(owner, std::move(object));
  EXPECT_TRUE(rid) << rid.error();
  return rid ? *rid : 0;
}

TEST(Resources, IdsAreNeverGivenTwiceAndBelongToTheirDocument) {
  Resources r;
  std::vector<std::pair<Rid, std::string>> dropped;
  r.on_drop(
      [&](Rid rid, const std::string& owner, const Object&) { dropped.emplace_back(rid, owner); });
  std::set<Rid> seen;
  const Rid a = add(r, "main", picture(1));
  const Rid b = add(r, "other", picture(1));
  seen = {a, b};
  // This lookup names a document and hides objects of others; the form with an id alone, used
  // below, searches without regard to owner.
  EXPECT_EQ(r.find("other", a), nullptr);  // another document's object is unknown to it
  EXPECT_FALSE(r.close("other", a));
  EXPECT_TRUE(r.close("main", a));
  EXPECT_FALSE(r.close("main", a));
  r.forget("other");
  EXPECT_EQ(r.find(b), nullptr);
  // Four calls were made but two drops are recorded: the refused closes report nothing, while
  // `forget` reports the object it removes.
  EXPECT_EQ(dropped, (std::vector<std::pair<Rid, std::string>>{{a, "main"}, {b, "other"}}));
  // `insert` yields false for an id already in the set, and `seen` still holds those of the two
  // dropped objects, so reuse would show up.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(seen.insert(add(r, "main", picture(1))).second);

  // The largest id has to belong to a live picture, which holds as long as new ids are greater
  // than the dropped ones.
  auto typed = r.get<Tray>("main", *seen.rbegin(), "a tray icon");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error(),
            "object " + std::to_string(*seen.rbegin()) + " is an image, not a tray icon");
  EXPECT_EQ(r.get<Tray>("main", a, "a tray icon").error(),
            "no object with id " + std::to_string(a));

  // Room for four objects, 1 MiB of pictures and three ids in all. `forget` empties the table but
  // does not give ids back, so the fourth add fails on ids alone.
  Resources few(Resources::Limits{4, 1u << 20, 3});
  for (int i = 0; i < 3; ++i) add(few, "main", picture(1));
  few.forget("main");
  const auto out = few.add("main", picture(1));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "this run has given out every object id it has");
}

TEST(Resources, EachDocumentHoldsABoundedNumberOfObjectsAndPixels) {
  Resources r(Resources::Limits{3, 1u << 20, INT32_MAX});
  const Rid image = add(r, "main", picture(512));  // 1 MiB
  // An icon shares the picture of its image: it counts once, and stays when the image goes.
  MenuNode icon = node(MenuNode::Kind::Icon);
  // Copies the shared pointer, not the pixels, so image and icon refer to the same 1 MiB.
  icon.icon = std::get<Picture>(*r.find(image));
  add(r, "main", std::move(icon));
  EXPECT_EQ(r.picture_bytes("main"), 1u << 20);
  r.close("main", image);
  EXPECT_EQ(r.picture_bytes("main"), 1u << 20);
  // The icon still keeps the full 1 MiB in use, so even the 4 bytes of this picture are too many.
  const auto pixels = r.add("main", picture(1));
  ASSERT_FALSE(pixels);
  EXPECT_EQ(pixels.error(), "the images of this page would take more than 1 MiB: close some first");
  add(r, "main", node(MenuNode::Kind::Item));
  add(r, "main", node(MenuNode::Kind::Item));
  // The icon and two items fill the three places. The picture refused above took none.
  const auto objects = r.add("main", node(MenuNode::Kind::Item));
  ASSERT_FALSE(objects);
  EXPECT_EQ(objects.error(),
            "this page holds 3 objects already, the most a page may have: close some first");
  add(r, "other", picture(512));  // another document has bounds of its own
  // Both counts return to zero, so a picture that needs the whole allowance fits again.
  r.forget("main");
  EXPECT_EQ(r.count("main"), 0u);
  EXPECT_EQ(r.picture_bytes("main"), 0u);
  add(r, "main", picture(512));
}

TEST(Resources, MenusHoldItemsOnceAndNeverThemselves) {
  Resources r;
  const Rid menu = add(r, "main", node(MenuNode::Kind::Menu));
  const Rid other = add(r, "main", node(MenuNode::Kind::Menu));
  const Rid sub = add(r, "main", node(MenuNode::Kind::Submenu));
  const Rid inner = add(r, "main", node(MenuNode::Kind::Submenu));
  const Rid item = add(r, "main", node(MenuNode::Kind::Item));
  // Builds the chain menu, `sub`, `inner`, `item`, each inside the one before; `other` stays
  // empty.
  ASSERT_TRUE(r.insert(menu, sub, 0));
  ASSERT_TRUE(r.insert(sub, inner, 0));
  ASSERT_TRUE(r.insert(inner, item, 0));
  const auto id = [](Rid rid) { return std::to_string(rid); };
  // The last row shows the order of the checks: putting `sub` into itself is reported as already
  // being in a menu, because that is tested before the loop.
  const struct {
    Rid menu, item;
    std::size_t position;
    std::string error;
  } refused[] = {
      {other, item, 0,
       "item " + id(item) + " is in menu " + id(inner) + " already: remove it there first"},
      {inner, sub, 0,
       "item " + id(sub) + " is in menu " + id(menu) + " already: remove it there first"},
      {other, menu, 0,
       "object " + id(menu) + " is a whole menu: use a submenu to put one inside another"},
      {item, other, 0, "only menus and submenus hold items"},
      {sub, sub, 0,
       "item " + id(sub) + " is in menu " + id(menu) + " already: remove it there first"},
  };
  for (const auto& c : refused) {
    const auto put = r.insert(c.menu, c.item, c.position);
    ASSERT_FALSE(put) << c.error;
    EXPECT_EQ(put.error(), c.error);
  }
  // Once `sub` has no parent, the loop check is reached. `inner` is still inside `sub`, so the
  // next insert would close a ring through both.
  r.detach(sub);
  const auto loop = r.insert(inner, sub, 0);
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), "submenu " + id(sub) + " cannot go inside itself");
  // A position may equal the number of items, which appends. `other` has none, so 0 is accepted
  // and 1 is not.
  const auto far = r.insert(other, sub, 1);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error(), "position 1 is past the end of menu " + id(other) + " (0 items)");

  // A closed object leaves the menus that held it, and its items are free again.
  Tray tray;
  tray.menu = inner;
  const Rid icon = add(r, "main", tray);
  // `inner` is linked from three sides: the items of `sub`, the parent of `item` and the menu of
  // the tray. Each must be cleared, or it would refer to an id that is gone.
  ASSERT_TRUE(r.close("main", inner));
  EXPECT_TRUE(std::get<MenuNode>(*r.find(sub)).items.empty());
  EXPECT_FALSE(std::get<MenuNode>(*r.find(item)).parent);
  EXPECT_FALSE(std::get<Tray>(*r.find(icon)).menu);
  EXPECT_TRUE(r.insert(other, item, 0));
}

TEST(ResourcesService, ClosesOnlyTheCallersObjects) {
  Resources r;
  ResourcesService service(r);
  const Rid mine = add(r, "main", picture(1));
  const Rid theirs = add(r, "other", picture(1));
  // Rows run in order on one table: `mine` closes once, then is unknown. An empty error stands for
  // success. Another document's id gets the same answer as one that does not exist, so a page
  // cannot tell them apart.
  const struct {
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {{{"rid", theirs}}, "no object with id " + std::to_string(theirs)},
      {{{"rid", 0}}, "no object with id 0"},
      {{{"rid", "1"}}, "argument `rid` must be an object id"},
      {{{"rid", 1.5}}, "argument `rid` must be an object id"},
      {nlohmann::json::object(), "missing argument `rid`"},
      {{{"rid", mine}}, ""},
      {{{"rid", mine}}, "no object with id " + std::to_string(mine)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calls::error_of(service, calls::call_from("main", "close", c.args)), c.error)
        << c.args.dump();
  }
  // Looks past ownership to confirm that the refused close left the other document's object in
  // place.
  EXPECT_NE(r.find(theirs), nullptr);
}

}  // namespace
}  // namespace veloran::shell::builtin

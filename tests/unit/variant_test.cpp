// The variant table: which hosted application an identifier opens.
#include <gtest/gtest.h>

#include "app/variant.hpp"

namespace veloran {
namespace {

TEST(VariantTable, PicksTheAddressByExactIdentifier) {
  const std::string origin = "https://ws.example";
  const struct {
    const char* identifier;
    const char* address;
  } cases[] = {
      {"com.tarrowbyworks.velorancalendar", "https://ws.example/calendarapp/"},
      {"com.tarrowbyworks.veloranchat", "https://ws.example/chatapp/"},
      {"com.tarrowbyworks.veloran", "https://ws.example/"},
      {"com.tarrowbyworks.VeloranCalendar", "https://ws.example/"},
      {"com.tarrowbyworks.velorancalendar ", "https://ws.example/"},
      {" com.tarrowbyworks.veloranchat", "https://ws.example/"},
      {"com.tarrowbyworks.veloranchat.beta", "https://ws.example/"},
      {"com.tarrowbyworks.velorancalenda", "https://ws.example/"},
      {"", "https://ws.example/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::address_for(origin, c.identifier), c.address) << '"' << c.identifier << '"';
  }
  // An identifier with an embedded NUL is not the calendar one, however it prints.
  EXPECT_EQ(app::variant_for(std::string_view("com.tarrowbyworks.velorancalendar\0", 34)),
            app::Variant::Workspace);
}

}  // namespace
}  // namespace veloran

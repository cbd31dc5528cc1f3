/*
 * Turns the options of a page's send into a bounded request, and that request into the summary and
 * body for the notification server. A body sent as markup is limited twice, once as raw text on
 * reading and once after escaping. The UUID helper stands apart from both steps.
 */
#include "shell/services/notification_request.hpp"

#include "core/random.hpp"
#include "core/text.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace veloran::shell {

veloran::Result<NotificationRequest, std::string> read_notification_options(
    const nlohmann::json& args) {
  const auto options = args.find("options");
  if (options == args.end() || options->is_null()) {
    return unexpected(std::string("missing argument `options`"));
  }
  if (!options->is_object()) return unexpected(std::string("argument `options` must be an object"));
  NotificationRequest request;
  struct Field {
    const char* name;
    std::optional<std::string>* value;
    std::size_t max_bytes;
  };
  // Both fields take the same steps, and one bad field fails the call: a valid title with a
  // numeric body gives an error, not a request holding only the title. NULs go before the cut, so
  // they use up none of the limit.
  for (const auto& [name, field, max_bytes] : {Field{"title", &request.title, kMaxTitleBytes},
                                               Field{"body", &request.body, kMaxBodyBytes}}) {
    const auto it = options->find(name);
    if (it == options->end() || it->is_null()) continue;
    if (!it->is_string()) {
      return unexpected("invalid notification options: `" + std::string(name) + "` must be text");
    }
    *field = text::cut_utf8(text::without_nul(it->get_ref<const std::string&>()), max_bytes);
  }
  return request;
}

NotificationText notification_text(const NotificationRequest& request,
                                   std::string_view fallback_title, bool body_markup) {
  // Only an absent title falls back; an empty one is kept as given. The cut covers the fallback
  // too, which has not passed through the reading step.
  NotificationText text{
      text::cut_utf8(request.title ? *request.title : std::string(fallback_title), kMaxTitleBytes),
      request.body.value_or("")};
  // Escaping makes a text up to six times as long; the limit is on what is sent.
  if (body_markup) text.body = text::cut_markup(text::markup_escaped(text.body), kMaxBodyBytes);
  return text;
}

std::string random_uuid() {
  std::array<std::uint8_t, 16> b{};
  random_bytes(b);
  // Keeps the low four bits: 0xab becomes 0x4b.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);  // version 4
  // Keeps the low six bits and sets the top two to 10: 0x12 becomes 0x92.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the terminating NUL.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return text;
}

}  // namespace veloran::shell

// The link opener's scope and the notification options of a page's call.
//
// The input is taken as an address for the opener, with no program and with one, and as JSON
// for the notification options, both as the whole argument object and as its `options` member.
// Held properties: the shipped scope (mailto:, tel:, http://, https://, no program) admits an
// address exactly when it starts with one of those schemes in lower case and holds no NUL, and
// never when a program is named; an accepted notification option is the text the page sent with
// its NULs taken out, and, where that is longer than the option's limit, a prefix of it with an
// ellipsis that keeps within the limit.
#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/permissions/source.hpp"
#include "fuzz/fuzz_support.hpp"
#include "shell/services/notification_request.hpp"
#include "shell/services/opener_scope.hpp"

namespace {

using namespace veloran;
using nlohmann::json;

const permissions::Scope& opener_scope() {
  static const permissions::Scope scope = [] {
    const std::string text = fuzz::read_file_or_die(VELORAN_FUZZ_PERMISSIONS_FILE);
    auto source = permissions::parse_permission_source(text);
    fuzz::require(source.has_value(), "the shipped permission file parses");
    const auto it = source->service_scopes.find("opener");
    fuzz::require(it != source->service_scopes.end(), "the shipped file has an opener scope");
    return it->second;
  }();
  return scope;
}

bool expected_admitted(std::string_view address) {
  if (address.find('\0') != std::string_view::npos) return false;
  for (const std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (address.starts_with(prefix)) return true;
  }
  return false;
}

void check_notification(const json& args) {
  const auto r = shell::read_notification_options(args);
  if (!r) return;
  const json& options = args.at("options");
  struct Field {
    const char* name;
    const std::optional<std::string>* value;
    std::size_t limit;
  };
  for (const auto& [name, field, limit] : {Field{"title", &r->title, shell::kMaxTitleBytes},
                                           Field{"body", &r->body, shell::kMaxBodyBytes}}) {
    const auto it = options.find(name);
    if (field->has_value()) {
      fuzz::require(it != options.end() && it->is_string(), "an accepted option was text");
      std::string sent = it->get<std::string>();
      std::erase(sent, '\0');
      const std::string& kept = **field;
      if (sent.size() <= limit) {
        fuzz::require(kept == sent, "an accepted option is the text the page sent, NULs aside");
      } else {
        constexpr std::string_view ellipsis = "\u2026";
        fuzz::require(
            kept.size() <= limit && kept.ends_with(ellipsis) &&
                sent.starts_with(std::string_view(kept).substr(0, kept.size() - ellipsis.size())),
            "a long option is a prefix of the text sent, with an ellipsis");
      }
    } else {
      fuzz::require(it == options.end() || it->is_null(), "an option left out was absent or null");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The application runs in the user's (UTF-8) locale, which the matcher's multibyte handling
  // depends on.
  std::setlocale(LC_ALL, "C.UTF-8");
  (void)opener_scope();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);

  static const shell::OpenerScope opener(&opener_scope());
  const auto plain = opener.check(input, std::nullopt, {});
  fuzz::require(plain.has_value() == expected_admitted(input),
                "the opener admits exactly the four kinds of address");
  const auto [address, program] = fuzz::split_at_first(input, {"\n", 1});
  const auto named = opener.check(address, std::string(program), {&opener_scope()});
  fuzz::require(!named.has_value(), "the opener never admits a named program");
  fuzz::require(named.error().starts_with("Not allowed to open url "), "refusals say why");

  const json parsed = json::parse(input, nullptr, false);
  if (!parsed.is_discarded()) {
    check_notification(parsed);
    check_notification(json{{"options", parsed}});
  }
  return 0;
}

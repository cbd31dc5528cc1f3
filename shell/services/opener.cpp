/*
 * Serves two page operations, opening an address and revealing an item. Each call is either
 * refused here or handed to the launcher, whose outcome then becomes the page's answer. use()
 * installs authority, launcher and scope together, from a constructor or from initialize, and must
 * have run before the first call. An address has to pass the scope as the page wrote it and again
 * in parsed form; a path has to be absolute and exist.
 */
#include "shell/services/opener.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "shell/builtin/args.hpp"
#include "veloran/shell_injected.hpp"

namespace veloran::shell {
namespace {

// The page's answer once the desktop is done: null, or `failure` followed by the desktop's
// reason.
Launcher::Done answer_with(Reply reply, std::string failure) {
  // The closure owns the reply and the prefix, since the launcher may finish after handle has
  // returned.
  return [reply = std::move(reply),
          failure = std::move(failure)](veloran::Result<void, std::string> done) {
    if (done) {
      reply(nlohmann::json(nullptr));
    } else {
      reply(unexpected(failure + done.error()));
    }
  };
}

}  // namespace

OpenerService::OpenerService(bool intercept_links, Parts parts)
    : intercept_links_(intercept_links) {
  use(std::move(parts));
}

OpenerService::OpenerService(bool intercept_links, FindParts find)
    : intercept_links_(intercept_links), find_(std::move(find)) {}

std::vector<PageScriptSource> OpenerService::page_scripts() const {
  if (!intercept_links_) return {};
  return {{"link-rule.js", injected::kLinkRule}};
}

Result<void> OpenerService::initialize(App& app) {
  // Empty when the constructor was given the parts, which then stay as they are.
  if (find_) use(find_(app));
  return {};
}

void OpenerService::use(Parts parts) {
  authority_ = parts.authority;
  launcher_ = std::move(parts.launcher);
  // Without an authority the scope gets no service rules, and open_url collects no command scopes
  // either, so every address is refused.
  scope_ = std::make_unique<OpenerScope>(authority_ != nullptr ? authority_->service_scope("opener")
                                                               : nullptr);
}

bool OpenerService::handle(const Invocation& call, Reply reply) {
  if (call.operation == "open_url") {
    open_url(call, std::move(reply));
  } else if (call.operation == "reveal_item_in_dir") {
    reveal(call, std::move(reply));
  } else {
    return false;
  }
  return true;
}

void OpenerService::open_url(const Invocation& call, Reply reply) {
  auto url = args::text(call.args, "url");
  if (!url) return reply(unexpected(url.error()));
  std::optional<std::string> program;
  // A missing or null `with` means the default handler; any text, even an empty one, counts as a
  // named program.
  if (const auto with = call.args.find("with"); with != call.args.end() && !with->is_null()) {
    if (!with->is_string()) return reply(unexpected(args::must_be("with", "text")));
    program = with->get<std::string>();
  }
  std::vector<const permissions::Scope*> command_scopes;
  for (const auto& entry : call.entries) {
    if (entry.scope && authority_ != nullptr) {
      command_scopes.push_back(authority_->command_scope(*entry.scope));
    }
  }
  // Checked before parsing, so a refusal quotes the page's own spelling, and an address that is
  // both unlisted and malformed is answered as not allowed.
  if (auto allowed = scope_->check(*url, program, command_scopes); !allowed) {
    return reply(unexpected(allowed.error()));
  }
  if (program) {
    // The allow list admits no named program; were one admitted, it would be run here.
    return reply(unexpected("Not allowed to open url " + *url + " with " + *program));
  }
  // What is opened is the parsed address, and it must pass the list as well.
  auto address = address_to_open(*url);
  if (!address) return reply(unexpected(address.error()));
  if (auto allowed = scope_->check(*address, program, command_scopes); !allowed) {
    return reply(unexpected(allowed.error()));
  }
  // The launcher gets the very string that was just checked, not the page's spelling.
  launcher_->open(std::move(*address), answer_with(std::move(reply), "cannot open the address: "));
}

void OpenerService::reveal(const Invocation& call, Reply reply) {
  auto path = args::text(call.args, "path");
  if (!path) return reply(unexpected(path.error()));
  // Read as the operating system reads it: up to its first NUL character.
  const std::filesystem::path item(path->c_str());
  if (!item.is_absolute()) return reply(unexpected("`" + *path + "` is not an absolute path"));
  // With an error code, exists does not throw: a path that cannot be examined yields false and is
  // reported as not existing.
  std::error_code error;
  if (!std::filesystem::exists(item, error)) {
    return reply(unexpected("`" + *path + "` does not exist"));
  }
  // Sends the text that was tested, which ends at the first NUL, while the refusals above quote
  // the page's whole path.
  launcher_->reveal(item.string(),
                    answer_with(std::move(reply), "no file manager could show the item: "));
}

}  // namespace veloran::shell

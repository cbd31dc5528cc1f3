// The app service: the application's identity as the description gives it.
#include <map>

#include "shell/gtk/services/args.hpp"
#include "shell/gtk/services/core_services.hpp"
#include "shell/version.hpp"

namespace veloran::shell::gtk {
namespace {

class AppService final : public Service {
 public:
  explicit AppService(Application::State& state) : state_(state) {}
  std::string_view name() const override { return "app"; }

  bool handle(const Invocation& call, Reply reply) override {
    const Description& d = state_.description;
    const std::string& op = call.operation;
    if (op == "name") {
      reply(nlohmann::json(d.package.name));
    } else if (op == "version") {
      reply(nlohmann::json(d.package.version.to_string()));
    } else if (op == "identifier") {
      reply(nlohmann::json(d.identifier));
    } else if (op == "shell_version") {
      reply(nlohmann::json(std::string(kShellVersion)));
    } else if (op == "bundle_type") {
      // The build knows no package format it was installed from; the packages say so themselves.
      reply(nlohmann::json(nullptr));
    } else if (op == "supports_multiple_windows") {
      reply(nlohmann::json(true));
    } else if (op == "register_listener") {
      auto event = args::text(call.args, "event");
      if (!event) return reply(unexpected(event.error())), true;
      const int id = next_id_++;
      listeners_[id] = *event;
      reply(nlohmann::json(id));
    } else if (op == "remove_listener") {
      const auto it = call.args.find("id");
      if (it == call.args.end() || !it->is_number_integer()) {
        reply(unexpected(std::string("argument `id` must be a listener id")));
      } else if (listeners_.erase(it->get<int>()) == 0) {
        reply(unexpected("no listener with id " + std::to_string(it->get<int>())));
      } else {
        reply(nlohmann::json(nullptr));
      }
    } else {
      return false;
    }
    return true;
  }

 private:
  Application::State& state_;
  // Application-level events (such as a mobile back button) that pages listen to; the desktop
  // raises none of them, so registering only records the wish.
  std::map<int, std::string> listeners_;
  int next_id_ = 1;
};

}  // namespace

std::unique_ptr<Service> make_app_service(Application::State& state) {
  return std::make_unique<AppService>(state);
}

}  // namespace veloran::shell::gtk

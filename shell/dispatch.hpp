#pragma once
// The page command bridge from a page's message to its one answer, the same on every back end:
// decode the message under the call key, find the calling window, tell where the sending
// document is (local or remote), check the command against the permission list, route it to its
// service and answer exactly once. A back end only moves messages: it hands the text and the
// sender over and sends back what it is given.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/permissions/permissions.hpp"
#include "shell/bridge.hpp"
#include "shell/service.hpp"

namespace veloran::shell {

// Who sent a call: the labels of the calling web view and of its window, the address of the
// document whose script made the call, and that document's token (what the shell names when it
// sends the document something; empty for calls the shell makes itself).
struct Sender {
  std::string window_label;
  std::string webview_label;
  std::string document_address;
  std::string document_token = {};
};

// An encoded answer for the page's bridge core.
using ReplyText = std::function<void(const std::string&)>;

class Dispatcher {
 public:
  using FindService = std::function<Service*(std::string_view name)>;
  // The labels of the calling web view, or nothing when it is going away.
  using FindSender = std::function<std::optional<Sender>()>;

  // `authority` and the services `find_service` returns must outlive the dispatcher. With
  // `trace`, every permission decision is written to stderr as
  // "bridge: admitted|refused COMMAND from ADDRESS".
  Dispatcher(const permissions::Authority& authority, std::string call_key,
             std::string_view local_prefix, FindService find_service, bool trace);

  // One message as a page's bridge core sent it. A message without this run's key, or from a web
  // view that is going away, gets no answer at all; every other one gets exactly one, now or
  // when its service answers.
  void message(std::string_view payload, const FindSender& sender, ReplyText reply);

  // A call the shell makes on a page's behalf (a navigation handed to a service): the same
  // checks and service as a call from that page's script.
  void call(const Sender& sender, const bridge::Call& call, ReplyText reply);

  const std::string& call_key() const { return call_key_; }

 private:
  const permissions::Authority& authority_;
  std::string call_key_;
  bridge::SenderClassifier senders_;
  FindService find_service_;
  bool trace_;
};

}  // namespace veloran::shell

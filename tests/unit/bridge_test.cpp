#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include <set>

namespace veloran {
namespace {

using shell::bridge::Decoded;

const std::string kKey(64, 'a');

TEST(CommandBridge, CallKeysAreFreshAndLongEnough) {
  std::set<std::string> keys;
  for (int i = 0; i < 16; ++i) {
    const std::string key = shell::bridge::new_call_key();
    EXPECT_EQ(key.size(), 64u);  // 256 bits as hex
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 16u);
}

TEST(CommandBridge, DecodesCallsAndAnswersOnlyThoseWithTheKey) {
  struct Case {
    std::string payload;
    Decoded::Kind kind;
    std::string error;
  };
  const std::string k = "\"key\":\"" + kKey + "\"";
  const Case cases[] = {
      {"{" + k + ",\"command\":\"plugin:app|name\",\"args\":{}}", Decoded::Kind::Call, ""},
      {"{" + k + ",\"command\":\"plugin:app|name\"}", Decoded::Kind::Call, ""},
      // No key, another key, a key of the wrong type, or no object at all: dropped silently.
      {"{\"command\":\"plugin:app|name\",\"args\":{}}", Decoded::Kind::Drop, ""},
      {"{\"key\":\"" + std::string(64, 'b') + "\",\"command\":\"x\"}", Decoded::Kind::Drop, ""},
      {"{\"key\":\"" + kKey.substr(1) + "\",\"command\":\"x\"}", Decoded::Kind::Drop, ""},
      {"{\"key\":7,\"command\":\"x\"}", Decoded::Kind::Drop, ""},
      {"[\"" + kKey + "\"]", Decoded::Kind::Drop, ""},
      {"\"" + kKey + "\"", Decoded::Kind::Drop, ""},
      {"not json", Decoded::Kind::Drop, ""},
      {"", Decoded::Kind::Drop, ""},
      // The right key, but the call cannot be read: a clear error text.
      {"{" + k + "}", Decoded::Kind::Malformed, "malformed call: no command name"},
      {"{" + k + ",\"command\":42}", Decoded::Kind::Malformed,
       "malformed call: the command name is not text"},
      {"{" + k + ",\"command\":\"c\",\"args\":[1]}", Decoded::Kind::Malformed,
       "malformed call: the arguments are not an object"},
      {"{" + k + ",\"command\":\"c\",\"args\":\"\\ud800\"}", Decoded::Kind::Malformed,
       "malformed call: the message holds a lone UTF-16 surrogate (\\ud800), half of a character "
       "and not text"},
      {"{" + k + ",\"command\":\"c\",\"args\":{}", Decoded::Kind::Malformed,
       "malformed call: the message is not valid JSON"},
      {"{" + k + ",\"command\":\"c\xff\"}", Decoded::Kind::Malformed,
       "malformed call: the message is not valid UTF-8"},
      {"{\"key\":\"" + std::string(64, 'b') + "\",\"command\":\"c\xff\"}", Decoded::Kind::Drop, ""},
  };
  for (const auto& c : cases) {
    const Decoded d = shell::bridge::decode(c.payload, kKey);
    EXPECT_EQ(d.kind, c.kind) << c.payload;
    EXPECT_EQ(d.error, c.error) << c.payload;
  }
  const Decoded d = shell::bridge::decode(
      "{" + k + ",\"command\":\"plugin:path|join\",\"args\":{\"paths\":[\"a\"]}}", kKey);
  EXPECT_EQ(d.call.command, "plugin:path|join");
  EXPECT_EQ(d.call.args["paths"][0], "a");
  EXPECT_TRUE(shell::bridge::decode("{" + k + ",\"command\":\"c\"}", kKey).call.args.is_object());
}

// JSON refuses a text with half of a UTF-16 surrogate pair, as a page's JSON.stringify writes a
// lone one; the sender learns that this is what is wrong, and which escape it is.
TEST(CommandBridge, ALoneSurrogateIsNamedAsSuch) {
  const struct {
    std::string text;    // the JSON string of `args.s`, quotes included
    std::string escape;  // the one named, or "" for a call that is read
  } cases[] = {
      {R"("a\ud800b")", R"(\ud800)"},
      {R"("\uDBFF")", R"(\uDBFF)"},
      {R"("\udc00")", R"(\udc00)"},              // a low half first
      {R"("\ud83d\ud83d\ude00")", R"(\ud83d)"},  // two highs, the second one paired
      {R"("\ud83d\u0041")", R"(\ud83d)"},
      {R"("ok \ud83d\ude00", "x": "\udfff")", R"(\udfff)"},
      {R"("\"\ud800")", R"(\ud800)"},  // an escaped quote stays inside the text
      {R"("\ud83d\ude00")", ""},       // a pair is one character
      {R"("\\ud800")", ""},            // an escaped backslash, then plain text
  };
  for (const auto& c : cases) {
    const std::string payload =
        "{\"key\":\"" + kKey + "\",\"command\":\"c\",\"args\":{\"s\":" + c.text + "}}";
    const Decoded d = shell::bridge::decode(payload, kKey);
    if (c.escape.empty()) {
      EXPECT_EQ(d.kind, Decoded::Kind::Call) << c.text << ": " << d.error;
    } else {
      EXPECT_EQ(d.kind, Decoded::Kind::Malformed) << c.text;
      EXPECT_EQ(d.error, "malformed call: the message holds a lone UTF-16 surrogate (" + c.escape +
                             "), half of a character and not text")
          << c.text;
    }
  }
}

TEST(CommandBridge, LargeAndDeepMessagesAreHandledLikeAnyOther) {
  const std::string big(10 * 1024 * 1024, 'x');
  const Decoded d = shell::bridge::decode(
      "{\"key\":\"" + kKey + "\",\"command\":\"c\",\"args\":{\"s\":\"" + big + "\"}}", kKey);
  ASSERT_EQ(d.kind, Decoded::Kind::Call);
  EXPECT_EQ(d.call.args["s"].get_ref<const std::string&>().size(), big.size());

  // Deep nesting must not exhaust the stack of the thread that reads it.
  std::string deep = "{\"key\":\"" + kKey + "\",\"command\":\"c\",\"args\":{\"a\":";
  deep += std::string(100000, '[') + std::string(100000, ']') + "}}";
  const Decoded nested = shell::bridge::decode(deep, kKey);
  EXPECT_NE(nested.kind, Decoded::Kind::Drop);
}

TEST(CommandBridge, CallersAreLocalOnlyOnTheLocalOrigin) {
  const struct {
    const char* document;
    bool local;
  } cases[] = {
      {"veloran://localhost/", true},
      {"veloran://localhost/index.html?x#y", true},
      {"VELORAN://localhost/", true},
      {"veloran://localhost.evil/", false},
      {"veloran://other/", false},
      {"https://localhost/", false},
      {"https://ws.example/calendarapp/", false},
      {"about:blank", false},
      {"", false},
  };
  // Each document alone, on a classifier of its own.
  for (const auto& c : cases) {
    shell::bridge::SenderClassifier fresh("veloran://localhost");
    const permissions::CallerOrigin& origin = fresh.classify(c.document);
    EXPECT_EQ(origin.kind == permissions::ExecutionContext::Local, c.local) << c.document;
    EXPECT_EQ(origin.url, c.local ? "" : c.document) << c.document;
  }
  // One classifier remembers its last sender: every change of sender, back and forth, and every
  // repeat must still give that document's own answer.
  shell::bridge::SenderClassifier senders("veloran://localhost");
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      for (int repeat = 0; repeat < 2; ++repeat) {
        const permissions::CallerOrigin& origin = senders.classify(c.document);
        EXPECT_EQ(origin.kind == permissions::ExecutionContext::Local, c.local) << c.document;
        EXPECT_EQ(origin.url, c.local ? "" : c.document) << c.document;
      }
    }
  }
  // A prefix that is no address makes nobody local.
  shell::bridge::SenderClassifier none("not an address");
  EXPECT_EQ(none.classify("veloran://localhost/").kind, permissions::ExecutionContext::Remote);
}

TEST(CommandBridge, AnswersAreEncodedForTheBridgeCore) {
  EXPECT_EQ(shell::bridge::encode_value("Veloran Calendar"),
            "{\"ok\":true,\"value\":\"Veloran Calendar\"}");
  EXPECT_EQ(shell::bridge::encode_value(nullptr), "{\"ok\":true,\"value\":null}");
  EXPECT_EQ(shell::bridge::encode_error("Command x not allowed by ACL"),
            "{\"error\":\"Command x not allowed by ACL\",\"ok\":false}");
  EXPECT_EQ(shell::bridge::encode_error("bad \xff"),
            "{\"error\":\"bad \xEF\xBF\xBD\",\"ok\":false}");
}

}  // namespace
}  // namespace veloran

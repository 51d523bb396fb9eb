#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "fake_credentials.hpp"
#include "command/app.hpp"
#include "settings/commands.hpp"
#include "settings/keys.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_view.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::FakeCredentialStore;
using testing::read_file;
using testing::write_file;

const std::string kPass = "tovu_ap_" + std::string(28, 'A') + "z9Q1";
const std::string kOwnKey = "sk-ant-api03-abcdWXYZ";
const std::string kPixabay = "12345-" + std::string(30, 'c');

TEST(KeyShapes, Table) {
  struct Case {
    std::string text;
    bool pass, pixabay, stock, own;
  };
  for (const Case& c :
       std::vector<Case>{{kPass, true, false, false, false},
                         {kPass + "x", false, false, false, false},
                         {"tovu_ap_" + std::string(31, 'A') + "-", false, false, false, false},
                         {"tovu_ap_" + std::string(31, 'A') + "\u00e9", false, false, false, false},
                         {kPixabay, false, true, true, false},
                         {"12345-" + std::string(30, 'C'), false, false, false, false},
                         {"12345-" + std::string(19, 'c'), false, false, false, false},
                         {"-" + std::string(30, 'c'), false, false, false, false},
                         {std::string(20, 'Z'), false, false, true, false},
                         {std::string(101, 'Z'), false, false, false, false},
                         {"sk-ant-", false, false, false, true},
                         {"sk-ant", false, false, false, false},
                         {"SK-ANT-abc", false, false, false, false}}) {
    EXPECT_EQ(is_ai_pass_shaped(c.text), c.pass) << c.text;
    EXPECT_EQ(is_pixabay_key(c.text), c.pixabay) << c.text;
    EXPECT_EQ(is_stock_key_shaped(c.text), c.stock) << c.text;
    EXPECT_EQ(is_anthropic_key_shaped(c.text), c.own) << c.text;
  }
}

TEST(KeyHints, LastFourCharacters) {
  EXPECT_EQ(make_key_hint("abcdefgh"), "\u00B7\u00B7\u00B7efgh");
  EXPECT_EQ(make_key_hint("ab"), "\u00B7\u00B7\u00B7ab");
  EXPECT_EQ(make_key_hint("x\U0001F600\U0001F601\u00e9\U0001F602"),
            "\u00B7\u00B7\u00B7\U0001F600\U0001F601\u00e9\U0001F602");
}

class Keys : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    env_.unset("ANTHROPIC_API_KEY");
    fs::create_directories(root() / "cwd");
    previous_ = fs::current_path();
    fs::current_path(root() / "cwd");
  }
  void TearDown() override { fs::current_path(previous_); }
  FakeCredentialStore store_;
  fs::path previous_;
};

TEST_F(Keys, StoredValuesAreTrimmedAndShapeChecked) {
  store_.entries[kAiPassEntry] = "  " + kPass + "\n";
  store_.entries[kStockKeyEntry] = std::string(19, 'a');
  store_.entries[kAnthropicKeyEntry] = " " + kOwnKey + " ";
  EXPECT_EQ(read_ai_pass(store_), kPass);
  EXPECT_EQ(read_stock_key(store_), std::nullopt);
  EXPECT_EQ(read_anthropic_key(store_), " " + kOwnKey + " ");  // as stored
  store_.entries[kAnthropicKeyEntry] = " \t";
  EXPECT_EQ(read_anthropic_key(store_), std::nullopt);
  store_.reachable = false;
  EXPECT_EQ(read_ai_pass(store_), std::nullopt);
  EXPECT_EQ(ai_pass_entry(store_), std::nullopt);
}

TEST_F(Keys, OwnKeyIsFoundInOrder) {
  write_file(root() / ".env", "ANTHROPIC_API_KEY=from-dotenv\n");
  EXPECT_EQ(resolve_anthropic_key(store_)->source, ".env");
  env_.set("ANTHROPIC_API_KEY", "   ");
  EXPECT_EQ(resolve_anthropic_key(store_)->source, ".env");
  env_.set("ANTHROPIC_API_KEY", " from-env ");
  auto own = resolve_anthropic_key(store_);
  EXPECT_EQ(own->key, " from-env ");
  EXPECT_EQ(own->source, "environment");
  Settings s;
  s.anthropic_api_key = "from-settings";
  save_settings(s);
  own = resolve_anthropic_key(store_);
  EXPECT_EQ(own->key, "from-settings");
  EXPECT_EQ(own->source, "settings");
  // Found and moved into the store on the way (settings_migrations_test.cpp has each case).
  EXPECT_EQ(store_.entries[kAnthropicKeyEntry], "from-settings");
  EXPECT_EQ(load_settings().anthropic_api_key, "");
  store_.entries[kAnthropicKeyEntry] = "from-store";
  EXPECT_EQ(resolve_anthropic_key(store_)->key, "from-store");
}

TEST_F(Keys, DotEnvLines) {
  struct Case {
    const char* content;
    std::optional<std::string> key;
  };
  for (const Case& c : std::vector<Case>{
           {"export ANTHROPIC_API_KEY = 'sk-ant-1' \r\n", "sk-ant-1"},
           {"# ANTHROPIC_API_KEY=commented\nANTHROPIC_API_KEY=\"\"\nANTHROPIC_API_KEY=\"x\"", "x"},
           {"OTHER=1\nANTHROPIC_API_KEYS=no\nANTHROPIC_API_KEY\n", std::nullopt},
           {"ANTHROPIC_API_KEY=a=b", "a=b"},
           {"ANTHROPIC_API_KEY=\xff\n", std::nullopt}}) {
    write_file(root() / "cwd" / ".env", c.content);
    EXPECT_EQ(key_from_dotenv((root() / "cwd").string()), c.key) << c.content;
  }
  // Only the nearest .env counts, even when it lacks the key.
  write_file(root() / ".env", "ANTHROPIC_API_KEY=parent");
  write_file(root() / "cwd" / ".env", "OTHER=1");
  EXPECT_EQ(key_from_dotenv((root() / "cwd").string()), std::nullopt);
  fs::remove(root() / "cwd" / ".env");
  fs::create_directories(root() / "cwd" / ".env");  // a folder is not the file
  EXPECT_EQ(key_from_dotenv((root() / "cwd").string()), "parent");
}

TEST_F(Keys, EngineCredentialsPreferThePass) {
  EXPECT_EQ(resolve_engine_ai_credentials(store_), std::nullopt);
  env_.set("ANTHROPIC_API_KEY", kOwnKey);
  auto credentials = resolve_engine_ai_credentials(store_);
  EXPECT_EQ(credentials->kind, AiCredentials::Kind::OwnKey);
  EXPECT_EQ(credentials->secret, kOwnKey);
  store_.entries[kAiPassEntry] = kPass;
  credentials = resolve_engine_ai_credentials(store_);
  EXPECT_EQ(credentials->kind, AiCredentials::Kind::AiPass);
  EXPECT_EQ(credentials->secret, kPass);
  env_.set("TOVU_AI_SERVER_URL", "http://127.0.0.1:9/base//");
  EXPECT_EQ(ai_server_app_url(), std::string("http://127.0.0.1:9/base/app/") + TOVU_VERSION);
}

TEST_F(Keys, TheViewShowsOnlyHints) {
  struct Case {
    const char* name;
    std::optional<std::string> pass, stock, env_key;
    bool has_key;
    std::string ai_via, pass_hint, key_source, key_hint;
    bool has_stock_key;
    std::string stock_key_hint;
  };
  const std::string dots = "\u00B7\u00B7\u00B7";
  for (const Case& c : std::vector<Case>{
           {"nothing", {}, {}, {}, false, "", "", "", "", false, ""},
           {"pass", kPass, {}, {}, true, "pass", dots + "z9Q1", "", "", true, ""},
           {"8-char key", {}, {}, "sk-ant-1", true, "key", "", "environment", "", false, ""},
           {"9-char key",
            {},
            {},
            "sk-ant-12",
            true,
            "key",
            "",
            "environment",
            dots + "t-12",
            false,
            ""},
           {"pass and key",
            kPass,
            {},
            kOwnKey,
            true,
            "pass",
            dots + "z9Q1",
            "environment",
            dots + "WXYZ",
            true,
            ""},
           {"stock", {}, kPixabay, {}, false, "", "", "", "", true, dots + "cccc"},
           {"bad stock", {}, "short", {}, false, "", "", "", "", false, ""}}) {
    store_.entries.clear();
    if (c.pass) store_.entries[kAiPassEntry] = *c.pass;
    if (c.stock) store_.entries[kStockKeyEntry] = *c.stock;
    if (c.env_key) {
      env_.set("ANTHROPIC_API_KEY", *c.env_key);
    } else {
      env_.unset("ANTHROPIC_API_KEY");
    }
    Json v = write_record(load_settings_view(store_));
    EXPECT_EQ(v["has_key"], c.has_key) << c.name;
    EXPECT_EQ(v["ai_via"], c.ai_via) << c.name;
    EXPECT_EQ(v["pass_hint"], c.pass_hint) << c.name;
    EXPECT_EQ(v["key_source"], c.key_source) << c.name;
    EXPECT_EQ(v["key_hint"], c.key_hint) << c.name;
    EXPECT_EQ(v["has_stock_key"], c.has_stock_key) << c.name;
    EXPECT_EQ(v["stock_key_hint"], c.stock_key_hint) << c.name;
    std::string text = v.dump();
    for (const auto& [entry, secret] : store_.entries) {
      EXPECT_EQ(text.find(secret), std::string::npos) << c.name;
    }
  }
}

// ---- the key commands, with a store that can fail ----

class KeyCommands : public Keys {
 protected:
  void SetUp() override {
    Keys::SetUp();
    app_.credentials = store_ptr_;
    register_settings_commands(app_.dispatcher);
  }
  Answer call(const std::string& name, const std::string& key) {
    CallContext context{app_, nullptr, nullptr, name};
    return run_command(*app_.dispatcher.find(name), context, Json{{"key", key}});
  }
  std::string all_files_below(const fs::path& folder) {
    std::string text;
    if (!fs::exists(folder)) return text;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.is_regular_file()) text += read_file(e.path());
    }
    return text;
  }
  std::shared_ptr<FakeCredentialStore> store_ptr_ = std::make_shared<FakeCredentialStore>();
  FakeCredentialStore& fake_ = *store_ptr_;
  App app_;
};

// The store waits (as on an unlock prompt) while it takes the key out of the old settings file.
TEST_F(KeyCommands, AKeyRemovedWhileItWasMovedOutOfTheFileStaysRemoved) {
  using namespace std::chrono_literals;
  Settings s;
  s.anthropic_api_key = "sk-ant-old";
  save_settings(s);
  std::promise<void> arrived, go;
  auto go_signal = go.get_future();
  std::once_flag once;
  fake_.before_write = [&](const std::string&) {
    std::call_once(once, [&] {
      arrived.set_value();
      go_signal.wait_for(10s);
    });
  };
  auto moving = std::async(std::launch::async, [&] { return resolve_anthropic_key(fake_); });
  ASSERT_EQ(arrived.get_future().wait_for(10s), std::future_status::ready);
  auto removing = std::async(std::launch::async, [&] { return call("set_api_key", ""); });
  removing.wait_for(300ms);
  go.set_value();
  ASSERT_EQ(moving.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(removing.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(removing.get().ok);
  EXPECT_FALSE(fake_.entries.count(kAnthropicKeyEntry));
  EXPECT_EQ(load_settings().anthropic_api_key, "");
}

TEST_F(KeyCommands, StockKey) {
  Answer a = call("set_stock_key", " " + kPixabay + " ");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(fake_.entries[kStockKeyEntry], kPixabay);
  EXPECT_EQ(a.reply.json["stock_key_hint"], "\u00B7\u00B7\u00B7cccc");
  EXPECT_FALSE(fs::exists(work() / "settings.json"));
  ASSERT_TRUE(call("set_stock_key", "  ").ok);
  EXPECT_FALSE(fake_.entries.count(kStockKeyEntry));

  struct Case {
    bool reachable, refuses;
    std::string key, error;
  };
  for (const Case& c : std::vector<Case>{
           {true, false, "12345-" + std::string(30, 'C'),
            "That doesn't look like a Pixabay or Pexels key. Check it and try again."},
           {false, false, kPixabay, "This computer's secure storage isn't available."},
           {false, false, "", "This computer's secure storage isn't available."},
           {true, true, kPixabay, "This computer's secure storage wouldn't take the key."}}) {
    fake_.reachable = c.reachable;
    fake_.refuses = c.refuses;
    a = call("set_stock_key", c.key);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, c.error) << c.key;
  }
}

TEST_F(KeyCommands, OwnKeyGoesOnlyToTheStore) {
  Settings s;
  s.anthropic_api_key = "sk-ant-old";
  save_settings(s);
  Answer a = call("set_api_key", "  " + kOwnKey + "\n");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(fake_.entries[kAnthropicKeyEntry], kOwnKey);
  EXPECT_EQ(load_settings().anthropic_api_key, "");
  EXPECT_EQ(a.reply.json["key_source"], "settings");
  EXPECT_EQ(a.reply.json["key_hint"], "\u00B7\u00B7\u00B7WXYZ");

  EXPECT_EQ(call("set_api_key", "sk-an").error,
            "That doesn't look like a key. Check it and try again.");
  // A store that cannot keep the key: refused, and the key reaches no file.
  const std::string other = "sk-ant-never-in-a-file";
  for (bool reachable : {false, true}) {
    fake_.reachable = reachable;
    fake_.refuses = true;
    a = call("set_api_key", other);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, reachable ? "This computer's secure storage wouldn't take the key."
                                 : "This computer's secure storage isn't available.");
    EXPECT_EQ(all_files_below(root()).find(other), std::string::npos);
  }
  // An empty key deletes the stored key and any copy in the file, store or no store.
  fake_.reachable = true;
  fake_.refuses = false;
  s = load_settings_strict();
  s.anthropic_api_key = "sk-ant-old";
  save_settings(s);
  ASSERT_TRUE(call("set_api_key", "").ok);
  EXPECT_FALSE(fake_.entries.count(kAnthropicKeyEntry));
  EXPECT_EQ(load_settings().anthropic_api_key, "");
  save_settings(s);
  fake_.reachable = false;
  a = call("set_api_key", " ");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(load_settings().anthropic_api_key, "");
  EXPECT_FALSE(a.reply.json["has_key"]);
}

}  // namespace
}  // namespace tovu

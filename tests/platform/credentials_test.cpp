#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "lib/json.hpp"
#include "platform/credentials.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using testing::run_process;

bool session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && *address != '\0';
}

// Entries of these tests live under a service of their own, never the app's.
std::string test_service() {
  return "app.tovu.desktop.test-" + std::to_string(::getpid());
}

TEST(SecretServiceStore, KeepsOneSecretPerEntry) {
  if (!session_bus()) GTEST_SKIP() << "no session bus";
  auto store = make_secret_service_store(test_service());
  auto other = make_secret_service_store(test_service() + "-other");
  ASSERT_TRUE(store->available());
  EXPECT_EQ(store->read("missing"), std::nullopt);
  EXPECT_EQ(store->write("a", "first"), StoreAnswer::Done);
  EXPECT_EQ(store->write("a", "second \u00e9\U0001F600"), StoreAnswer::Done);
  EXPECT_EQ(store->write("b", "bee"), StoreAnswer::Done);
  EXPECT_EQ(store->read("a"), "second \u00e9\U0001F600");
  EXPECT_EQ(store->read("b"), "bee");
  EXPECT_EQ(other->read("a"), std::nullopt);
  EXPECT_EQ(store->remove("a"), StoreAnswer::Done);
  EXPECT_EQ(store->remove("a"), StoreAnswer::Done);
  EXPECT_EQ(store->read("a"), std::nullopt);
  EXPECT_EQ(store->read("b"), "bee");
  store->remove("b");
}

// An entry another tool stored carries no schema name of ours: it is found all the same, an
// entry Tovu writes afterwards wins over it, and removing the entry removes both.
TEST(SecretServiceStore, FindsEntriesThatOtherToolsStored) {
  if (!session_bus()) GTEST_SKIP() << "no session bus";
  auto store = make_secret_service_store(test_service());
  auto r = run_process({"bash", "-c",
                        "printf %s elsewhere | secret-tool store --label x service '" +
                            test_service() + "' account other"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(store->read("other"), "elsewhere");
  EXPECT_EQ(store->write("other", "ours"), StoreAnswer::Done);
  EXPECT_EQ(store->read("other"), "ours");
  EXPECT_EQ(store->remove("other"), StoreAnswer::Done);
  EXPECT_EQ(store->read("other"), std::nullopt);
}

class NoBus : public testing::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    env_.unset("DBUS_SESSION_BUS_ADDRESS");
    fs::create_directories(root() / "runtime");
    env_.set("XDG_RUNTIME_DIR", (root() / "runtime").string());
  }
  std::string every_file() {
    std::string text;
    for (const auto& e : fs::recursive_directory_iterator(root())) {
      if (e.is_regular_file()) text += testing::read_file(e.path());
    }
    return text;
  }
};

TEST_F(NoBus, TheStoreIsUnavailable) {
  auto store = make_secret_service_store(test_service());
  EXPECT_FALSE(store->available());
  EXPECT_EQ(store->read("a"), std::nullopt);
  EXPECT_EQ(store->write("a", "x"), StoreAnswer::Unavailable);
  EXPECT_EQ(store->remove("a"), StoreAnswer::Unavailable);
}

TEST_F(NoBus, KeysAreRefusedAndNoSecretReachesAFile) {
  const std::string key = "sk-ant-api03-never-written";
  auto r = run_process({TOVU_DESKTOP_EXE, "call", "set_api_key", Json{{"key", key}}.dump()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "This computer's secure storage isn't available.\n");
  r = run_process(
      {TOVU_DESKTOP_EXE, "call", "set_stock_key", R"({"key":"12345-abcdefabcdefabcdefabcdef"})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "This computer's secure storage isn't available.\n");
  r = run_process({TOVU_DESKTOP_EXE, "call", "settings", "{}"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(every_file().find(key), std::string::npos);
}

// An address whose socket is missing is no bus: the store says so without opening the keyring
// libraries at all (the loader's trace names every library a program opens).
TEST_F(NoBus, AMissingSocketLoadsNoKeyringLibrary) {
  env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root() / "no%2dbus").string() + ",guid=1");
  env_.set("LD_DEBUG", "files");
  auto r = run_process({TOVU_DESKTOP_EXE, "call", "settings", "{}"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("tovu-desktop"), std::string::npos) << "no loader trace";
  EXPECT_EQ(r.err.find("libsecret"), std::string::npos);
  EXPECT_EQ(r.err.find("libglib"), std::string::npos);
  env_.unset("LD_DEBUG");
  EXPECT_FALSE(make_secret_service_store(test_service())->available());
}

// A bus that takes the connection and never answers: the commands give up, never hang.
TEST_F(NoBus, ABusThatNeverAnswersIsUnavailable) {
  fs::path socket_path = root() / "silent-bus";
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_path.string());
  auto r = run_process({TOVU_DESKTOP_EXE, "call", "set_stock_key", R"({"key":""})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "This computer's secure storage isn't available.\n");
  ::close(listener);
}

// The real command line in a keyring session of its own: the key lands where the Secret
// Service tools find it, the view shows only its hint, and an empty key removes it.
TEST(KeyringSession, StockKeyRoundTrip) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  env.set("HOME", (dir.path() / "home").string());
  env.set("TOVU_WORK_DIR", (dir.path() / "work").string());
  env.set("TOVU_OUTPUT_DIR", (dir.path() / "out").string());
  const std::string key = "98765-0123456789abcdef0123456789abcdef";
  std::string exe = TOVU_DESKTOP_EXE;
  std::string script =
      "set -e\n"
      "'" +
      exe + "' call set_stock_key '{\"key\":\" " + key +
      " \"}' >/dev/null\n"
      "echo \"stored=$(secret-tool lookup service app.tovu.desktop account pexels-api-key)\"\n"
      "echo \"view=$('" +
      exe +
      "' call settings '{}')\"\n"
      "'" +
      exe +
      "' call set_stock_key '{\"key\":\"\"}' >/dev/null\n"
      "secret-tool lookup service app.tovu.desktop account pexels-api-key || echo removed\n";
  auto r = run_process({TOVU_SOURCE_DIR "/scripts/with-keyring.sh", "bash", "-c", script});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string stored, view, removed;
  std::getline(lines, stored);
  std::getline(lines, view);
  std::getline(lines, removed);
  EXPECT_EQ(stored, "stored=" + key);
  Json v = Json::parse(view.substr(5));
  EXPECT_EQ(v["stock_key_hint"], "\u00B7\u00B7\u00B7cdef");
  EXPECT_TRUE(v["has_stock_key"]);
  EXPECT_EQ(view.find(key), std::string::npos);
  EXPECT_EQ(removed, "removed");
}

}  // namespace
}  // namespace tovu

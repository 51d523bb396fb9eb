/*
 * Checks the command dispatcher: how JSON arguments become a typed record, how a body's value or
 * exception becomes an Answer, and how both are described. Each record lists its keys in one
 * fields function, and reading, writing and describing all follow that list, so the small records
 * here stand for the variants it allows. Most tests register commands on a fresh Dispatcher and
 * use the call helper, which turns the answer callback into a blocking result. The argument text
 * tests cover the step before that, where raw text is refused or parsed into one JSON object.
 */
#include "command/dispatcher.hpp"

#include "command/declare.hpp"

#include <gtest/gtest.h>

#include <future>

#include "command/app.hpp"

namespace tovu {
namespace {

struct Probe {
  // Counts how often the body ran, so a test can show that a refusal came before it.
  int runs = 0;
  Json seen;
};

struct Named {
  std::string name;
  // Under Strict a missing name is refused, so an empty object is no valid style. The Stored
  // record below sets no such rule, and its keys may be left out.
  static constexpr JsonRules kRules = JsonRules::Strict;
  // These words go into the refusal, as in "it must be a record with a name whose “name” is text".
  static constexpr const char* kShape = "a record with a name";
  static void fields(auto& self, auto&& field) { field("name", self.name); }
};

// Holds one member for each kind of argument the tests need: text, numbers of several widths,
// lists, bytes and a nested record. A plain member is required, an std::optional one may be
// missing or null.
struct ProbeArgs {
  std::string path;
  double start_s = 0;
  int64_t run_id = 0;
  uint32_t count = 0;
  std::optional<uint64_t> offset;
  bool force = false;
  std::optional<std::vector<std::string>> paths;
  std::optional<std::vector<uint32_t>> ranks;
  std::optional<std::vector<int64_t>> ids;
  std::optional<std::vector<uint8_t>> png;
  std::optional<Named> style;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("startS", self.start_s);
    field("runId", self.run_id);
    field("count", self.count);
    field("offset", self.offset);
    // may_omit lets a plain bool be missing or null as well; it then keeps its default of false.
    field("force", self.force, may_omit);
    field("paths", self.paths);
    field("ranks", self.ranks);
    field("ids", self.ids);
    field("png", self.png);
    field("style", self.style);
  }
};

// The body keeps a reference to the probe, so the probe must live for as long as the command can
// run. It returns an untyped Reply, which is why the description of this command has no result.
CommandDef probe_command(Probe& probe, Runs runs = Runs::Task) {
  return command<ProbeArgs>("probe", runs, [&probe](CallContext&, const ProbeArgs& args) -> Reply {
    ++probe.runs;
    probe.seen = Json{{"path", args.path}, {"force", args.force}};
    return Json{{"count", args.count}};
  });
}

// Runs one command and waits for its answer. The callback fills a promise, perhaps from another
// thread, and captures it by reference; the wait at the end keeps that promise alive until the
// answer has come.
Answer call(Dispatcher& d, const std::string& name, Json args, bool* taken = nullptr) {
  static App app;
  auto context = std::make_shared<CallContext>(CallContext{app, nullptr, nullptr, name});
  std::promise<Answer> done;
  auto future = done.get_future();
  bool ok = d.dispatch(name, std::move(args), context,
                       [&done](Answer a) { done.set_value(std::move(a)); });
  if (taken) *taken = ok;
  // dispatch returns false for an unknown name. Waiting for the future could then last forever, so
  // the helper builds the failed answer itself.
  if (!ok) return Answer{false, {}, Dispatcher::not_found_text(name)};
  return future.get();
}

// The smallest set of arguments the probe accepts, its four required keys. Tests change or remove
// one key at a time, so that a refusal can be traced to that key.
Json base() { return {{"path", "/v.mp4"}, {"startS", 1.5}, {"runId", -4}, {"count", 3}}; }

TEST(Dispatcher, NamesMatchExactly) {
  Probe probe;
  Dispatcher d;
  d.add(probe_command(probe));
  // Near misses in letter case, surrounding blanks and length: none may be trimmed, folded or
  // completed to the real name.
  for (const char* name : {"Probe", "probe ", " probe", "prob", "probes", "PROBE"}) {
    bool taken = true;
    Answer a = call(d, name, base(), &taken);
    EXPECT_FALSE(taken) << name;
    EXPECT_NE(a.error.find(name), std::string::npos);
  }
  EXPECT_TRUE(call(d, "probe", base()).ok);
  // One run in total, from the exact name; the six near misses never reached the body.
  EXPECT_EQ(probe.runs, 1);
}

TEST(Dispatcher, RefusesIllTypedArgumentsBeforeTheBodyRuns) {
  struct Case {
    const char* key;
    Json value;
  };
  // Several values sit one step outside a range: 9223372036854775808 is one more than an int64_t
  // holds, 4294967296 one more than a uint32_t, and 256 one more than a byte. Others have a near
  // type that must not be converted, such as "7" for a whole number or 1 for a boolean.
  const Case cases[] = {
      {"path", nullptr},          {"path", 5},
      {"startS", "1.5"},          {"runId", 1.5},
      {"runId", "7"},             {"runId", 9223372036854775808.0},
      {"count", -1},              {"count", 2.5},
      {"count", 4294967296ll},    {"offset", -1},
      {"force", 1},               {"paths", Json::array({"a", 2})},
      {"ranks", Json::array({1, -2})}, {"ids", Json::array({1.5})},
      {"png", Json::array({0, 256})},  {"style", Json::object()},
      {"style", "x"},
  };
  for (const auto& c : cases) {
    // A fresh probe for each case ties the count of zero runs to that case alone.
    Probe probe;
    Dispatcher d;
    d.add(probe_command(probe));
    Json args = base();
    args[c.key] = c.value;
    Answer a = call(d, "probe", args);
    EXPECT_FALSE(a.ok) << c.key << " = " << c.value.dump();
    EXPECT_NE(a.error.find(c.key), std::string::npos) << a.error;
    EXPECT_NE(a.error.find("probe"), std::string::npos) << a.error;
    EXPECT_EQ(probe.runs, 0) << c.key;
  }
}

TEST(Dispatcher, RefusalsSayWhatTheValueMustBe) {
  struct Case {
    const char* key;
    Json value;
    const char* sentence;
  };
  // Null for a required key counts as a missing value, not as a wrong type. A bad element is
  // reported as a fault of the whole list, without its position. For the record, a wrong member
  // names that member, while a value that is no object at all gets the shorter sentence.
  const Case cases[] = {
      {"path", nullptr, "The command \u201Cprobe\u201D needs a value for \u201Cpath\u201D."},
      {"path", 5, "The command \u201Cprobe\u201D can't use the value of \u201Cpath\u201D: it must be text."},
      {"count", -1,
       "The command \u201Cprobe\u201D can't use the value of \u201Ccount\u201D: it must be a whole "
       "number from 0 to 4294967295."},
      {"paths", Json::array({"a", 2}),
       "The command \u201Cprobe\u201D can't use the value of \u201Cpaths\u201D: it must be a list of "
       "texts."},
      {"png", Json::array({256}),
       "The command \u201Cprobe\u201D can't use the value of \u201Cpng\u201D: it must be a list of "
       "whole numbers from 0 to 255."},
      {"style", Json{{"name", 1}},
       "The command \u201Cprobe\u201D can't use the value of \u201Cstyle\u201D: it must be a record "
       "with a name whose \u201Cname\u201D is text."},
      {"style", Json::array(),
       "The command \u201Cprobe\u201D can't use the value of \u201Cstyle\u201D: it must be an object."},
  };
  for (const auto& c : cases) {
    Probe probe;
    Dispatcher d;
    d.add(probe_command(probe));
    Json args = base();
    args[c.key] = c.value;
    EXPECT_EQ(call(d, "probe", args).error, c.sentence) << c.key;
  }
}

TEST(Dispatcher, MissingRequiredKeyIsRefusedAndOptionalMayBeNullOrMissing) {
  Probe probe;
  Dispatcher d;
  d.add(probe_command(probe));
  Json missing = base();
  missing.erase("count");
  Answer a = call(d, "probe", missing);
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error.find("count"), std::string::npos);

  Json nulls = base();
  // Null stands for "not given" here: force falls back to false and style stays unset. The unknown
  // key extra is ignored rather than refused.
  nulls["force"] = nullptr;
  nulls["style"] = nullptr;
  nulls["extra"] = "ignored";
  EXPECT_TRUE(call(d, "probe", nulls).ok);
  Json full = base();
  // The numbers are the outermost ones that must still fit: the top of uint64_t for offset, both
  // ends of uint32_t for ranks and of a byte for png, and the top of int64_t for ids. update lays
  // them over the required keys of base.
  full.update(Json{{"offset", 18446744073709551615ull},
                   {"force", true},
                   {"paths", {"/a"}},
                   {"ranks", {0, 4294967295ll}},
                   {"ids", {-1, 9223372036854775807ll}},
                   {"png", {0, 255}},
                   {"style", {{"name", "x"}}}});
  Answer ok = call(d, "probe", full);
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.reply.json, Json({{"count", 3}}));
  // Two runs, for nulls and full; the call without count did not get as far as the body.
  EXPECT_EQ(probe.runs, 2);
}

TEST(Dispatcher, InPlaceCommandsAnswerBeforeDispatchReturns) {
  Probe probe;
  Dispatcher d;
  d.add(probe_command(probe, Runs::InPlace));
  App app;
  auto context = std::make_shared<CallContext>(CallContext{app, nullptr, nullptr, "probe"});
  bool answered = false;
  // There is no waiting here on purpose: the flag is a plain local, and reading it on the next
  // line is right only if the callback has already run inside dispatch.
  d.dispatch("probe", base(), context, [&](Answer a) { answered = a.ok; });
  EXPECT_TRUE(answered);
}

TEST(Dispatcher, BodyFailuresPassTheirSentenceUnchanged) {
  Dispatcher d;
  d.add(command("fails", Runs::Task, [](CallContext&) -> Reply {
    // Thrown without a kind, a CommandError is reported as Other.
    throw CommandError("Tovu couldn't open that file. (gone)");
  }));
  Answer a = call(d, "fails", Json::object());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Tovu couldn't open that file. (gone)");
  EXPECT_EQ(a.kind, FailureKind::Other);
}

// The page decides on the kind, so each way of failing must keep its own.
TEST(Dispatcher, FailuresCarryTheirKindBesideTheSentence) {
  Probe probe;
  Dispatcher d;
  d.add(probe_command(probe));
  d.add(command("busy", Runs::Task, [](CallContext&) -> Reply {
    throw CommandError("Tovu is already working on something.", FailureKind::Busy);
  }));
  // An exception that is no CommandError must also end as a failed answer, with the kind Other,
  // and not escape from the task.
  d.add(command("breaks", Runs::Task,
                [](CallContext&) -> Reply { throw std::out_of_range("vector"); }));
  Json missing = base();
  missing.erase("path");
  Json ill_typed = base();
  ill_typed["count"] = "three";
  const std::pair<Answer, FailureKind> cases[] = {
      {call(d, "busy", Json::object()), FailureKind::Busy},
      {call(d, "probe", missing), FailureKind::Refused},
      {call(d, "probe", ill_typed), FailureKind::Refused},
      {call(d, "breaks", Json::object()), FailureKind::Other},
  };
  for (const auto& [answer, kind] : cases) {
    EXPECT_FALSE(answer.ok);
    // Comparing the names of the kinds instead of their values makes a failure readable.
    EXPECT_EQ(failure_kind_name(answer.kind), std::string(failure_kind_name(kind))) << answer.error;
  }
  EXPECT_EQ(call(d, "busy", Json::object()).error, "Tovu is already working on something.");
  // Both probe calls were refused over their arguments, so the body has not run.
  EXPECT_EQ(probe.runs, 0);
}

// Sets no options, so it shows the default way of writing: each key is present, and an unset size
// is answered as null. The key is size_bytes although the member is called size; the string in
// fields decides.
struct Written {
  std::string name;
  std::optional<double> size;
  std::vector<int32_t> marks;
  static void fields(auto& self, auto&& field) {
    field("name", self.name);
    field("size_bytes", self.size);
    field("marks", self.marks);
  }
};

struct Sparse {
  std::optional<std::string> note;
  // Applies to the whole record: an unset optional is left out instead of written as null. Grown
  // below does the same for a single key with omit_unset.
  static constexpr bool kSkipUnset = true;
  static void fields(auto& self, auto&& field) { field("note", self.note); }
};

// An answer that gained a key later: written only when set, beside a key always written.
struct Grown {
  std::optional<std::string> note;
  std::optional<bool> late;
  static void fields(auto& self, auto&& field) {
    field("note", self.note);
    // Unset and false differ: an unset late is left out, while a late of false is written.
    field("late", self.late, omit_unset);
  }
};

struct Pair {
  double start = 0;
  std::string label;
  // The record is written as a list without key names, [start, label]. The order in fields is
  // therefore part of the format, and swapping two lines there would change what stored data
  // means.
  static constexpr JsonForm kForm = JsonForm::Array;
  static void fields(auto& self, auto&& field) {
    field("start", self.start);
    field("label", self.label);
  }
};

struct Stored {
  bool on = false;
  std::optional<std::string> word;
  std::map<std::string, Pair> spans;
  static void fields(auto& self, auto&& field) {
    field("on", self.on);
    field("word", self.word);
    field("spans", self.spans);
  }
};

struct StoredArgs {
  Stored stored;
  static void fields(auto& self, auto&& field) { field("stored", self.stored); }
};

// The description says what the reading and writing do: which keys may be left out or null,
// each value's type, and the answer of a body that returns a typed value.
TEST(Dispatcher, DescribesEachCommandFromItsDeclaration) {
  Probe probe;
  Dispatcher d;
  d.add(probe_command(probe));
  d.add(command<StoredArgs>("store", Runs::InPlace,
                            [](CallContext&, const StoredArgs& args) { return args.stored.on; }));
  // The body's return type supplies the described result, here a list of records.
  d.add(command("written", Runs::Task, [](CallContext&) {
    return std::vector<Written>{{"a", std::nullopt, {-1, 2}}};
  }));
  d.add(command("sparse", Runs::Task, [](CallContext&) { return Sparse{}; }));
  d.add(command("grown", Runs::Task, [](CallContext&) { return Grown{}; }));
  d.add(command("nothing", Runs::Task, [](CallContext&) {}));
  // RawBytes travels in the reply's bytes and not in its JSON, which the last lines of this test
  // rely on.
  d.add(command("bytes", Runs::Task, [](CallContext&) { return RawBytes{{1, 0, 255}}; }));

  const Json described = d.describe();
  // The list is compared in order, so a new kind has to be added here in its place.
  EXPECT_EQ(described["failureKinds"],
            Json({"busy", "not_stitched", "unreadable", "refused", "not_allowed", "cancelled",
                  "other"}));
  const Json& commands = described["commands"];
  EXPECT_EQ(commands.size(), 7u);
  const Json string_type{{"type", "string"}};
  const Json optional_list = [](Json of) {
    return Json{{"type", "list"}, {"of", std::move(of)}, {"nullable", true}, {"optional", true}};
  }(Json{{"type", "string"}});
  EXPECT_EQ(commands["probe"]["runs"], "task");
  EXPECT_FALSE(commands["probe"].contains("result"));  // the body answers untyped JSON
  const Json& fields = commands["probe"]["args"]["fields"];
  EXPECT_EQ(fields["path"], string_type);
  EXPECT_EQ(fields["startS"], Json({{"type", "number"}}));
  EXPECT_EQ(fields["runId"], Json({{"type", "integer"}}));
  // Bounds depend on the type: uint32_t gets both, the uint64_t of offset gets just the minimum of
  // 0, and the int64_t of runId gets none.
  EXPECT_EQ(fields["count"], Json({{"type", "integer"}, {"min", 0}, {"max", 4294967295ll}}));
  EXPECT_EQ(fields["offset"],
            Json({{"type", "integer"}, {"min", 0}, {"nullable", true}, {"optional", true}}));
  // Described as nullable and optional although the member is a plain bool, because may_omit
  // allows both when reading.
  EXPECT_EQ(fields["force"], Json({{"type", "boolean"}, {"nullable", true}, {"optional", true}}));
  EXPECT_EQ(fields["paths"], optional_list);
  EXPECT_EQ(fields["style"],
            Json({{"type", "record"},
                  {"fields", {{"name", string_type}}},
                  {"nullable", true},
                  {"optional", true}}));
  // Looking keys up by name says nothing about their order, so the keys are collected in turn to
  // show that they come out as declared.
  std::vector<std::string> keys;
  for (const auto& [key, _] : fields.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "startS", "runId", "count", "offset", "force",
                                            "paths", "ranks", "ids", "png", "style"}));

  // A stored record inside the arguments: any key may be left out, null only where optional.
  EXPECT_EQ(commands["store"]["runs"], "in place");
  EXPECT_EQ(commands["store"]["result"], Json({{"type", "boolean"}}));
  EXPECT_EQ(commands["store"]["args"]["fields"]["stored"]["fields"],
            Json({{"on", {{"type", "boolean"}, {"optional", true}}},
                  {"word", {{"type", "string"}, {"nullable", true}, {"optional", true}}},
                  {"spans",
                   {{"type", "map"},
                    {"of", {{"type", "tuple"}, {"of", {{{"type", "number"}}, string_type}}}},
                    {"optional", true}}}}));

  // Answers as written: every key present, an unset optional null, unless the record skips it.
  EXPECT_EQ(commands["written"]["result"],
            Json({{"type", "list"},
                  {"of",
                   {{"type", "record"},
                    {"fields",
                     {{"name", string_type},
                      {"size_bytes", {{"type", "number"}, {"nullable", true}}},
                      {"marks",
                       {{"type", "list"},
                        {"of", {{"type", "integer"}, {"min", -2147483648ll}, {"max", 2147483647}}}}}}}}}}));
  // optional without nullable: the key may be absent, but when it is there it holds text.
  EXPECT_EQ(commands["sparse"]["result"],
            Json({{"type", "record"}, {"fields", {{"note", {{"type", "string"}, {"optional", true}}}}}}));
  EXPECT_EQ(commands["grown"]["result"],
            Json({{"type", "record"},
                  {"fields",
                   {{"note", {{"type", "string"}, {"nullable", true}}},
                    {"late", {{"type", "boolean"}, {"optional", true}}}}}}));
  EXPECT_EQ(commands["nothing"]["result"], Json({{"type", "null"}}));
  EXPECT_EQ(commands["nothing"]["args"], Json({{"type", "record"}, {"fields", Json::object()}}));
  EXPECT_EQ(commands["bytes"]["result"], Json({{"type", "bytes"}}));

  // What is described is what is answered.
  EXPECT_EQ(call(d, "written", Json::object()).reply.json,
            Json::parse(R"([{"name":"a","size_bytes":null,"marks":[-1,2]}])"));
  EXPECT_EQ(call(d, "sparse", Json::object()).reply.json, Json::object());
  EXPECT_EQ(call(d, "grown", Json::object()).reply.json, Json::parse(R"({"note":null})"));
  // Calls the writer directly because the command above answers with late unset, and the written
  // false needs checking too.
  EXPECT_EQ(write_json(Grown{std::nullopt, false}), Json::parse(R"({"note":null,"late":false})"));
  EXPECT_TRUE(call(d, "nothing", Json::object()).reply.json.is_null());
  // word and spans are left out of the stored record and reading still succeeds.
  EXPECT_EQ(call(d, "store", Json{{"stored", {{"on", true}}}}).reply.json, true);
  Answer bytes = call(d, "bytes", Json::object());
  // Must be an ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(bytes.reply.bytes.has_value());
  EXPECT_EQ(*bytes.reply.bytes, (std::vector<uint8_t>{1, 0, 255}));
}

// A reply another program wrote, passed on: the keys it names are typed, the others go
// through as they came; `from` is left out when unset while `model` is answered as null.
struct Relayed {
  std::vector<Json> looks;
  std::optional<std::string> model;
  std::optional<std::string> from;
  Json rest;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("looks", self.looks);
    field("model", self.model);
    field("from", self.from, omit_unset);
    // Collects the keys not named above. The string "rest" is not itself a key of the JSON: a
    // reply that has a key called rest gets it back like any other unnamed one.
    field("rest", self.rest, other_keys);
  }
};

struct RelayArgs {
  Json reply;
  static void fields(auto& self, auto&& field) { field("reply", self.reply); }
};

TEST(Dispatcher, AnOpenRecordPassesOnTheKeysItDoesNotName) {
  Dispatcher d;
  d.add(command<RelayArgs>("relay", Runs::Task, [](CallContext&, const RelayArgs& args) {
    // Reads the untyped reply into the typed record, and returning that record writes it out
    // again. If the reading fails, the command fails.
    return read_record<Relayed>(args.reply);
  }));
  const Json result = d.describe()["commands"]["relay"]["result"];
  EXPECT_EQ(result, Json({{"type", "record"},
                          {"fields",
                           {{"looks", {{"type", "list"}, {"of", {{"type", "any"}}}}},
                            {"model", {{"type", "string"}, {"nullable", true}}},
                            {"from", {{"type", "string"}, {"optional", true}}}}},
                          {"open", true}}));

  // Named keys are answered in the order of fields, then the others. In the second case from
  // arrives first and leaves last. In the first, the missing model appears as null while the
  // missing from stays away.
  struct Case {
    const char* reply;
    const char* answer;
  } cases[] = {
      {R"({"looks":[{"image":null}],"rest":1,"credit":"x"})",
       R"({"looks":[{"image":null}],"model":null,"rest":1,"credit":"x"})"},
      {R"({"from":"a","looks":[],"model":"m"})", R"({"looks":[],"model":"m","from":"a"})"},
      {R"({"looks":[]})", R"({"looks":[],"model":null})"},
  };
  for (const auto& c : cases) {
    Answer answer = call(d, "relay", Json{{"reply", Json::parse(c.reply)}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(to_compact(answer.reply.json), c.answer) << c.reply;
  }
  // What it names must still fit.
  EXPECT_FALSE(call(d, "relay", Json{{"reply", {{"looks", 3}, {"x", 1}}}}).ok);
}

TEST(Dispatcher, SlowTasksDoNotHoldUpOthers) {
  Dispatcher d;
  std::promise<void> release;
  // A shared future, because each of the sixteen bodies waits on the same gate; a plain one can be
  // neither copied nor waited on by many.
  auto gate = release.get_future().share();
  d.add(command("slow", Runs::Task, [gate](CallContext&) -> Reply {
    gate.wait();
    return Json("slow");
  }));
  d.add(command("fast", Runs::Task, [](CallContext&) -> Reply { return Json("fast"); }));
  App app;
  std::promise<Answer> slow_done;
  // Sixteen tasks block at once. If they used up the threads of the pool, the fast command below
  // would never be answered and the test would hang.
  for (int i = 0; i < 16; ++i) {
    auto ctx = std::make_shared<CallContext>(CallContext{app, nullptr, nullptr, "slow"});
    d.dispatch("slow", Json::object(), ctx, [](Answer) {});
  }
  EXPECT_EQ(call(d, "fast", Json::object()).reply.json, "fast");
  // The gate has to open before wait_idle, which would otherwise wait for tasks that can't end.
  // The wait in turn lets them finish before app and the dispatcher are destroyed.
  release.set_value();
  d.pool().wait_idle();
}


// Builds an object that holds nested empty lists. The object counts as a level itself, so deep(63)
// is 64 levels deep and deep(64) is 65.
std::string deep(size_t levels) { return "{\"zz\":" + std::string(levels, '[') + std::string(levels, ']') + "}"; }

// Argument text as the page and the command line send it: refused with one sentence in our own
// words (no parser internals), before anything copies the value.
TEST(CallArguments, RefusesWhatIsNotOneSaneObjectInItsOwnWords) {
  struct Case {
    std::string text;
    std::string sentence;
  };
  const std::string of = "The arguments of \u201Cprobe\u201D";
  // Bytes are counted from 1: in the second text the t of tru is byte 7 and the brace that breaks
  // it off is byte 10. For the lone surrogate, byte 13 is the closing quote, where the other half
  // should begin. Repeated keys are named by their path with list positions from 0, so seeds[1].tS
  // is in the second element; the tS of the first does not count, as it belongs to another object.
  const std::vector<Case> refused = {
      {"{", of + " are not JSON (it ends before the JSON is complete)."},
      {"{\"a\": tru}", of + " are not JSON (unexpected text at byte 10)."},
      {"{\"a\":\"\xC3\x28\"}", of + " are not JSON (ill-formed UTF-8 at byte 8)."},
      {R"({"a":"\ud800"})", of + " are not JSON (half of a UTF-16 surrogate pair at byte 13)."},
      {"{\"a\":\"x\ty\"}", of + " are not JSON (a control character that is not escaped at byte 8)."},
      {"[{}]", of + " must be one JSON object."},
      {"null", of + " must be one JSON object."},
      {deep(50000), of + " are nested too deeply (more than 64 levels)."},
      {deep(64), of + " are nested too deeply (more than 64 levels)."},
      {R"({"path":"/v/real.mp4\u0000.txt"})",
       of + " hold a NUL character, which no name, path or text in Tovu may contain."},
      {R"({"pa\u0000th":"/v.mp4"})",
       of + " hold a NUL character, which no name, path or text in Tovu may contain."},
      // The parsed value would keep only the last of a repeated key, at any depth.
      {R"({"fileHash":"a","fileHash":"b"})", of + " name \u201CfileHash\u201D twice."},
      {R"({"edit":{"kept":true,"reset":true,"reset":false}})",
       of + " name \u201Cedit.reset\u201D twice."},
      {R"({"seeds":[{"tS":1,"box":[]},{"tS":1,"box":[],"tS":2}]})",
       of + " name \u201Cseeds[1].tS\u201D twice."},
      {R"({"ask":{"a\nb":1,"a\nb":2}})", of + " name \u201Cask.a\uFFFDb\u201D twice."},
  };
  for (const auto& c : refused) {
    auto parsed = parse_call_arguments("probe", c.text);
    // The parser returns either a sentence or the parsed JSON. The type must be checked first, as
    // std::get throws on the wrong one. Cutting the text to 40 characters keeps the 50000 brackets
    // out of the message.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text.substr(0, 40);
    // As the caller hears it: one line, whatever key it quotes.
    EXPECT_EQ(Answer::failed(std::get<std::string>(parsed), FailureKind::Refused).error,
              c.sentence)
        << c.text.substr(0, 40);
  }
  // The deepest accepted object still reaches the command.
  auto parsed = parse_call_arguments("probe", deep(63));
  ASSERT_TRUE(std::holds_alternative<Json>(parsed));
  EXPECT_TRUE(std::get<Json>(parsed).contains("zz"));
}

TEST(Dispatcher, ListsEveryCommandByName) {
  Dispatcher d;
  Probe probe;
  d.add(command("zeta", Runs::InPlace, [](CallContext&) -> Reply { return {}; }));
  d.add(probe_command(probe));
  // zeta was added first but is listed last, so the names come sorted and not in the order of
  // adding.
  EXPECT_EQ(d.names(), (std::vector<std::string>{"probe", "zeta"}));
}

}  // namespace
}  // namespace tovu

/*
 * Exercises the json_reader API with a small recursive record type. read_rec binds object fields
 * onto Rec through required and optional bindings, read_recs reads arrays of records, and
 * read_document wraps a root reader and returns either the value or an error message. The tests
 * cover successful reads, null handling, escapes, exact error messages with line and column, maps,
 * the recursion limit, detached reading without positions, and free-form parsing into a tree that
 * can be dumped.
 */
#include "core/platform/json_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

namespace tarnwick::platform {
namespace {

// The fields cover each kind of binding: required string, optional string, vector, unsigned 32-bit
// integer, boolean and nested records.
struct Rec {
  std::string id;
  std::optional<std::string> flags;
  std::vector<std::string> tags;
  std::optional<uint32_t> min;
  std::optional<bool> on;
  std::vector<Rec> children;
};

// Declared ahead because read_recs and read_rec call each other for nested children.
json::Result read_rec(const json::Value& v, Rec& rec);

json::Result read_recs(const json::Value& v, std::vector<Rec>& out) {
  // Stops at the first element error and returns it; records read before that error stay in out.
  return v.for_each_element([&](const json::Value& item) -> json::Result {
    Rec rec;
    if (auto ok = read_rec(item, rec); !ok) return ok;
    out.push_back(std::move(rec));
    return {};
  });
}

json::Result read_rec(const json::Value& v, Rec& rec) {
  // The first argument names the type in the "expected struct" error message.
  return v.read_object(
      "struct Rec",
      {
          json::required("id", rec.id),
          json::optional("flags", rec.flags),
          json::optional("tags", rec.tags),
          json::optional("min", rec.min),
          json::optional("on", rec.on),
          json::optional("children",
                         [&](const json::Value& c) { return read_recs(c, rec.children); }),
      });
}

using RecMap = std::map<std::string, std::vector<Rec>>;

std::expected<RecMap, std::string> read_map(std::string_view text) {
  return json::read_document(
      text, [](const json::Value& root) -> std::expected<RecMap, std::string> {
        RecMap out;
        auto ok =
            root.for_each_entry([&](const std::string& key, const json::Value& v) -> json::Result {
              std::vector<Rec> list;
              if (auto r = read_recs(v, list); !r) return r;
              // A repeated key overwrites the earlier list, as MapsKeepTheLastValueOfARepeatedKey
              // checks.
              out[key] = std::move(list);
              return {};
            });
        if (!ok) return std::unexpected(ok.error());
        return out;
      });
}

std::expected<Rec, std::string> read_one(std::string_view text) {
  return json::read_document(text, [](const json::Value& root) -> std::expected<Rec, std::string> {
    Rec rec;
    if (auto ok = read_rec(root, rec); !ok) return std::unexpected(ok.error());
    return rec;
  });
}

TEST(JsonReader, ReadsARecordWithOptionalFields) {
  // Unknown fields such as extra are skipped even when they are nested. 4294967295 is the largest
  // u32 and is accepted.
  auto rec = read_one(R"({"id": "a", "flags": "i", "tags": ["x", "y"], "min": 4294967295,
                          "on": false, "extra": {"deep": [1, {"k": null}]},
                          "children": [{"id": "c"}]})");
  ASSERT_TRUE(rec) << rec.error();
  EXPECT_EQ(rec->id, "a");
  EXPECT_EQ(rec->flags, "i");
  EXPECT_EQ(rec->tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(rec->min, 4294967295u);
  EXPECT_EQ(rec->on, false);
  ASSERT_EQ(rec->children.size(), 1u);
  EXPECT_EQ(rec->children[0].id, "c");
}

TEST(JsonReader, NullCountsAsAbsentForOptionalFields) {
  // null in an optional field leaves it unset, and a null vector stays empty.
  auto rec = read_one(R"({"id": "a", "flags": null, "tags": null, "min": null, "on": null})");
  ASSERT_TRUE(rec) << rec.error();
  EXPECT_FALSE(rec->flags);
  EXPECT_TRUE(rec->tags.empty());
  EXPECT_FALSE(rec->min);
  EXPECT_FALSE(rec->on);
}

TEST(JsonReader, DecodesStringEscapes) {
  auto rec = read_one(R"({"id": "q\"b\\s\/\n\u00e9\ud83d\ude80"})");
  ASSERT_TRUE(rec) << rec.error();
  EXPECT_EQ(rec->id, "q\"b\\s/\n\xC3\xA9\xF0\x9F\x9A\x80");
}

struct Case {
  const char* text;
  const char* message;
};

// Messages and positions as a streaming reader reports them: the column counts the bytes of the
// line consumed when the problem was noticed.
TEST(JsonReader, ReportsProblemsWithPositions) {
  // Notable rules: -0 and 1e3 count as floats, not integers, and are printed with .0. A missing
  // field is reported at the object's closing brace. A duplicate is reported after its second key
  // is read, so the space before the colon moves the column from 16 to 17.
  const Case cases[] = {
      {R"({"id": 3})", "invalid type: integer `3`, expected a string at line 1 column 8"},
      {R"({"id": null})", "invalid type: null, expected a string at line 1 column 11"},
      {R"({"id": {}})", "invalid type: map, expected a string at line 1 column 7"},
      {R"({"id": [1]})", "invalid type: sequence, expected a string at line 1 column 7"},
      {"{\n  \"id\": true\n}",
       "invalid type: boolean `true`, expected a string at line 2 column 12"},
      {R"({"id": "a", "min": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {R"({"id": "a", "min": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
      {R"({"id": "a", "min": 1.5})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 22"},
      {R"({"id": "a", "min": 1e3})",
       "invalid type: floating point `1000.0`, expected u32 at line 1 column 22"},
      {R"({"id": "a", "min": -0})",
       "invalid type: floating point `-0.0`, expected u32 at line 1 column 21"},
      {R"({"id": "a", "min": "3"})",
       "invalid type: string \"3\", expected u32 at line 1 column 22"},
      {R"({"id": "a", "tags": "x\"y"})",
       "invalid type: string \"x\\\"y\", expected a sequence at line 1 column 26"},
      {R"({"id": "a", "tags": ["x", 2]})",
       "invalid type: integer `2`, expected a string at line 1 column 27"},
      {R"({"id": "a", "on": "yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 23"},
      {R"({"flags": "i"})", "missing field `id` at line 1 column 14"},
      {"{\"id\": \"a\",\n \"children\": [{}]}", "missing field `id` at line 2 column 16"},
      {R"({"id": "a", "id": "b"})", "duplicate field `id` at line 1 column 16"},
      {R"({"id": "a", "id" : "b"})", "duplicate field `id` at line 1 column 17"},
      {R"("x")", "invalid type: string \"x\", expected struct Rec at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"id" "a"})", "expected `:` at line 1 column 7"},
      {R"({"id": "a",})", "trailing comma at line 1 column 12"},
      {R"({"id": "a" "b"})", "expected `,` or `}` at line 1 column 12"},
      {R"({1: 2})", "key must be a string at line 1 column 2"},
      {R"({"id": "a", "tags": ["x" "y"]})", "expected `,` or `]` at line 1 column 26"},
      {R"({"id": "a", "tags": ["x",]})", "trailing comma at line 1 column 26"},
      {R"({"id": "a"} x)", "trailing characters at line 1 column 13"},
      {R"({"id": tru})", "expected ident at line 1 column 11"},
      {R"({"id": "a\q"})", "invalid escape at line 1 column 11"},
      {"{\"id\": \"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 10"},
      {R"({"id": "a)", "EOF while parsing a string at line 1 column 9"},
      {R"({"id": "a", "min": 01})", "invalid number at line 1 column 21"},
      {R"({"id": "a", "min": 1.})", "invalid number at line 1 column 22"},
      {R"({"id": "a", "min": 1e400})", "number out of range at line 1 column 24"},
      {R"({"id": "\udc00"})", "lone leading surrogate in hex escape at line 1 column 14"},
      // Streaming order: a problem early in the text wins over a later one, whatever its kind.
      {R"({"id": 3, "min": ])", "invalid type: integer `3`, expected a string at line 1 column 8"},
      {R"({"flags": "i")", "EOF while parsing an object at line 1 column 13"},
      {R"({"skip": [1, }, "id": 3})", "expected value at line 1 column 14"},
      {R"({"id": "a", "id": })", "duplicate field `id` at line 1 column 16"},
  };
  for (const Case& c : cases) {
    auto rec = read_one(c.text);
    ASSERT_FALSE(rec) << c.text;
    EXPECT_EQ(rec.error(), c.message) << c.text;
  }
}

// The repeated b keeps its second list, so only two keys remain. The root must be a map, and each
// value must be a sequence.
TEST(JsonReader, MapsKeepTheLastValueOfARepeatedKey) {
  auto map = read_map(R"({"b": [{"id": "1"}], "a": [], "b": [{"id": "2"}]})");
  ASSERT_TRUE(map) << map.error();
  ASSERT_EQ(map->size(), 2u);
  EXPECT_EQ(map->at("b").at(0).id, "2");
  EXPECT_EQ(read_map("[]").error(), "invalid type: sequence, expected a map at line 1 column 0");
  EXPECT_EQ(read_map(R"({"a": {}})").error(),
            "invalid type: map, expected a sequence at line 1 column 6");
}

// 200 nested arrays exceed the limit and 100 do not. Column 144 is the 17-character prefix plus
// 127 brackets.
TEST(JsonReader, StopsAtTheRecursionLimit) {
  std::string deep =
      "{\"id\": \"a\", \"x\": " + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_EQ(read_one(deep).error(), "recursion limit exceeded at line 1 column 144");
  std::string fine =
      "{\"id\": \"a\", \"x\": " + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_TRUE(read_one(fine));
}

TEST(JsonReader, DetachedReadingHasNoPositionsAndKeyOrder) {
  json::Document doc(R"({"on": 3, "flags": 2, "id": "a", "id": "b"})");
  // check_syntax validates the whole text first. Reading through detached() then yields messages
  // without positions.
  ASSERT_TRUE(doc.check_syntax());
  Rec rec;
  // Keys are visited in sorted order, so "flags" is judged before "on"; the repeated "id" is fine.
  EXPECT_EQ(read_rec(doc.root().detached(), rec).error(),
            "invalid type: integer `2`, expected a string");
  json::Document missing(R"([{"flags": "i"}])");
  std::vector<Rec> list;
  // Errors from nested records lack positions in the same way.
  EXPECT_EQ(read_recs(missing.root().detached(), list).error(), "missing field `id`");
}

TEST(JsonReader, ParsesFreeFormDocuments) {
  // The dumped tree sorts keys and keeps the last value of a repeated key.
  auto doc = json::parse(R"({"b": [1, -2, 2.5, true, null, "s"], "a": {"x": 1, "x": 2}})");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->dump(), R"({"a":{"x":2},"b":[1,-2,2.5,true,null,"s"]})");
  EXPECT_EQ(json::parse("[1, 2").error(), "EOF while parsing a list at line 1 column 5");
  EXPECT_EQ(json::parse("{} {}").error(), "trailing characters at line 1 column 4");

  // Numbers keep their full range: the u64 maximum and the i64 minimum read exactly, one past the
  // u64 maximum is still available as a double, and the u32 error shows 1e20 as it was written.
  json::Document big(R"({"n": 18446744073709551615, "m": -9223372036854775808, "f": 1e20,
                         "g": 0.000015, "h": 18446744073709551616})");
  ASSERT_TRUE(big.check_syntax());
  auto root = big.root();
  EXPECT_EQ(root.find("n")->as_u64(), 18446744073709551615u);
  EXPECT_EQ(root.find("m")->as_i64(), INT64_MIN);
  EXPECT_EQ(root.find("n")->as_i64().error(),
            "invalid value: integer `18446744073709551615`, expected i64 at line 1 column 26");
  EXPECT_EQ(root.find("f")->as_u32().error(),
            "invalid type: floating point `1e20`, expected u32 at line 1 column 64");
  EXPECT_TRUE(root.find("g")->as_u32().error().starts_with(
      "invalid type: floating point `0.000015`, expected u32"));
  EXPECT_EQ(root.find("h")->as_f64(), 18446744073709551616.0);
  // find gives an empty result for an absent key.
  EXPECT_FALSE(root.find("absent"));
}

}  // namespace
}  // namespace tarnwick::platform

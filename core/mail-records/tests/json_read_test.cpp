/*
 * Pins the JSON reader and writer against sample records declared through RecordSpec. A record can
 * be read straight from text or from an already parsed value, and the tests compare both ways
 * because they differ in positions, duplicate keys and surplus elements. Further tests cover bare
 * syntax, number types, nesting depth, skipped members and flattened members. The write tests
 * compare dump_json with the library's own output and read a written record back.
 */
#include "mail_records/json_read.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mail_records {

// Records that exercise every presence class and member kind.
struct Pair {
  std::string code;
  std::string message;
  // Member-wise equality lets the tests compare whole records in one expectation.
  bool operator==(const Pair&) const = default;
};

// Both members are required. Their order in the tuple is also their position in the array form, so
// ["c","m"] sets code first and message second.
template <>
struct RecordSpec<Pair> {
  // Appears in error texts such as "expected struct Pair with 2 elements".
  static constexpr std::string_view name = "Pair";
  static constexpr auto members =
      std::make_tuple(field::required("code", &Pair::code), field::required("message", &Pair::message));
};

// All members can be left out, so this record reads from an empty object or an empty array.
struct Flags {
  bool on = false;
  std::uint32_t n = 0;
  std::optional<std::string> label;
  bool operator==(const Flags&) const = default;
};

template <>
struct RecordSpec<Flags> {
  static constexpr std::string_view name = "Flags";
  static constexpr auto members =
      std::make_tuple(field::defaulted("on", &Flags::on), field::defaulted("n", &Flags::n),
                      field::defaulted("label", &Flags::label));
};

// Has one member for each kind of value the reader supports, and the nested records as optionals.
struct Sample {
  std::string id;
  std::string name;
  std::optional<std::string> note;
  std::uint32_t count = 0;
  std::vector<std::string> tags;
  std::optional<Pair> pair;
  std::optional<Flags> loose;
  // Takes any JSON value unchanged, null included.
  nlohmann::json extra;
  std::map<std::string, std::string> vars;
  std::int64_t at = 0;
  std::uint64_t size = 0;
  std::optional<DateTime> when;
};

// `id` is required, `note` is declared optional and `loose` lenient; the others fall back to their
// default when missing. A default covers absence alone: null is refused for `name` or `count`, but
// accepted for `pair` and `when`, whose type is itself optional. The twelve entries are the count
// quoted in length errors.
template <>
struct RecordSpec<Sample> {
  static constexpr std::string_view name = "Sample";
  static constexpr auto members =
      std::make_tuple(field::required("id", &Sample::id), field::defaulted("name", &Sample::name),
                      field::optional("note", &Sample::note), field::defaulted("count", &Sample::count),
                      field::defaulted("tags", &Sample::tags), field::defaulted("pair", &Sample::pair),
                      field::lenient("loose", &Sample::loose), field::defaulted("extra", &Sample::extra),
                      field::defaulted("vars", &Sample::vars), field::defaulted("at", &Sample::at),
                      field::defaulted("size", &Sample::size), field::defaulted("when", &Sample::when));
};

namespace {

using nlohmann::json;

// Reads directly from the text, so errors end with the line and column where reading stopped.
std::string text_error(std::string_view text) {
  auto r = read_record_text<Sample>(text);
  return r ? "ok" : r.error().text();
}

// Parses first and then reads the value, so record errors carry no position. The "bad fixture"
// prefix marks texts that already failed to parse and never reached the record reader.
std::string value_error(std::string_view text) {
  auto v = parse_json(text);
  if (!v) return "bad fixture: " + v.error().text();
  auto r = read_record<Sample>(*v);
  return r ? "ok" : r.error().text();
}

struct Case {
  std::string text;
  std::string from_text;   // the error of a text read ("ok" when it reads)
  std::string from_value;  // the error of a read from the parsed value
};

// Each text is read both ways with its own expected result. A repeated `id` is an error from text,
// but reads from a parsed value, where an object holds each key once. Surplus array elements are
// "trailing characters" in text and a length error in a value.
TEST(JsonRead, RecordRulesFromTextAndValue) {
  // Columns count from 1, and a type error points at the last byte of the bad value: the 5 in
  // {"id":5} is column 7. Unknown keys are ignored and names are case-sensitive, so "Id" does not
  // supply `id`. 4294967296 is one more than u32 can hold, and 1.0 is refused for an integer
  // although it is whole. The array ["a",""] fails because `note` must have its position filled,
  // even if with null; everything after it may be left off.
  const std::vector<Case> cases = {
      {R"({"id":"a"})", "ok", "ok"},
      {R"({"id":"a","zzz":{"deep":[1,{"x":null}]},"Id":3})", "ok", "ok"},
      {"{}", "missing field `id` at line 1 column 2", "missing field `id`"},
      {R"({"Id":"a"})", "missing field `id` at line 1 column 10", "missing field `id`"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14", "ok"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7",
       "invalid type: integer `5`, expected a string"},
      {R"({"id":"a","name":null})", "invalid type: null, expected a string at line 1 column 21",
       "invalid type: null, expected a string"},
      {R"({"id":"a","note":null})", "ok", "ok"},
      {R"({"id":"a","count":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 28",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"a","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 20",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"a","count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 21",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"id":"a","count":"7"})", "invalid type: string \"7\", expected u32 at line 1 column 21",
       "invalid type: string \"7\", expected u32"},
      {R"({"id":"a","size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 19",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":"a","at":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 34",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":"a","at":-9223372036854775808})", "ok", "ok"},
      {R"({"id":"a","at":null})", "invalid type: null, expected i64 at line 1 column 19",
       "invalid type: null, expected i64"},
      {R"({"id":"a","tags":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 20",
       "invalid type: string \"x\", expected a sequence"},
      {R"({"id":"a","tags":["x",2]})", "invalid type: integer `2`, expected a string at line 1 column 23",
       "invalid type: integer `2`, expected a string"},
      {R"({"id":"a","vars":null})", "invalid type: null, expected a map at line 1 column 21",
       "invalid type: null, expected a map"},
      {R"({"id":"a","vars":{"k":3}})", "invalid type: integer `3`, expected a string at line 1 column 23",
       "invalid type: integer `3`, expected a string"},
      {R"({"id":"a","vars":{"k":"1","k":"2"}})", "ok", "ok"},
      {R"({"id":"a","pair":{"code":"c"}})", "missing field `message` at line 1 column 29",
       "missing field `message`"},
      {R"({"id":"a","pair":["c"]})",
       "invalid length 1, expected struct Pair with 2 elements at line 1 column 22",
       "invalid length 1, expected struct Pair with 2 elements"},
      {R"({"id":"a","pair":["c","m","x"]})", "trailing characters at line 1 column 27",
       "invalid length 3, expected fewer elements in array"},
      {R"({"id":"a","pair":["c","m",]})", "trailing comma at line 1 column 27",
       "bad fixture: trailing comma at line 1 column 27"},
      {R"({"id":"a","pair":5})", "invalid type: integer `5`, expected struct Pair at line 1 column 18",
       "invalid type: integer `5`, expected struct Pair"},
      {R"({"id":"a","pair":null})", "ok", "ok"},
      {R"({"id":"a","when":1700000000000})",
       "invalid type: integer `1700000000000`, expected an RFC 3339 formatted date and time string at line 1 "
       "column 30",
       "invalid type: integer `1700000000000`, expected an RFC 3339 formatted date and time string"},
      {R"({"id":"a","when":"2024-03-01"})", "premature end of input at line 1 column 29",
       "premature end of input"},
      // Lenient members never fail the record, but malformed JSON does.
      {R"({"id":"a","loose":"text"})", "ok", "ok"},
      {R"({"id":"a","loose":{"n":-4}})", "ok", "ok"},
      {R"({"id":"a","loose":{"n":})", "expected value at line 1 column 24",
       "bad fixture: expected value at line 1 column 24"},
      // Array form: elements by position, defaulted members may be left off.
      {R"(["a",""])", "invalid length 2, expected struct Sample with 12 elements at line 1 column 8",
       "invalid length 2, expected struct Sample with 12 elements"},
      {R"(["a","",null])", "ok", "ok"},
      {R"(["a","",null,1,[],null,null,null,{},0,0,null,9])", "trailing characters at line 1 column 46",
       "invalid length 13, expected fewer elements in array"},
      {"[]", "invalid length 0, expected struct Sample with 12 elements at line 1 column 2",
       "invalid length 0, expected struct Sample with 12 elements"},
      {"\"id\"", "invalid type: string \"id\", expected struct Sample at line 1 column 4",
       "invalid type: string \"id\", expected struct Sample"},
      {"null", "invalid type: null, expected struct Sample at line 1 column 4",
       "invalid type: null, expected struct Sample"},
      {R"({"id":"a"} {})", "trailing characters at line 1 column 12",
       "bad fixture: trailing characters at line 1 column 12"},
      {"\n {\"id\":\n 7}", "invalid type: integer `7`, expected a string at line 3 column 2",
       "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_error(c.text), c.from_text);
    EXPECT_EQ(value_error(c.text), c.from_value);
  }
}

// Reads one text that fills all members, using the largest u32 and u64 values to catch a detour
// through a narrower or floating type.
TEST(JsonRead, ReadsEveryMemberKind) {
  const char* text = R"({"id":"i\u00e9\n","name":"n","note":"o","count":4294967295,"tags":["a","b"],
    "pair":["c","m"],"loose":[true,3],"extra":{"b":[1,-2,2.5]},"vars":{"z":"1","a":"2","z":"3"},
    "at":-5,"size":18446744073709551615,"when":"2024-03-01T10:00:00+02:00"})";
  // Runs the same expectations for both ways of reading; the trace tells which one failed.
  for (bool via_value : {false, true}) {
    SCOPED_TRACE(via_value);
    auto r = via_value ? read_record<Sample>(*parse_json(text)) : read_record_text<Sample>(text);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->id, "i\xC3\xA9\n");
    EXPECT_EQ(r->note, "o");
    EXPECT_EQ(r->count, 4294967295u);
    EXPECT_EQ(r->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r->pair, (Pair{"c", "m"}));
    // Read from [true,3]: the third position is left off, so label stays unset.
    EXPECT_EQ(r->loose, (Flags{true, 3, std::nullopt}));
    EXPECT_EQ(r->extra, json::parse(R"({"b":[1,-2,2.5]})"));
    // A whole number without a sign is stored as unsigned, as the library's own parser does.
    EXPECT_TRUE(r->extra["b"][0].is_number_unsigned());
    EXPECT_TRUE(r->extra["b"][1].is_number_integer());
    // The key "z" occurs twice in the text and the last value wins; in a map member this is no
    // error, unlike a repeated record member.
    EXPECT_EQ(r->vars, (std::map<std::string, std::string>{{"a", "2"}, {"z", "3"}}));
    EXPECT_EQ(r->at, -5);
    EXPECT_EQ(r->size, UINT64_MAX);
    ASSERT_TRUE(r->when);
    // 10:00 at +02:00 is stored as the instant 08:00 UTC; the offset is not kept.
    EXPECT_EQ(format_rfc3339(*r->when), "2024-03-01T08:00:00Z");
  }
}

// With nothing required, {} and [] are complete records, and [true] fills the first position and
// leaves the rest at their defaults.
TEST(JsonRead, AllDefaultedRecordReadsEmptyForms) {
  for (const char* text : {"{}", "[]", "[true]"}) {
    auto r = read_record_text<Flags>(text);
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(r->n, 0u);
    EXPECT_FALSE(r->label);
  }
  EXPECT_TRUE(read_record<Flags>(json::array()));
}

TEST(JsonRead, SyntaxErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[}", "expected value at line 1 column 2"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"1x", "trailing characters at line 1 column 2"},
  };
  for (const auto& [text, error] : cases) {
    auto r = parse_json(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().text(), error) << text;
  }
}

// Whole numbers are unsigned, or signed when negative, as long as they fit 64 bits; one step
// beyond either end they become floating point. "-0" is floating point too, because an integer
// would lose the sign. A value too small for a double reads as 0.0, whereas the too large 1e400 is
// an error in the test above.
TEST(JsonRead, NumberForms) {
  // The type is checked along with the printed form, since the print alone would not tell a signed
  // from an unsigned number.
  struct NumberCase {
    const char* text;
    json::value_t type;
    std::string dumped;
  };
  const NumberCase cases[] = {
      {"0", json::value_t::number_unsigned, "0"},
      {"18446744073709551615", json::value_t::number_unsigned, "18446744073709551615"},
      {"18446744073709551616", json::value_t::number_float, "1.8446744073709552e+19"},
      {"-1", json::value_t::number_integer, "-1"},
      {"-9223372036854775808", json::value_t::number_integer, "-9223372036854775808"},
      {"-9223372036854775809", json::value_t::number_float, "-9.223372036854776e+18"},
      {"-0", json::value_t::number_float, "-0.0"},
      {"3.0", json::value_t::number_float, "3.0"},
      {"1E2", json::value_t::number_float, "100.0"},
      {"1e-400", json::value_t::number_float, "0.0"},
      {"0e99999999999", json::value_t::number_float, "0.0"},
  };
  for (const auto& c : cases) {
    auto r = parse_json(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->type(), c.type) << c.text;
    EXPECT_EQ(r->dump(), c.dumped) << c.text;
  }
}

// These descriptions end up in "invalid type" errors. Floating values keep a visible ".0" or
// exponent, so 1.0 is not mistaken for the integer 1; strings are quoted and escaped; arrays and
// objects are named by kind without their contents.
TEST(JsonRead, DescribesValues) {
  const std::pair<json, std::string> cases[] = {
      {json(nullptr), "null"},
      {json(true), "boolean `true`"},
      {json(5u), "integer `5`"},
      {json(-5), "integer `-5`"},
      {json(1.0), "floating point `1.0`"},
      {json(0.5), "floating point `0.5`"},
      {json(1e20), "floating point `1e20`"},
      {json(1.5e-7), "floating point `1.5e-7`"},
      {json(123456.75), "floating point `123456.75`"},
      {json("a\"b\n\x01"), "string \"a\\\"b\\n\\u{1}\""},
      {json::array(), "sequence"},
      {json::object(), "map"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(describe_value(value), text);
}

// The limit is 128 open arrays or objects. It bounds the depth of recursion, so hostile or damaged
// input is answered with an error.
TEST(JsonRead, NestingLimit) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json(nested(128)));
  auto deep = parse_json(nested(129));
  ASSERT_FALSE(deep);
  // The column is that of the 129th opening bracket, the first one over the limit.
  EXPECT_EQ(deep.error().text(), "recursion limit exceeded at line 1 column 129");

  // An undeclared member may nest up to the limit, counting the record's own
  // object, but no further.
  auto wrapped = [&](int depth) { return R"({"id":"a","zzz":)" + nested(depth) + "}"; };
  // 127 arrays plus the record's own object make exactly 128 levels.
  EXPECT_EQ(text_error(wrapped(127)), "ok");
  // The text before the brackets is 16 bytes long, so the 128th bracket stands at column 16 + 128
  // = 144.
  EXPECT_EQ(text_error(wrapped(128)), "recursion limit exceeded at line 1 column 144");
  // The same limit holds for a declared member. Only the first 24 characters are compared, which
  // is the message without its position.
  EXPECT_EQ(text_error(R"({"id":"a","extra":)" + nested(128) + "}").substr(0, 24),
            "recursion limit exceeded");
}

// The value of an undeclared member is passed over without being decoded, so a lone surrogate or a
// number beyond double range does no harm there, though parse_json refuses both.
TEST(JsonRead, SkippedValuesAreCheckedForSyntaxOnly) {
  EXPECT_EQ(text_error(R"({"id":"a","zzz":"\ud800","yyy":1e999})"), "ok");
  // The skipping path words this differently from parse_json, which calls the same mistake a
  // trailing comma.
  EXPECT_EQ(text_error(R"({"id":"a","zzz":[1,]})"), "expected value at line 1 column 20");
  EXPECT_EQ(text_error(R"({"id":"a","zzz":{"k":1,}})"), "key must be a string at line 1 column 24");
  EXPECT_EQ(text_error(R"({"id":"a","zzz":[1 2]})"), "expected `,` or `]` at line 1 column 20");
  EXPECT_EQ(text_error(R"({"id":"a","zzz":-})"), "invalid number at line 1 column 18");
}

// Members collected from an object can come in any order and may include names the record does not
// know; both are accepted here.
TEST(JsonRead, FlattenedMembers) {
  SetAsideMembers members = {{"message", json("m")}, {"other", json(1)}, {"code", json("c")}};
  auto r = read_flattened<Pair>(members);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Pair{"c", "m"}));
  // The set-aside members form a list, not a map, so a repeated name is still visible and can be
  // refused.
  members.emplace_back("code", json("again"));
  EXPECT_EQ(read_flattened<Pair>(members).error().text(), "duplicate field `code`");
  EXPECT_EQ(read_flattened<Pair>({{"code", json("c")}}).error().text(), "missing field `message`");
}

// dump_json writes texts itself; the bytes are the library's compact dump.
TEST(JsonWrite, DumpIsTheLibrarysCompactForm) {
  // Holds all 32 control characters, built byte by byte because the first is NUL and would end a
  // plain string literal.
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  // Mixes short and long runs around escaped characters, valid multi-byte text and broken UTF-8 in
  // both values and keys. ordered_json keeps insertion order, so "z\tkey" has to come out ahead of
  // "a".
  const std::vector<nlohmann::ordered_json> values = {
      nullptr,
      true,
      -12,
      18446744073709551615u,
      1.5,
      -0.0,
      1e300,
      "plain",
      controls + "\"\\/\x7F caf\xC3\xA9 \xF0\x9F\x98\x80",
      std::string(300, 'x') + "\"" + std::string(13, 'y') + "\n",
      "broken \xC3( \xFF tail",
      nlohmann::ordered_json::array(),
      nlohmann::ordered_json::object(),
      {{"z\tkey", 1}, {"a", {1, "two", nullptr, {{"k\xFF", false}}}}, {"m", nlohmann::ordered_json::array()}},
  };
  for (const auto& v : values) {
    // In the library call, -1 asks for compact output, false leaves non-ASCII text unescaped, and
    // the replace handler turns broken UTF-8 into U+FFFD where the default would throw.
    EXPECT_EQ(dump_json(v), v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
        << v.dump();
    // Parsing the text again gives the plain json type with sorted keys, so dump_json is checked
    // for both types.
    const json plain = json::parse(v.dump(-1, ' ', false, json::error_handler_t::replace));
    EXPECT_EQ(dump_json(plain), plain.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

// Also checks that broken UTF-8 is replaced on writing, and that a written record can be read
// back.
TEST(JsonWrite, KeysSortedAbsentOptionalsNull) {
  Sample s;
  s.id = "x";
  s.tags = {"t"};
  json j = write_record(s);
  EXPECT_TRUE(j["note"].is_null());
  EXPECT_TRUE(j["when"].is_null());
  // An empty map is written as {}, not null; the reader refuses null for this member, so null
  // would break the round trip.
  EXPECT_EQ(j["vars"], json::object());
  // The keys are added out of order on purpose, to show that the output sorts them.
  json built = json::object();
  built["size"] = 1;
  built["notes"] = 2;
  built["build"] = 3;
  EXPECT_EQ(dump_json(built), R"({"build":3,"notes":2,"size":1})");
  EXPECT_EQ(dump_json(json(std::string("bad\xFF"))), "\"bad\xEF\xBF\xBD\"");

  // What write_record writes reads back as the same record.
  s.when = DateTime{1709287200, 5};
  s.loose = Flags{true, 2, "l"};
  // The members still unset, such as `note` and `pair`, go out as null, so this also proves that
  // the reader accepts the nulls the writer produces.
  auto back = read_record_text<Sample>(dump_json(write_record(s)));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->when, s.when);
  EXPECT_EQ(back->loose, s.loose);
  EXPECT_EQ(json_as_owned_string(json("t")), "t");
  // A value that is not a string gives nullopt and is not turned into its digits.
  EXPECT_EQ(json_as_owned_string(json(1)), std::nullopt);
}

}  // namespace
}  // namespace mail_records

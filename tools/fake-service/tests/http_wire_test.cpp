/*
 * Exercises the HTTP parsing and formatting helpers on plain strings, without a socket. The head
 * and chunk parsers report a status and, when complete, how many bytes they consumed, so whatever
 * follows a message can be kept for the next one.
 */
#include "http_wire.hpp"

#include <gtest/gtest.h>

namespace fake_service::wire {
namespace {

TEST(HttpWire, ParsesRequestHeadAndSplitsTarget) {
  RecordedRequest r;
  std::string text =
      "\r\nPURGE /v1/mailbox/messages/a%2Fb?page=2&q=a+b HTTP/1.1\r\nHost: x\r\nX-Two:  spaced value "
      "\r\n\r\nrest";
  auto res = parse_head(text, r);
  ASSERT_EQ(res.status, ParseStatus::complete);
  // The count takes in the blank line before the request as well as the head.
  EXPECT_EQ(text.substr(res.consumed), "rest");
  EXPECT_EQ(r.method, "PURGE");
  EXPECT_EQ(r.path, "/v1/mailbox/messages/a%2Fb");
  EXPECT_TRUE(r.has_query);
  EXPECT_EQ(r.query, "page=2&q=a+b");
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"X-Two", "spaced value"}));
  auto pairs = r.query_pairs();
  ASSERT_EQ(pairs.size(), 2u);
  // Only query_pairs() decodes; query itself keeps the plus sign.
  EXPECT_EQ(pairs[1].second, "a b");
}

TEST(HttpWire, HeadParsingOutcomes) {
  struct Case {
    std::string text;
    ParseStatus want;
  };
  // Incomplete means that more bytes could still finish the head. The last row has no line end
  // either, but is bad because it has outgrown max_head_bytes.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n", ParseStatus::incomplete},
      {"GET / HTTP/1.1\r\n\r\n", ParseStatus::complete},
      {"GET / HTTP/1.1\n\n", ParseStatus::complete},
      {"GET /?x HTTP/1.0\r\n\r\n", ParseStatus::complete},
      {"GET /\r\n\r\n", ParseStatus::bad},
      {"GET / HTTP/2\r\n\r\n", ParseStatus::bad},
      {"G(T / HTTP/1.1\r\n\r\n", ParseStatus::bad},
      {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", ParseStatus::bad},
      {"GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", ParseStatus::bad},
      {"GET / HTTP/1.1\r\nBad Name: b\r\n\r\n", ParseStatus::bad},
      {"GET / HTTP/1.1\r\nX: " + std::string(max_head_bytes, 'a'), ParseStatus::bad},
  };
  for (const auto& c : cases) {
    RecordedRequest r;
    EXPECT_EQ(parse_head(c.text, r).status, c.want) << c.text.substr(0, 60);
  }
}

TEST(HttpWire, BodyFraming) {
  EXPECT_EQ(body_framing({{"content-length", "12"}})->length, 12u);
  EXPECT_TRUE(body_framing({{"Transfer-Encoding", "chunked"}})->chunked);
  EXPECT_EQ(body_framing({})->length, 0u);
  EXPECT_FALSE(body_framing({{"Content-Length", "1x"}}));
  // Two different lengths, or a length beside chunked, leave the end of the body in doubt, so no
  // framing is given.
  EXPECT_FALSE(body_framing({{"Content-Length", "1"}, {"Content-Length", "2"}}));
  EXPECT_FALSE(body_framing({{"Content-Length", "1"}, {"Transfer-Encoding", "chunked"}}));
  EXPECT_FALSE(body_framing({{"Transfer-Encoding", "gzip"}}));
}

TEST(HttpWire, ChunkedBodyAtEverySplit) {
  // Sizes are hexadecimal: E is 14 bytes, line breaks included. The extension and the trailer stay
  // out of the body.
  const std::string full =
      "4;ext=1\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nTrailer: t\r\n\r\nNEXT";
  // NEXT is four bytes long, so the longest prefix tried stops one byte short of the end of the
  // chunked body.
  for (std::size_t cut = 0; cut < full.size() - 4; ++cut) {
    std::string body;
    auto partial = parse_chunked(std::string_view(full).substr(0, cut), body);
    EXPECT_EQ(partial.status, ParseStatus::incomplete) << cut;
  }
  std::string body;
  auto res = parse_chunked(full, body);
  ASSERT_EQ(res.status, ParseStatus::complete);
  EXPECT_EQ(body, "Wikipedia in\r\n\r\nchunks.");
  EXPECT_EQ(full.substr(res.consumed), "NEXT");
  EXPECT_EQ(parse_chunked("zz\r\n", body).status, ParseStatus::bad);
  // Two bytes are taken as "ab", and X stands where the line end must be.
  EXPECT_EQ(parse_chunked("2\r\nabXY", body).status, ParseStatus::bad);
}

TEST(HttpWire, ResponseHeadAddsLengthOnlyWhereABodyMayBe) {
  EXPECT_EQ(response_head(200, {{"A", "b"}}, 3, true, false),
            "HTTP/1.1 200 OK\r\nA: b\r\nContent-Length: 3\r\n\r\n");
  EXPECT_EQ(response_head(204, {}, 3, true, false), "HTTP/1.1 204 No Content\r\n\r\n");
  // A length given by the caller is kept, whatever its case, and no second one is added.
  EXPECT_EQ(response_head(200, {{"content-length", "9"}}, 3, true, true),
            "HTTP/1.1 200 OK\r\ncontent-length: 9\r\nConnection: close\r\n\r\n");
}

// "%zz" is not hexadecimal and "%4" is cut short, so both stay as written.
TEST(HttpWire, FormDecodeKeepsBadEscapes) { EXPECT_EQ(form_decode("a+b%26c%zz%4"), "a b&c%zz%4"); }

}  // namespace
}  // namespace fake_service::wire

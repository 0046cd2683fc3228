/*
 * Tests the engine probe against FakeEngine from the shared test support, which is given answers
 * per path and records the requests it receives. A parameterised table drives parse_probe_answer
 * through accepted and refused answers. Other tests check the exact bytes of a GET, refused
 * connections, read time-outs, a host name that is not an address, a fixed HMAC value, and
 * programs that answer the handshake without holding the secret.
 */
#include "main/engine_probe.h"

#include "main/command_outcome.h"
#include "main/companion_test_support.h"

#include <gtest/gtest.h>

namespace qel::host {
namespace {

using testing::FakeEngine;
using testing::http_answer;

// One row of the table: a test name, the raw answer, and the expected result under the default
// "200" status.
struct AnswerCase {
    const char* name;
    std::string answer;
    std::optional<Json> expected;
};

class ParseProbeAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ParseProbeAnswer, YieldsTheBodyOfAnOkAnswerOnly) {
    EXPECT_EQ(parse_probe_answer(GetParam().answer), GetParam().expected);
}

// "http_2" fails the version prefix and "no_separator" lacks the blank line. "empty_body",
// "invalid_json" and "chunked_body" fail the JSON parse, the last because the chunk size line
// precedes the JSON. UTF-8 is checked over the whole answer, head included.
INSTANTIATE_TEST_SUITE_P(
    Answers, ParseProbeAnswer,
    ::testing::Values(
        AnswerCase{"json_200", http_answer("200 OK", R"({"ok":true})"), Json{{"ok", true}}},
        AnswerCase{"http_1_0", "HTTP/1.0 200 OK\r\n\r\n[1,2]", Json::parse("[1,2]")},
        AnswerCase{"body_trimmed", "HTTP/1.1 200 OK\r\n\r\n \r\n {\"a\":1} \n\n", Json{{"a", 1}}},
        AnswerCase{"scalar_body", "HTTP/1.1 200 OK\r\n\r\n42", Json(42)},
        AnswerCase{"status_503", http_answer("503 Service Unavailable", R"({"ok":true})"), std::nullopt},
        AnswerCase{"status_204", "HTTP/1.1 204 No Content\r\n\r\n", std::nullopt},
        AnswerCase{"http_2", "HTTP/2 200\r\n\r\n{}", std::nullopt},
        AnswerCase{"no_separator", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n{}", std::nullopt},
        AnswerCase{"empty_body", "HTTP/1.1 200 OK\r\n\r\n", std::nullopt},
        AnswerCase{"invalid_json", "HTTP/1.1 200 OK\r\n\r\n{\"a\":", std::nullopt},
        AnswerCase{"chunked_body",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nb\r\n{\"ok\":true}\r\n0\r\n\r\n",
                   std::nullopt},
        AnswerCase{"invalid_utf8_in_body", "HTTP/1.1 200 OK\r\n\r\n\"\xff\"", std::nullopt},
        AnswerCase{"invalid_utf8_in_head", "HTTP/1.1 200 OK\r\nX: \xc3\r\n\r\n{}", std::nullopt},
        AnswerCase{"utf8_text", "HTTP/1.1 200 OK\r\n\r\n\"gr\xc3\xbc\xc3\x9f\x65\"", Json("grüße")},
        AnswerCase{"nothing", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A default address with only the port changed, so host and time-outs keep their defaults.
EngineAddress address_of(std::uint16_t port) {
    EngineAddress address;
    address.port = port;
    return address;
}

TEST(ProbeEngine, SendsTheFixedRequestLinesAndReadsUntilClose) {
    FakeEngine engine({{"/health", http_answer("200 OK", R"({"service":"engine"})")}});
    EXPECT_EQ(probe_engine(address_of(engine.port()), "/health"), Json({{"service", "engine"}}));
    ASSERT_EQ(engine.requests().size(), 1u);
    // The request is request_head's lines followed by the single "\r\n" that probe_engine appends,
    // with no body.
    EXPECT_EQ(engine.requests()[0],
              "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(engine.port()) +
                  "\r\nOrigin: http://localhost:5173\r\nConnection: close\r\n\r\n");
}

TEST(ProbeEngine, AnswersThatAreNotAJsonOkYieldNothing) {
    FakeEngine engine({
        {"/unavailable", http_answer("503 Service Unavailable", "{}")},
        {"/chunked", std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                                 "2\r\n{}\r\n0\r\n\r\n")},
        {"/text", http_answer("200 OK", "hello")},
    });
    // "/missing" was not given to the fake, so whatever it sends for that path must not parse as a
    // JSON 200.
    for (const char* path : {"/unavailable", "/chunked", "/text", "/missing"})
        EXPECT_EQ(probe_engine(address_of(engine.port()), path), std::nullopt) << path;
}

TEST(ProbeEngine, RefusedConnectionYieldsNothing) {
    EXPECT_EQ(probe_engine(address_of(testing::unused_loopback_port()), "/health"), std::nullopt);
}

TEST(ProbeEngine, AnEngineThatNeverAnswersYieldsNothingAfterTheReadTimeout) {
    FakeEngine engine({{"/health", std::nullopt}});
    EngineAddress address = address_of(engine.port());
    // Shortened so the test waits about 100 ms for recv to time out, instead of the default 1500
    // ms.
    address.read_timeout = std::chrono::milliseconds(100);
    EXPECT_EQ(probe_engine(address, "/health"), std::nullopt);
}

TEST(ProbeEngine, AHostThatIsNotAnAddressYieldsNothing) {
    EngineAddress address;
    // inet_pton takes only numeric addresses, so this fails before any socket is opened.
    address.host = "localhost";
    EXPECT_EQ(probe_engine(address, "/health"), std::nullopt);
}

TEST(ParseProbeAnswer, YieldsTheBodyOfTheStatusAskedFor) {
    const std::string refused = http_answer("401 Unauthorized", R"({"challenge":"c"})");
    EXPECT_EQ(parse_probe_answer(refused, "401"), Json({{"challenge", "c"}}));
    EXPECT_EQ(parse_probe_answer(refused), std::nullopt);
    EXPECT_EQ(parse_probe_answer(http_answer("200 OK", "{}"), "401"), std::nullopt);
    // A four-digit code must not match "200". A status line with no reason phrase passes, because
    // a CR follows the code.
    EXPECT_EQ(parse_probe_answer("HTTP/1.1 2000 OK\r\n\r\n{}"), std::nullopt);
    EXPECT_EQ(parse_probe_answer("HTTP/1.1 200\r\n\r\n{}"), Json::object());
}

TEST(EngineServiceProof, IsTheEnginesHmacUnderItsOwnLabel) {
    // The same value as the engine's serviceProofFor(secret, "qel-local-engine", "abc123").
    EXPECT_EQ(engine_service_proof("00112233445566778899aabbccddeeff", "abc123"),
              "1790b87a4ea636d3c46550ccf83ee9153d7cf92597b42645cf73daef617ed432");
}

const std::string kSecret = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// A program on the engine's port and its raw answer to the handshake, or nullopt when it has none.
struct SquatterCase {
    const char* name;
    std::optional<std::string> handshake_answer;
};

class EngineProvesSecret : public ::testing::TestWithParam<SquatterCase> {};

// Programs on the engine's port that answer but do not hold the secret.
TEST_P(EngineProvesSecret, AProgramWithoutTheSecretCannot) {
    // The health answer imitates the engine's, so only the handshake can tell the squatter apart.
    std::map<std::string, std::optional<std::string>> answers{
        {"/health", http_answer("200 OK", R"({"ok":true,"service":"qel-local-engine"})")}};
    if (GetParam().handshake_answer)
        answers["/auth/handshake"] = *GetParam().handshake_answer;
    FakeEngine squatter(answers);
    EXPECT_FALSE(engine_proves_secret(address_of(squatter.port()), kSecret));
    const auto requests = squatter.requests();
    // Exactly one request is expected: the check goes straight to the handshake and never asks
    // /health.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("POST /auth/handshake HTTP/1.1\r\n")) << requests[0];
}

// Each row fails a different check: no handshake path, a 200 with no proof, a proof not derived
// from the secret, a real proof for "abc123" rather than the host's fresh challenge, a proof under
// the wrong status, and a proof that is a number.
INSTANTIATE_TEST_SUITE_P(
    Squatters, EngineProvesSecret,
    ::testing::Values(
        SquatterCase{"no_handshake", std::nullopt},
        SquatterCase{"a_token_without_proof", http_answer("200 OK", R"({"ok":true,"token":"t"})")},
        SquatterCase{"a_made_up_proof",
                     http_answer("401 Unauthorized",
                                 R"({"challenge":"00","serviceProof":")" + std::string(64, 'a') + R"("})")},
        SquatterCase{"a_proof_for_another_challenge",
                     http_answer("401 Unauthorized", R"({"challenge":"00","serviceProof":")" +
                                                         engine_service_proof(kSecret, "abc123") + R"("})")},
        SquatterCase{"the_proof_in_a_200",
                     http_answer("200 OK",
                                 R"({"serviceProof":")" + engine_service_proof(kSecret, "abc123") + R"("})")},
        SquatterCase{"a_proof_that_is_not_text", http_answer("401 Unauthorized", R"({"serviceProof":42})")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineProvesSecret, NothingIsProvedWithoutASecretOrAnEngine) {
    FakeEngine squatter({});
    EXPECT_FALSE(engine_proves_secret(address_of(squatter.port()), ""));
    // The empty secret returns before connecting, so the fake records nothing.
    EXPECT_TRUE(squatter.requests().empty());
    EXPECT_FALSE(engine_proves_secret(address_of(testing::unused_loopback_port()), kSecret));
}

TEST(EngineAddress, EndpointIsHttpOnTheLoopbackPort) {
    // Shows that the default port is 1234 and the default host is 127.0.0.1.
    EXPECT_EQ(EngineAddress{}.endpoint(), "http://127.0.0.1:1234");
    EXPECT_EQ(address_of(4321).endpoint(), "http://127.0.0.1:4321");
}

} // namespace
} // namespace qel::host

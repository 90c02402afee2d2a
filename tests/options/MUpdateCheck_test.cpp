/*
 * Feeds JSON texts to ParseUpdateReply and checks the filled TUpdateReply, then the address that
 * the check is sent to. Most keys are lenient: a value of the wrong type is skipped and the field
 * keeps its default. The url and the build code are strict, and a bad value there refuses the
 * whole reply.
 */
#include <gtest/gtest.h>

#include <string>

#include "options/MUpdateCheck.h"

namespace zelk {

TEST(UpdateReply, KeysOfAnotherTypeAreSkipped) {
    TUpdateReply reply;
    ASSERT_TRUE(ParseUpdateReply(R"({"current_major":"8","current_minor":1,"has_update":1,)"
                                 R"("message":"m","release_type":5,"version_id":12})",
                                 reply));
    EXPECT_EQ(reply.CurrentMajor, -1);
    EXPECT_EQ(reply.CurrentMinor, 1);
    EXPECT_FALSE(reply.HasUpdate);
    EXPECT_EQ(reply.UpdateMessage, "m");
    EXPECT_EQ(reply.ReleaseType, "");
    EXPECT_EQ(reply.VersionId, 12);
    // Major was skipped as a string and the third part was not sent, so both show their default of
    // -1.
    EXPECT_EQ(reply.VersionString(), "-1.1.-1");
}

// A url needs https in either letter case, a host, and no blanks. A build code must be a whole
// number that is not negative and fits its range; 7170500.0 counts as whole.
TEST(UpdateReply, UntrustedFieldsAreRefused) {
    const struct {
        const char* Reply;
        bool Accepted;
    } cases[] = {
        {R"({"url":"https://example.org/x"})", true},
        {R"({"url":"HTTPS://example.org/x"})", true},
        {R"({"url":"http://example.org/x"})", false},
        {R"({"url":"file:///etc/passwd"})", false},
        {R"x({"url":"javascript:alert(1)"})x", false},
        {R"({"url":"https:///etc"})", false},
        {R"({"url":"https://a b"})", false},
        {R"({"current_build_code":7170500})", true},
        {R"({"current_build_code":7170500.0})", true},
        {R"({"current_build_code":-1})", false},
        {R"({"current_build_code":"7170500"})", false},
        {R"({"current_build_code":99999999999})", false},
        {R"({"current_major":99999999999})", true}, // out of range: skipped
        {"", false},
        {"null", false},
        {"{", false},
    };
    for (const auto& c : cases) {
        TUpdateReply reply;
        EXPECT_EQ(ParseUpdateReply(c.Reply, reply), c.Accepted) << c.Reply;
    }
    // The JSON is well formed, and the 14 bytes around the message push it over the bound, so size
    // alone refuses it.
    std::string large = R"({"message":")" + std::string(MaxUpdateReplyBytes, 'x') + "\"}";
    TUpdateReply reply;
    EXPECT_FALSE(ParseUpdateReply(large, reply));
}

TEST(UpdateReply, TheCheckAddressEncodesTheQuery) {
    EXPECT_EQ(GuidWithoutBraces("{AB-CD}"), "AB-CD");
    EXPECT_EQ(GuidWithoutBraces(""), "");
    // Braces, quotes and commas are percent-encoded, while colons stay as they are.
    EXPECT_EQ(BuildCheckUrl("https://u.example", "G"),
              "https://u.example/index.php/check_update/"
              "%7B%22build%22:%227170412%22%2C%22name%22:%22zelk%22%2C%22os%22:%22linux%22%2C"
              "%22major%22:%227%22%2C%22minor%22:%220%22%2C%22release%22:%2225%22%2C"
              "%22interface%22:%22CommandLine%22%2C%22guid%22:%22G%22%7D");
}

} // namespace zelk

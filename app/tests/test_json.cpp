// The tools' one JSON writer: UTF-8 passes as it is, every other byte
// travels so that it comes back exactly, and the text written is valid
// UTF-8 whatever the bytes were.
#include <gtest/gtest.h>

#include <string>

#include "json_bytes.h"

namespace
{

bool valid_utf8(const std::string &text)
{
    uint32_t cp;
    for (size_t i = 0, n; i < text.size(); i += n)
        if ((n = app::utf8_char_at(text, i, &cp)) == 0)
            return false;
    return true;
}

struct Case {
    const char *what;
    std::string bytes, json;
};

const Case kCases[] = {
    {"UTF-8 passes as it is", "remark=M\xC3\xBCller", "\"remark=M\xC3\xBCller\""},
    {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    {"a Latin-1 byte", "M\xFCller", "\"M\\udcfcller\""},
    {"a NUL", std::string("a\0b", 3), "\"a\\u0000b\""},
    {"a lone CR and a CRLF", "a\rb\r\nc", "\"a\\u000db\\u000d\\u000ac\""},
    {"an overlong form", "\xC0\xAF", "\"\\udcc0\\udcaf\""},
    {"a three-byte overlong form", "\xE0\x80\xAF", "\"\\udce0\\udc80\\udcaf\""},
    {"an encoded surrogate", "\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},
    {"a character cut short at the end", "x\xE2\x80", "\"x\\udce2\\udc80\""},
    {"quotes and backslashes", "\"\\", "\"\\\"\\\\\""},
    {"a direction override", "\xE2\x80\xAE", "\"\\u202e\""},
};

TEST(Json, WritesEachKindOfByteAndReadsItBackExactly)
{
    for (const Case &c : kCases) {
        std::string json = app::json_string(c.bytes);
        EXPECT_EQ(json, c.json) << c.what;
        EXPECT_TRUE(valid_utf8(json)) << c.what;
        size_t at = 0;
        std::string back;
        ASSERT_TRUE(app::json_bytes(json, &at, &back)) << c.what;
        EXPECT_EQ(at, json.size()) << c.what;
        EXPECT_EQ(back, c.bytes) << c.what;
    }
}

// Every byte value in every position: the round trip holds for all of them.
TEST(Json, EveryByteComesBack)
{
    std::string all;
    for (int i = 0; i < 256; i++)
        all += char(i), all += "\xC3\xBC", all += char(255 - i);
    std::string json = app::json_string(all), back;
    size_t at = 0;
    EXPECT_TRUE(valid_utf8(json));
    ASSERT_TRUE(app::json_bytes(json, &at, &back));
    EXPECT_EQ(back, all);
}

TEST(Json, RefusesWhatIsNoString)
{
    for (const char *bad : {"abc", "\"open", "\"\\x41\"", "\"\\ud800\"", "\"\\u12\""}) {
        size_t at = 0;
        std::string back;
        EXPECT_FALSE(app::json_bytes(bad, &at, &back)) << bad;
    }
}

} // namespace

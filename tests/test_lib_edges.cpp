// Edges of the host utility functions that the module's own calls do not
// reach: paths it never passes, letters its keys do not hold, values cut at
// the number of characters that are checked.
#include <string.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "tapini.h"

namespace
{

using LibEdges = HostTest;

TEST_F(LibEdges, ChangeDirRefusesNoPathAndAnEmptyOne)
{
    ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
    const char *const paths[] = {nullptr, ""};
    for (const char *path : paths) {
        SCOPED_TRACE(path ? "empty" : "null");
        sim::calls_clear();
        EXPECT_EQ(HDD_ChangeDir(path), 0);
        EXPECT_EQ(sim::count("TAP_Hdd_ChangeDir"), 0u) << "the host is not asked";
        EXPECT_EQ(sim::cwd(), "/ProgramFiles");
    }
}

// The key search folds the case of ASCII letters and of nothing else: the
// characters next to the alphabet ('@' '[' against '`' '{') stay apart.
TEST_F(LibEdges, SearchIgnoresTheCaseOfEveryLetterAndNothingElse)
{
    struct {
        const char *text, *search;
        int at; // -1: not found
    } cases[] = {
        {"AZ=1\r\n", "az=", 0},     {"az=1\r\n", "AZ=", 0}, {"@[=1\r\n", "`{=", -1},
        {"ZONE=1\r\n", "zone=", 0}, {"\r\n", "a=", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.search);
        ASSERT_TRUE(sim::write_file("/ProgramFiles/kesmor.ini", c.text));
        ASSERT_EQ(INIOpenFile("kesmor.ini", nullptr), INILOCATION_AtCurrentDir);
        char *start = nullptr, *end = nullptr;
        INIFindStartEnd(c.search, &start, &end, BufferSize);
        EXPECT_EQ(start ? static_cast<int>(start - INIBuffer) : -1, c.at);
        INICloseFile();
    }
}

// A line appended in place ends the text with its own NUL: bytes past the
// old end that are not NUL (written there by someone else) stay out of it.
TEST_F(LibEdges, LineAppendedInPlaceEndsTheText)
{
    ASSERT_TRUE(sim::write_file("/ProgramFiles/kesmor.ini", "a=1\r\n"));
    ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
    ASSERT_EQ(INIOpenFile("kesmor.ini", nullptr), INILOCATION_AtCurrentDir);
    ASSERT_EQ(std::string(INIBuffer), "a=1\r\n");
    for (uint32_t i = 6; i < 40; i++)
        INIBuffer[i] = 'x';
    INISetString("b", "2");
    EXPECT_EQ(std::string(INIBuffer), "a=1\r\nb=2\r\n");
    INICloseFile();
}

// A text buffer without a NUL (damaged by someone else) is read to its
// end and not beyond: its length is the buffer's size.
TEST_F(LibEdges, TextWithoutANulEndsAtTheBuffer)
{
    ASSERT_TRUE(sim::write_file("/ProgramFiles/kesmor.ini", "a=1\r\n"));
    ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
    ASSERT_EQ(INIOpenFile("kesmor.ini", nullptr), INILOCATION_AtCurrentDir);
    EXPECT_EQ(INITextLength(), 5u);
    for (uint32_t i = 0; i < BufferSize; i++)
        INIBuffer[i] = 'x';
    EXPECT_EQ(INITextLength(), BufferSize);
    INICloseFile();
}

// A name as the host is given it fits the caller's buffer of INI_NAMELEN
// bytes with its NUL, or comes back empty: on its own, and after the
// store's place by paths.
TEST_F(LibEdges, NamesFitTheirBufferOrComeBackEmpty)
{
    for (bool by_paths : {false, true}) {
        sim::offer_added_ops(sim::offers_rename(), !by_paths);
        const std::string place = by_paths ? "/ProgramFiles" : "";
        memcpy(INIPlace, place.c_str(), place.size() + 1);
        // Room for the place, a "/" (counted also when there is no place)
        // and the name's NUL.
        const size_t longest = INI_NAMELEN - place.size() - 2;
        for (size_t length : {longest, longest + 1, size_t{INI_NAMELEN}}) {
            SCOPED_TRACE(std::to_string(length) + (by_paths ? " by paths" : ""));
            std::vector<char> buffer(INI_NAMELEN, 'x');
            const std::string name(length, 'n');
            const std::string expected =
                length > longest ? "" : (by_paths ? place + "/" : "") + name;
            EXPECT_EQ(std::string(ININame(buffer.data(), name.c_str())), expected);
        }
        INIPlace[0] = '\0';
    }
}

// The first eleven characters of a value are checked; a non-digit among
// them makes the value invalid, one after them does not.
TEST_F(LibEdges, GetIntChecksElevenCharactersOfTheValue)
{
    struct {
        const char *line;
        int32_t value;
    } cases[] = {
        {"timeout=1234567890x\r\n", 30},   // the eleventh is checked
        {"timeout=12345678901x\r\n", 600}, // the twelfth is not; clamped
        {"timeout=0000000004x\r\n", 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(sim::write_file("/ProgramFiles/kesmor.ini", c.line));
        ASSERT_EQ(INIOpenFile("kesmor.ini", nullptr), INILOCATION_AtCurrentDir);
        EXPECT_EQ(INIGetInt("timeout", 30, 1, 600), c.value);
        INICloseFile();
    }
}

TEST_F(LibEdges, OpenDropsATextLeftOpen)
{
    ASSERT_TRUE(sim::write_file("/ProgramFiles/kesmor.ini", "timeout=45\r\n"));
    ASSERT_EQ(INIOpenFile("kesmor.ini", nullptr), INILOCATION_AtCurrentDir);
    ASSERT_EQ(INIOpenFile("kesmor.ini", nullptr), INILOCATION_AtCurrentDir);
    EXPECT_EQ(sim::mem_stats().blocks, 1u) << "one text at a time";
    EXPECT_EQ(INIGetInt("timeout", 30, 1, 600), 45);
    INICloseFile();
}

} // namespace

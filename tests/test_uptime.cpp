// The receiver's uptime as read from the simulated "/proc/uptime".
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>

#include "fixture.h"
#include "tapini.h"

namespace
{

struct UptimeCase {
    const char *text;
    uint32_t hundredths;
};

std::ostream &operator<<(std::ostream &os, const UptimeCase &c)
{
    std::string text(c.text);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return os << "[" << text << "] -> " << c.hundredths;
}

class UptimeText : public HostTest, public ::testing::WithParamInterface<UptimeCase>
{
};

TEST_P(UptimeText, ReadsFirstNumberInHundredths)
{
    sim::set_uptime_text(GetParam().text);
    EXPECT_EQ(GetUptime(), GetParam().hundredths) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UptimeText,
    ::testing::Values(UptimeCase{"123.45 678.90\n", 12345}, UptimeCase{"60.00 1.00\n", 6000},
                      UptimeCase{"60.01 1.00\n", 6001},
                      UptimeCase{"7.5 3.2\n", 750},      // one fraction digit
                      UptimeCase{"12.349 0.00\n", 1234}, // beyond hundredths dropped
                      UptimeCase{"42\n", 4200},          // no fraction
                      UptimeCase{"3456789.12 1.0\n", 345678912}, UptimeCase{"", 0},
                      UptimeCase{"abc 1.00\n", 0}, UptimeCase{"-5.00 1.00\n", 0},
                      UptimeCase{".5 1.00\n", 50},         // no whole seconds
                      UptimeCase{"\t 12.00 1.00\n", 1200}, // tabs and blanks before it
                      UptimeCase{". 1.00\n", 0}));         // a point and no digit

TEST_F(HostTest, UptimeIsZeroWhenTheFileIsMissing)
{
    sim::set_uptime_missing();
    EXPECT_EQ(GetUptime(), 0u);
}

// Other code in the receiver's process depends on its numeric locale; the
// reading must leave it exactly as it was, also when the environment names
// another one.
TEST_F(HostTest, UptimeLeavesTheLocaleAlone)
{
    setenv("LC_ALL", "C", 1);
    if (!setlocale(LC_NUMERIC, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale on this system";
    sim::set_uptime_text("61.50 2.00\n");
    EXPECT_EQ(GetUptime(), 6150u);
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C.UTF-8");
}

} // namespace

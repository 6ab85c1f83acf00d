// Every text the module draws ends inside its field with the host's font:
// a label before the value of its row (with the 6-pixel gap the layout
// keeps), and every text at or before its right limit. Values are driven
// to their widest forms: every label of every enumeration, both ends and
// the widest minutes of every numeric range, disabled rows, and the jump
// window's widest values.
#include <algorithm>
#include <string>
#include <vector>

#include "config.h"
#include "display.h"
#include "fixture.h"

namespace
{

using TextFit = HostTest;

size_t drawn_so_far()
{
    std::vector<sim::Region> r = sim::regions();
    return r.empty() ? 0 : sim::texts(r[0].handle).size();
}

// The texts drawn into the one live region since it held from texts,
// checked for fit.
void expect_all_fit(size_t from, const std::string &what)
{
    ASSERT_EQ(sim::regions().size(), 1u) << what;
    std::vector<sim::Text> all = sim::texts(sim::regions()[0].handle);
    ASSERT_GT(all.size(), from) << what;
    all.erase(all.begin(), all.begin() + long(from));
    for (const sim::Text &t : all) {
        int width = sim::text_width(t.text);
        EXPECT_LE(t.x + width, t.right) << what << ": \"" << t.text << "\" past its limit";
        for (const sim::Text &next : all)
            if (next.y == t.y && next.x > t.x) {
                EXPECT_LE(t.x + width, next.x - 6)
                    << what << ": \"" << t.text << "\" runs into \"" << next.text << "\"";
            }
    }
}

std::vector<int32_t> widest_values(const CONFIG &c)
{
    if (c.enums >= 0) {
        std::vector<int32_t> all;
        for (int32_t v = c.min; v <= c.max; v++)
            all.push_back(v);
        return all;
    }
    std::vector<int32_t> v{c.min, c.max};
    for (int32_t s : {-5999, 5999, -60000, 59940})
        if (s >= c.min && s <= c.max)
            v.push_back(s);
    return v;
}

TEST_F(TextFit, EveryMenuRowFitsItsColumns)
{
    ASSERT_GT(sim::text_width("Close window at last secs <="), 0) << "the host has its font";
    const CONFIG saved[14] = {config[0],  config[1],  config[2],  config[3], config[4],
                              config[5],  config[6],  config[7],  config[8], config[9],
                              config[10], config[11], config[12], config[13]};
    for (int entry = 0; entry < config_num; entry++)
        for (int32_t v : widest_values(config[entry])) {
            config[entry].value = v;
            size_t from = drawn_so_far();
            display_config(entry);
            expect_all_fit(from, std::string(config[entry].text) + " = " + std::to_string(v));
        }
    std::fill(config_disabled, config_disabled + 14, true);
    size_t from = drawn_so_far();
    display_config(-1);
    expect_all_fit(from, "every row disabled");
    std::fill(config_disabled, config_disabled + 14, false);
    std::copy(saved, saved + 14, config);
    display_clear();
}

TEST_F(TextFit, JumpWindowFitsWithItsWidestValues)
{
    const int widest[] = {-5999, 5999, 59940, -59940, 0};
    for (int next : widest)
        for (int last : widest) {
            size_t from = drawn_so_far();
            display_set(next, last, -5999);
            expect_all_fit(from, "window " + std::to_string(next) + " " + std::to_string(last));
        }
    display_clear();
}

} // namespace

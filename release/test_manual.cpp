// The user guide's table of settings says what the settings table holds:
// each row's label, file key, values, step and default, for every entry.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config.h"

namespace
{

std::vector<std::string> cells(const std::string &row)
{
    std::vector<std::string> out;
    size_t at = 1;
    for (size_t bar; (bar = row.find(" |", at)) != std::string::npos; at = bar + 2) {
        std::string cell = row.substr(at, bar - at);
        out.push_back(cell.substr(cell.find_first_not_of(' ')));
    }
    return out;
}

// The row of the guide whose file-key cell names the key; empty if none.
std::vector<std::string> row_of(const std::string &key)
{
    std::ifstream guide(std::string(KESMOR_SOURCE_DIR) + "/docs/manual.md");
    for (std::string line; std::getline(guide, line);)
        if (line.rfind("| ", 0) == 0 && line.find("| `" + key + "` |") != std::string::npos)
            return cells(line);
    return {};
}

std::string values_of(const CONFIG &e)
{
    if (e.enums < 0)
        return std::to_string(e.min) + " to " + std::to_string(e.max) + " s";
    std::string out;
    for (int32_t v = e.min; v <= e.max; v++)
        out +=
            (v == e.min ? "" : ", ") + std::to_string(v) + " " + config_enumtexts[e.enums * 4 + v];
    return out;
}

TEST(Manual, SettingsTableMatchesTheModule)
{
    for (int i = 0; i < config_num; i++) {
        const CONFIG &e = config[i];
        std::vector<std::string> row = row_of(e.name);
        ASSERT_EQ(row.size(), 6u) << "no row of six cells for " << e.name;
        EXPECT_EQ(row[0], e.text) << e.name;
        EXPECT_EQ(row[3], values_of(e)) << e.name;
        EXPECT_EQ(row[4], std::to_string(e.inc)) << e.name;
        EXPECT_EQ(row[5].substr(0, row[5].find(' ')), std::to_string(e.value)) << e.name;
    }
}

} // namespace

// The user guide's table of settings says what the settings table holds:
// each row's label, file key, values, step and default, for every entry.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config.h"
#include "guide_story.h"
#include "sim.h"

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

namespace
{

// The guide's captions say in words what its pictures show: below each
// picture of the worked example, the jump window's three values as the
// module draws them and the playback's position, so that a new picture
// under the window changes no word of the guide.
std::string guide_text()
{
    std::ifstream guide(std::string(KESMOR_SOURCE_DIR) + "/docs/manual.md");
    return std::string(std::istreambuf_iterator<char>(guide), std::istreambuf_iterator<char>());
}

// The first line that is not empty after the picture's line; empty if none.
std::string caption_of(const std::string &guide, const std::string &picture)
{
    size_t at = guide.find("](images/" + picture + ".png)");
    if (at == std::string::npos)
        return "";
    at = guide.find('\n', at);
    while (at != std::string::npos && at + 1 < guide.size() && guide[at + 1] == '\n')
        at++;
    if (at == std::string::npos)
        return "";
    return guide.substr(at + 1, guide.find('\n', at + 1) - at - 1);
}

std::string minutes(uint32_t seconds)
{
    std::string s = std::to_string(seconds % 60);
    return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" : "") + s;
}

// What the screen shows now in the caption's words; empty while the
// settings menu is open.
std::string shown_now()
{
    std::string where = "the playback at " + minutes(sim::current_block() / 100) + ".*";
    std::vector<sim::Region> regions = sim::regions();
    if (regions.empty())
        return "*No window; " + where;
    std::map<int, std::pair<std::string, std::string>> rows; // y: label, value
    for (const sim::Text &t : sim::texts(regions[0].handle)) {
        bool label = !t.text.empty() && t.text.back() == ':';
        std::string text = t.text.substr(
            t.text.find_first_not_of(' ') == std::string::npos ? 0 : t.text.find_first_not_of(' '));
        (label ? rows[t.y].first : rows[t.y].second) = text;
    }
    std::string words;
    for (const auto &row : rows)
        words += (words.empty() ? "" : ", ") +
                 row.second.first.substr(0, row.second.first.size() - 1) + " " + row.second.second;
    if (rows.size() != 3 || rows.begin()->second.first != "last:")
        return "";
    return "*Window: " + words + "; " + where;
}

TEST(Manual, CaptionsSayWhatThePicturesShow)
{
    std::string guide = guide_text();
    guide_story_begin();
    for (size_t i = 0; i < kGuideShotCount; i++) {
        guide_story_step(kGuideShots[i]);
        std::string caption = caption_of(guide, kGuideShots[i].name);
        std::string shown = shown_now();
        EXPECT_EQ(caption.rfind('*', 0), 0u) << kGuideShots[i].name << ": no caption";
        if (!shown.empty()) {
            EXPECT_EQ(caption, shown) << kGuideShots[i].name;
        }
    }
}

} // namespace

#ifdef KESMOR_INI
// The guide's session with kesmor-ini: every command it prints runs as
// printed (the program called by its name) in a folder of its own, with
// the exit status and the output the guide shows, and the files it shows
// are the files the commands leave. The guide marks its blocks:
//   <!-- file NAME -->        the indented block below is written as NAME
//   <!-- file NAME after -->  NAME must now hold the block below
//   <!-- run status N -->     the block below is a command with status N
//   <!-- output -->           what the last command printed
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace
{

struct Block {
    std::string mark, text;
};

// Each marked block of the guide: the mark's words and the indented text
// below it (four blanks removed, one line end after each line; empty
// lines within it kept).
std::vector<Block> marked_blocks()
{
    std::ifstream guide(std::string(KESMOR_SOURCE_DIR) + "/docs/manual.md");
    std::vector<Block> blocks;
    std::string line, blanks; // empty lines inside a block count once text follows
    bool in_block = false;
    while (std::getline(guide, line)) {
        if (line.rfind("<!-- ", 0) == 0 && line.size() > 9) {
            blocks.push_back({line.substr(5, line.size() - 9), ""});
            in_block = true;
            blanks.clear();
        } else if (in_block && line.rfind("    ", 0) == 0) {
            blocks.back().text += blanks + line.substr(4) + "\n";
            blanks.clear();
        } else if (in_block && line.empty() && !blocks.back().text.empty()) {
            blanks += "\n";
        } else if (!line.empty()) {
            in_block = false;
            blanks.clear();
        }
    }
    return blocks;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The command run in folder with "kesmor-ini" standing for the program.
std::string run(const std::string &folder, const std::string &command, int *status)
{
    std::string words = command.substr(0, command.find('\n'));
    EXPECT_EQ(words.rfind("kesmor-ini ", 0), 0u) << words;
    std::string shell = "cd '" + folder + "' && '" KESMOR_INI "'" + words.substr(10) + " 2>&1";
    FILE *p = popen(shell.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; p && (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    int raw = p ? pclose(p) : -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(Manual, CheckerSessionRunsAsPrinted)
{
    char folder[] = "/tmp/kesmor-manual-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::vector<Block> blocks = marked_blocks();
    std::string output;
    int commands = 0, outputs = 0;
    for (const Block &b : blocks) {
        std::istringstream words(b.mark);
        std::string kind, name, flag;
        words >> kind >> name >> flag;
        if (kind == "file" && flag.empty()) {
            std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << b.text;
        } else if (kind == "file") {
            EXPECT_EQ(slurp(std::string(folder) + "/" + name), b.text) << "the guide's " << name;
        } else if (kind == "run") {
            int status;
            output = run(folder, b.text, &status);
            EXPECT_EQ(status, std::atoi(flag.c_str())) << b.text << output;
            commands++;
        } else if (kind == "output") {
            EXPECT_EQ(output, b.text);
            outputs++;
        }
    }
    EXPECT_TRUE(commands > 0 && outputs == commands) << "the guide's marks were not found";
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

} // namespace
#endif

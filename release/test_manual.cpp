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
        out += (v == e.min ? "" : ", ") + std::to_string(v) + " " +
               std::string(config_enumtexts[e.enums * 4 + v]);
    return out;
}

TEST(Manual, SettingsTableMatchesTheModule)
{
    for (int i = 0; i < config_num; i++) {
        const CONFIG &e = config[i];
        std::vector<std::string> row = row_of(std::string(e.name));
        ASSERT_EQ(row.size(), 6u) << "no row of six cells for " << e.name;
        EXPECT_EQ(row[0], std::string(e.text)) << e.name;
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

namespace
{

// The guide's headings of level two, in order.
std::vector<std::string> headings(const std::string &guide)
{
    std::vector<std::string> out;
    std::istringstream in(guide);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("## ", 0) == 0)
            out.push_back(line.substr(3));
    return out;
}

// The guide speaks to owners first: what kesmor does in two sentences
// under the title, then its parts for owners in the order an owner needs
// them, and everything for developers in one part at the end, with no
// command of the project's before it.
TEST(Manual, OwnersFirstThenDevelopers)
{
    std::string guide = guide_text();
    std::vector<std::string> want = {"Which receivers it runs on",
                                     "What the bundle holds",
                                     "Installing",
                                     "Starting and stopping",
                                     "Updating",
                                     "Removing",
                                     "When nothing happens",
                                     "The settings",
                                     "For developers: building and the command-line checker"};
    std::vector<std::string> have = headings(guide);
    size_t at = 0;
    for (const std::string &h : want) {
        while (at < have.size() && have[at] != h)
            at++;
        ASSERT_LT(at, have.size()) << "no heading \"" << h << "\" after the ones before it";
    }
    EXPECT_EQ(have.back(), want.back()) << "the developers' part is not the last";

    size_t first = guide.find("\n\n") + 2;
    std::string intro = guide.substr(first, guide.find("\n\n", first) - first);
    size_t sentences = 0;
    for (size_t i = 0; i + 1 <= intro.size(); i++)
        if (intro[i] == '.' &&
            (i + 1 == intro.size() || intro[i + 1] == ' ' || intro[i + 1] == '\n'))
            sentences++;
    EXPECT_EQ(sentences, 2u) << intro;

    std::string owners = guide.substr(0, guide.find("\n## " + want.back()));
    for (const char *word : {"kesmor-ini", "scripts/", "cmake", "build/", "page/"})
        EXPECT_EQ(owners.find(word), std::string::npos) << word << " before the developers' part";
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

#ifdef KESMOR_TAP_RUN
// Each row of the guide's "When nothing happens" is a scenario of
// scenarios/ that shows its cause: the scenario's first lines quote the
// row's symptom and cause, and it passes under tap_run with the module.
// Every such scenario has its row.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace
{

struct Row {
    std::string symptom, cause;
};

std::vector<Row> nothing_rows()
{
    std::string guide = guide_text();
    size_t at = guide.find("\n## When nothing happens\n");
    std::vector<Row> rows;
    if (at == std::string::npos)
        return rows;
    at = guide.find("\n|", at);
    std::istringstream in(guide.substr(at + 1));
    int n = 0;
    for (std::string line; std::getline(in, line) && line.rfind("|", 0) == 0; n++) {
        if (n < 2) // the head and the rule under it
            continue;
        std::vector<std::string> c = cells(line);
        if (c.size() == 3)
            rows.push_back({c[0], c[1]});
        else
            ADD_FAILURE() << "not three cells: " << line;
    }
    return rows;
}

TEST(Manual, WhenNothingHappensRowsAreScenarios)
{
    std::map<std::string, std::pair<std::string, std::string>> scenarios; // symptom: cause, file
    const std::string symptom_mark = "# When nothing happens: ", cause_mark = "# Cause: ";
    for (const auto &e :
         std::filesystem::directory_iterator(std::string(KESMOR_SOURCE_DIR) + "/scenarios")) {
        if (e.path().extension() != ".scn")
            continue;
        std::ifstream in(e.path());
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        if (first.rfind(symptom_mark, 0) != 0)
            continue;
        EXPECT_EQ(second.rfind(cause_mark, 0), 0u) << e.path() << ": no cause";
        scenarios[first.substr(symptom_mark.size())] = {second.substr(cause_mark.size()),
                                                        e.path().string()};
    }
    std::vector<Row> rows = nothing_rows();
    ASSERT_GE(rows.size(), 5u) << "the guide's table \"When nothing happens\"";
    for (const Row &r : rows) {
        auto found = scenarios.find(r.symptom);
        if (found == scenarios.end()) {
            ADD_FAILURE() << "no scenario shows \"" << r.symptom << "\"";
            continue;
        }
        EXPECT_EQ(found->second.first, r.cause) << found->second.second;
        std::string command = "'" KESMOR_TAP_RUN "' --module '" KESMOR_MODULE "' --out '" +
                              std::string(KESMOR_OUT) + "' '" + found->second.second +
                              "' >/dev/null 2>&1";
        int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
            << found->second.second << " does not pass under tap_run";
        scenarios.erase(found);
    }
    for (const auto &left : scenarios)
        ADD_FAILURE() << left.second.second << " shows a row the guide lacks: " << left.first;
}

} // namespace
#endif

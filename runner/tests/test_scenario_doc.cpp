// The guide to the scenario language (docs/scenarios.md) against the step
// table that the runner reads by: its step tables name every step of the
// table and no other, write each step's forms as the table does, and give
// examples the runner understands.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runner.h"

namespace
{

using Forms = std::map<std::string, std::vector<std::string>>; // step name -> alternatives

// "expect window none" -> "expect window"; "key <name>" -> "key".
std::string step_name(const std::string &form)
{
    std::istringstream in(form);
    std::string first, second;
    in >> first >> second;
    return first == "expect" ? first + " " + second : first;
}

// Adds a form's alternatives ("a | b"), each without a leading step name.
void add_alternatives(Forms &forms, const std::string &form)
{
    std::string name = step_name(form);
    std::string rest = form.substr(std::min(form.size(), name.size()));
    size_t start = 0;
    while (start <= rest.size()) {
        size_t bar = rest.find(" | ", start);
        std::string alt = rest.substr(start, bar == std::string::npos ? bar : bar - start);
        alt.erase(0, alt.find_first_not_of(' '));
        if (alt.compare(0, name.size() + 1, name + " ") == 0)
            alt.erase(0, name.size() + 1);
        forms[name].push_back(alt);
        if (bar == std::string::npos)
            break;
        start = bar + 3;
    }
}

// The forms of the runner's step table, as its help prints them.
Forms table_forms()
{
    std::istringstream help(runner::help_text());
    std::string line;
    Forms forms;
    bool steps = false;
    while (std::getline(help, line)) {
        if (line.find("Every step of the language") != std::string::npos)
            steps = true;
        else if (line.compare(0, 5, "Keys:") == 0)
            break;
        else if (steps && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
            add_alternatives(forms, line.substr(2));
    }
    return forms;
}

// The code spans of one table cell, "\|" read as "|".
std::vector<std::string> code_spans(const std::string &cell)
{
    std::vector<std::string> spans;
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
        size_t close = cell.find('`', open + 1);
        if (close == std::string::npos)
            break;
        std::string span = cell.substr(open + 1, close - open - 1);
        for (size_t at = span.find("\\|"); at != std::string::npos; at = span.find("\\|", at))
            span.replace(at, 2, "|");
        spans.push_back(span);
        open = close + 1;
    }
    return spans;
}

// A table row's cells (split at '|' not written as "\|").
std::vector<std::string> cells(const std::string &row)
{
    std::vector<std::string> out(1);
    for (size_t i = 1; i < row.size(); i++) {
        if (row[i] == '|' && row[i - 1] != '\\')
            out.emplace_back();
        else
            out.back() += row[i];
    }
    out.pop_back(); // after the closing '|'
    return out;
}

struct Guide {
    Forms forms;
    std::vector<std::string> examples;
};

// The step tables of the guide's section "The steps".
Guide guide_steps()
{
    std::ifstream in(std::string(KESMOR_SOURCE_DIR) + "/docs/scenarios.md");
    EXPECT_TRUE(in) << "docs/scenarios.md cannot be read";
    Guide g;
    std::string line;
    bool in_section = false;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "## ") == 0)
            in_section = line == "## The steps";
        else if (in_section && line.compare(0, 3, "| `") == 0) {
            std::vector<std::string> row = cells(line);
            for (const std::string &form : code_spans(row.front()))
                add_alternatives(g.forms, form);
            for (const std::string &example : code_spans(row.back()))
                g.examples.push_back(example);
        }
    }
    return g;
}

std::string listed(std::vector<std::string> alternatives)
{
    std::sort(alternatives.begin(), alternatives.end());
    std::string text;
    for (const std::string &a : alternatives)
        text += (text.empty() ? "" : " | ") + a;
    return text;
}

TEST(ScenarioGuide, WritesEveryStepAsTheStepTableDoes)
{
    Forms table = table_forms(), guide = guide_steps().forms;
    ASSERT_FALSE(table.empty()) << "no step in the help";
    for (const auto &step : table) {
        auto in_guide = guide.find(step.first);
        if (in_guide == guide.end()) {
            ADD_FAILURE() << "docs/scenarios.md has no row for the step \"" << step.first << "\"";
            continue;
        }
        EXPECT_EQ(listed(in_guide->second), listed(step.second))
            << "the forms of \"" << step.first << "\" in docs/scenarios.md (left) differ from "
            << "the step table's (runner/script.cpp)";
    }
    for (const auto &step : guide)
        EXPECT_TRUE(table.count(step.first))
            << "docs/scenarios.md names a step \"" << step.first << "\" the runner does not know";
}

// An example may not hold in a fresh session, but it must be understood.
TEST(ScenarioGuide, EveryExampleIsAStep)
{
    std::vector<std::string> examples = guide_steps().examples;
    ASSERT_FALSE(examples.empty());
    for (const std::string &example : examples) {
        runner::Session s;
        s.set_trace([](const std::string &) {});
        s.set_out_dir(KESMOR_RUNNER_OUT);
        std::string error;
        ASSERT_TRUE(s.load(KESMOR_MODULE_FILE, &error)) << error;
        if (example != "start" && example != "restart") {
            ASSERT_EQ(s.step("start").code, runner::RUN_OK);
        }
        runner::Outcome o = s.step(example);
        EXPECT_NE(o.code, runner::RUN_BAD_INPUT) << example << ": " << o.message;
    }
}

} // namespace

/*
 * Gives each test a new temporary folder that holds both its PC files and the simulated receiver's
 * disk. SetUp points the host there and shortens the settling pause; TearDown undoes the settings
 * that outlive a test and deletes the folder. The helpers take names relative to it.
 */
#include "checker_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "pcfile.h"
#include "sim.h"

std::vector<std::string> all_findings(const kesmor_ini::Report &r)
{
    std::vector<std::string> out;
    auto add = [&](const kesmor_ini::Finding &f) {
        // A finding without a key ends at its code, with no trailing space.
        out.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + " " +
                      kesmor_ini::severity_name(f.severity) + " " + f.code +
                      (f.key.empty() ? "" : " " + f.key));
    };
    for (const kesmor_ini::Finding &f : r.notes)
        add(f);
    for (const kesmor_ini::Line &l : r.lines)
        for (const kesmor_ini::Finding &f : l.findings)
            add(f);
    return out;
}

void CheckerTest::SetUp()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kesmor-ini-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    folder_ = pattern;
    sim::set_disk_root(folder_ + "/disk");
    sim::reset();
    // Files the tests have just written are whole: a short pause for them.
    kesmor_ini::pc_settle({2000, 1, 10000});
}

void CheckerTest::TearDown()
{
    // These switches are global, so a failure or lock wait that one test set up would otherwise
    // reach the next.
    sim::disk_fail_off();
    kesmor_ini::pc_fail_off();
    kesmor_ini::pc_lock_wait_ms(0);
    kesmor_ini::pc_settle(kesmor_ini::Settle());
    std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

std::string CheckerTest::put(const std::string &name, const std::string &content)
{
    std::string path = folder_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A missing file reads as an empty string; present tells the two apart.
std::string CheckerTest::get(const std::string &name) const
{
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool CheckerTest::present(const std::string &name) const
{
    struct stat st;
    return stat((folder_ + "/" + name).c_str(), &st) == 0;
}

#include "checker_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "sim.h"

void CheckerTest::SetUp()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kesmor-ini-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    folder_ = pattern;
    sim::set_disk_root(folder_ + "/disk");
    sim::reset();
}

void CheckerTest::TearDown()
{
    sim::disk_fail_off();
    std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

std::string CheckerTest::put(const std::string &name, const std::string &content)
{
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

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

// The checker and the module read the same settings: for every file of the
// settings fuzz corpus and for each trap of the format, the checker's table
// equals what the module's config_init loads at start.
#include <dirent.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checker_fixture.h"
#include "config.h"
#include "explained.h"
#include "report.h"
#include "sim.h"

namespace
{

struct File {
    std::string name, text;
};

// A folder that cannot be opened gives an empty list, which the corpus test refuses, since a loop
// over no files would pass.
std::vector<File> corpus()
{
    std::vector<File> files;
    std::string dir = std::string(KESMOR_SOURCE_DIR) + "/fuzz/corpus/settings";
    DIR *d = opendir(dir.c_str());
    for (dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        files.push_back({e->d_name, s.str()});
    }
    if (d)
        closedir(d);
    return files;
}

// The nul entry states its length because a string built from the literal alone would end at the
// first NUL, after 12 bytes, and lose the second setting.
const File kTraps[] = {
    {"remark with keys", "# timeout=45\r\n;key_up=5\r\n\tkey_down=-5 x\r\n"},
    {"line ends", "timeout=4\rkey_up=7\nkey_down=-8\r\nkey_f1=9\r\rkey_f2=1"},
    {"lone return inside", "timeout=45\rmore\nkey_up=3\n"},
    {"lone returns, no end", "timeout=45\rkey_up=100"},
    {"two settings on one line", "timeout=45 key_up=100\r\n"},
    {"duplicates", "initlr=1\r\nINITLR=0\r\ninitlr=2 initupdn=3\r\n"},
    {"ranges", "timeout=0\r\nkey_up=-70000\r\ndefault_jump=4294967295\r\ninitcolfn=-1\r\n"},
    {"long values", "closetime=000000000012345\r\nkey_f3=-0000000000020\r\n"},
    {"nul", std::string("skipmode=1\r\n\0timeout=9\r\n", 25)},
    {"byte-order mark", "\xEF\xBB\xBFtimeout=45\r\nkey_up=100\r\n"},
    {"byte-order mark, indent", "\xEF\xBB\xBF \ttimeout=45\r\n"},
    {"byte-order mark, capitals", "\xEF\xBB\xBFTIMEOUT=45\rtimeout=50\r"},
    {"byte-order mark, remark", "\xEF\xBB\xBF# initlr=0\nkey_up=7\n"},
    {"byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBFtimeout=45\r\n"},
    {"byte-order mark inside", "key_up=7\r\n\xEF\xBB\xBFtimeout=45\r\n"},
    {"byte-order mark cut short", "\xEF\xBBtimeout=45\r\n"},
};

// config is a global table that loading settings changes, so each run starts from the values saved
// in SetUp, and a key absent from the text keeps its starting value instead of one left by the run
// before.
class CheckerAgrees : public CheckerTest
{
  protected:
    void SetUp() override
    {
        CheckerTest::SetUp();
        std::memcpy(at_load_, config, sizeof config);
    }
    void TearDown() override
    {
        std::memcpy(config, at_load_, sizeof config);
        CheckerTest::TearDown();
    }

    // What the module loads at start from this text as its settings file.
    std::vector<int32_t> module_loads(const std::string &text)
    {
        std::memcpy(config, at_load_, sizeof config);
        // Checking a file can move the disk root, as load_copy does, so it is set back to the
        // fixture's disk before the settings file is written there.
        sim::set_disk_root(folder_ + "/disk");
        sim::reset();
        EXPECT_TRUE(sim::write_file("/ProgramFiles/Settings/kesmor.ini", text));
        config_init();
        std::vector<int32_t> values;
        for (const CONFIG &e : config)
            values.push_back(e.value);
        return values;
    }

    // A failed ASSERT leaves only this method, so the callers' loops go on to the next file.
    void expect_agreement(const File &f)
    {
        std::memcpy(config, at_load_, sizeof config); // as in a fresh run of the checker
        kesmor_ini::Report r = kesmor_ini::check_file(put("kesmor.ini", f.text), true);
        ASSERT_EQ(r.error, "") << f.name;
        // Slots are filled by entry, so the order of r.settings does not matter; an entry the
        // report leaves out stays 0 and shows as a difference if the module loaded another value.
        std::vector<int32_t> checker(14, 0);
        for (const kesmor_ini::Setting &s : r.settings)
            checker[size_t(s.entry)] = s.value;
        EXPECT_EQ(checker, module_loads(f.text)) << f.name;
        // A setting with from_file false comes from no line, so there is nothing that could
        // explain it.
        for (const kesmor_ini::Setting &s : r.settings)
            if (s.from_file) {
                EXPECT_TRUE(kesmor_ini::explained(r, s))
                    << f.name << ": " << s.key << " on line " << s.line;
            }
    }

    // Needs as many entries as config: the copies take their length from sizeof config, and a
    // larger table would overrun this one.
    CONFIG at_load_[14];
};

TEST_F(CheckerAgrees, OnEveryFileOfTheSettingsCorpus)
{
    std::vector<File> files = corpus();
    ASSERT_FALSE(files.empty()) << "no settings corpus under " << KESMOR_SOURCE_DIR;
    for (const File &f : files)
        expect_agreement(f);
}

TEST_F(CheckerAgrees, OnTheTrapsOfTheFormat)
{
    for (const File &f : kTraps)
        expect_agreement(f);
}

} // namespace

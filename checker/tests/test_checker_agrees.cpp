// The checker and the module read the same settings: for every file of the
// settings fuzz corpus and for each trap of the format, the checker's table
// equals what the module's config_init loads at start; so it does beside a
// save that a power loss stopped, where the module's next start puts its
// copy in place. The later occurrences of a key are the same whatever the
// stretches they are searched in, and a value in seconds reads as the
// settings menu draws it.
#include <dirent.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "checker_fixture.h"
#include "config.h"
#include "explained.h"
#include "main.h"
#include "occurrences.h"
#include "report.h"
#include "set.h"
#include "sim.h"
#include "tapini.h"
#include "values.h"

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

namespace
{

constexpr uint32_t kMenuCloseKey = 0x10017; // the menu's Exit key

// Texts where a later key stands right at a seam of small stretches, after
// a byte that is not a separator, after a byte-order mark in the middle,
// in capitals and many times on one line.
std::vector<File> seams()
{
    std::string many;
    for (int i = 0; i < 300; i++)
        many += i % 7 ? " timeout=1" : "xtimeout=2\ttimeout=3";
    return {
        {"many on one line", many + "\r\n"},
        {"many lines",
         [] {
             std::string t;
             for (int i = 0; i < 200; i++)
                 t += (i % 3 ? "timeout=" : "TIMEOUT=") + std::to_string(i) + (i % 2 ? "\n" : "\r");
             return t;
         }()},
        {"joined and marked",
         "timeout=1\r\nttimeout=2 \xEF\xBB\xBFtimeout=3 timeout=4xtimeout=5\ttimeout=6\r\n"},
        {"marks at every distance",
         [] {
             std::string t;
             for (int pad = 0; pad < 60; pad++)
                 t += "timeout=1 " + std::string(size_t(pad), 'a') + " \xEF\xBB\xBFtimeout=3 " +
                      std::string(size_t(pad % 7), 'b') + "ttimeout=4\r\n";
             return t;
         }()},
        {"long remark between", "timeout=1\r\n" + std::string(5000, 'a') + " timeout=2\r\n"},
    };
}

// Each occurrence of the open text as "entry rank offset" and, for the
// first of a key, what the store reads from it.
std::vector<std::string> occurrences(uint32_t stretch)
{
    std::vector<std::string> out;
    for (const kesmor_ini::Occurrence &o : kesmor_ini::find_occurrences(stretch))
        out.push_back(std::to_string(o.entry) + " " + std::to_string(o.rank) + " " +
                      std::to_string(o.offset) +
                      (o.rank ? ""
                              : " " + std::to_string(o.end) + " " + std::to_string(o.valid) + " " +
                                    std::to_string(o.number)));
    return out;
}

TEST_F(CheckerAgrees, FindsTheSameLaterKeysInStretchesOfEverySize)
{
    std::vector<File> files = corpus();
    for (const File &f : kTraps)
        files.push_back(f);
    for (const File &f : seams())
        files.push_back(f);
    int later = 0;
    for (const File &f : files) {
        ASSERT_TRUE(sim::write_file("/ProgramFiles/Settings/kesmor.ini", f.text));
        ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
        ASSERT_GT(INIOpenFile("kesmor.ini", nullptr), 1) << f.name;
        std::string text(INIBuffer, INITextLength());
        std::vector<std::string> whole = occurrences(1u << 30); // one stretch: all the text
        for (uint32_t stretch : {1u, 2u, 3u, 5u, 8u, 13u, 64u, kesmor_ini::kStretch})
            EXPECT_EQ(occurrences(stretch), whole) << f.name << ", stretches of " << stretch;
        EXPECT_EQ(std::string(INIBuffer, INITextLength()), text) << f.name << ": text changed";
        for (const std::string &o : whole)
            later += o.find(' ') != std::string::npos && o[o.find(' ') + 1] != '0';
        INICloseFile();
    }
    EXPECT_GT(later, 400) << "too few later occurrences to reach the seams";
}

// The settings file after the menu's close on a receiver without
// TAP_Hdd_Rename, its save stopped by a power loss after every disk
// operation in turn: the file, and any copy the save left beside it, taken
// to the PC as they are. The checker's table equals what the module's next
// start loads there, and where the save had cut the file short, the
// checker says that the copy is put in place.
TEST_F(CheckerAgrees, ReadsWhatTheNextStartReadsAfterASaveStoppedByAPowerLoss)
{
    const std::string old = "; kept\r\ntimeout=45\r\nkey_up=10\r\n";
    const std::string disk = folder_ + "/disk";
    int put_in_place = 0, stale = 0, moments = 0;
    for (uint32_t n = 0;; n++) {
        SCOPED_TRACE("power lost after " + std::to_string(n) + " disk operations");
        std::memcpy(config, at_load_, sizeof config);
        sim::set_disk_root(disk);
        sim::reset();
        ASSERT_TRUE(sim::remove_tree("/ProgramFiles/Settings"));
        sim::offer_added_ops(false, sim::offers_current_dir());
        ASSERT_TRUE(sim::write_file("/ProgramFiles/Settings/kesmor.ini", old));
        ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
        config_init();
        ASSERT_EQ(TAP_EventHandler(EVT_TAP_COMMAND, 2, 0), 1u); // the menu
        config[CFG_TIMEOUT].value = 50;
        config[CFG_KEY_UP].value = 15;
        uint32_t before = sim::disk_op_count();
        sim::disk_halt_after(n);
        TAP_EventHandler(EVT_KEY, kMenuCloseKey, 0);
        sim::disk_fail_off();
        bool whole_save = sim::disk_op_count() - before <= n;
        std::string file;
        if (sim::read_file("/ProgramFiles/Settings/kesmor.ini", &file)) {
            moments++;
            std::string pc = put("kesmor.ini", file);
            for (const char *suffix : {".tmp", ".tmp1", ".tmp2"}) {
                std::string copy;
                std::remove((pc + suffix).c_str());
                if (sim::read_file(std::string("/ProgramFiles/Settings/kesmor.ini") + suffix,
                                   &copy))
                    put(std::string("kesmor.ini") + suffix, copy);
            }
            std::memcpy(config, at_load_, sizeof config);
            kesmor_ini::Report r = kesmor_ini::check_file(pc);
            ASSERT_EQ(r.error, "");
            std::vector<int32_t> checker(14, 0);
            for (const kesmor_ini::Setting &s : r.settings)
                checker[size_t(s.entry)] = s.value;
            sim::set_disk_root(disk); // the checker pointed the host at its own copy
            sim::offer_added_ops(false, sim::offers_current_dir());
            ASSERT_TRUE(sim::set_cwd("/ProgramFiles"));
            std::memcpy(config, at_load_, sizeof config);
            config_init(); // the next start
            std::vector<int32_t> module;
            for (const CONFIG &e : config)
                module.push_back(e.value);
            EXPECT_EQ(checker, module) << "file on disk: " << file;
            bool cut = false;
            for (const kesmor_ini::Finding &f : r.notes) {
                cut = cut || std::string(f.code) == "copy-put-in-place";
                stale += std::string(f.code) == "stale-copy";
            }
            if (cut) {
                put_in_place++;
                EXPECT_EQ(module[CFG_TIMEOUT], 50) << "a copy of the old text put in place";
                // set changes the text that the copy puts in place.
                kesmor_ini::SetResult set = kesmor_ini::set_file(pc, {"skipmode=1"});
                ASSERT_EQ(set.error, "");
                ASSERT_FALSE(set.notes.empty());
                EXPECT_NE(set.notes[0].find("a save of the module had stopped part-way"),
                          std::string::npos)
                    << set.notes[0];
                kesmor_ini::Report after = kesmor_ini::check_file(pc);
                ASSERT_EQ(after.error, "");
                EXPECT_EQ(after.settings[CFG_TIMEOUT].value, 50);
                EXPECT_EQ(after.settings[CFG_KEY_UP].value, 15);
                EXPECT_EQ(after.settings[CFG_SKIPMODE].value, 1);
            }
        }
        if (whole_save)
            break;
    }
    sim::offer_added_ops(true, true);
    EXPECT_GT(moments, 5);
    EXPECT_GT(put_in_place, 0) << "no moment left the file cut short beside its copy";
    EXPECT_GT(stale, 0) << "no moment left a copy beside a file it does not finish";
}

// A value in seconds in the checker's words has the menu's text for it:
// minutes and seconds below 100 minutes, whole minutes from there on.
TEST_F(CheckerAgrees, ShowsSecondsAsTheMenuDrawsThem)
{
    const int32_t kValues[] = {59, 60, 5999, 6000, 6001, 6059, 6060, 59940};
    for (int entry : {int(CFG_DEFAULT_JUMP), int(CFG_KEY_UP)})
        for (int32_t v : kValues)
            for (int32_t value : {v, -v}) {
                const app::Setting &e = app::settings()[size_t(entry)];
                if (value < e.min || value > e.max)
                    continue;
                std::memcpy(config, at_load_, sizeof config);
                sim::reset();
                config[entry].value = value;
                ASSERT_EQ(TAP_EventHandler(EVT_TAP_COMMAND, 2, 0), 1u);
                std::vector<std::string> drawn;
                for (const sim::Region &r : sim::regions())
                    for (const sim::Text &t : sim::texts(r.handle))
                        drawn.push_back(t.text);
                TAP_EventHandler(EVT_KEY, kMenuCloseKey, 0);
                std::string shown = kesmor_ini::shown_value(entry, value);
                size_t open = shown.find('('), close = shown.rfind(')');
                ASSERT_NE(open, std::string::npos) << shown;
                std::string words = shown.substr(open + 1, close - open - 1);
                std::string menu =
                    words.size() > 4 && words.compare(words.size() - 4, 4, " min") == 0
                        ? words.substr(0, words.size() - 4)
                        : words;
                bool found = false;
                for (const std::string &t : drawn)
                    found = found || t == menu || t == " " + menu;
                EXPECT_TRUE(found)
                    << e.key << " " << value << ": the checker shows '" << shown << "'";
            }
}

} // namespace

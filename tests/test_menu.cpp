// The settings menu: its drawing as the simulated receiver records it, the
// cursor and value keys, the key filter, and the save when it closes.
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "display.h"
#include "fixture.h"
#include "golden.h"
#include "kesmor_version.h"
#include "remote_keys.h"

namespace
{

// FILL is both the window background and the text colour of the selected value, which is drawn
// inverted. selected() recognises the cursor row by that alone, so a row colour equal to FILL
// would make an ordinary row look selected.
const uint32_t FILL = 0xff181818;
const uint32_t WHITE = 0xffffffff;
const uint32_t GREEN = 0xff00ff00;
const uint32_t RED = 0xffff0000;
const uint32_t YELLOW = 0xffffff00;
const uint32_t GREY = 0xff404040;

using rc::CLOSE;
using rc::DOWN;
using rc::LEFT;
using rc::RIGHT;
using rc::SETTINGS;
using rc::UP;
using rc::WINDOW;

// That makes 29 texts. A disabled entry still draws a value text, its dashes, so the count does
// not depend on the settings.
const int FRAME_TEXTS = 1 + 2 * 14; // the title, then a label and a value per entry

using Menu = HostTest;

// The texts of the last full redraw of the menu window.
std::vector<sim::Text> last_frame()
{
    // The region keeps the texts of earlier draws too, so the frame is cut from the end of the
    // list. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value; a failed check gives an empty frame instead.
    std::vector<sim::Region> r = sim::regions();
    EXPECT_EQ(r.size(), 1u);
    if (r.empty())
        return {};
    std::vector<sim::Text> t = sim::texts(r[0].handle);
    EXPECT_GE(t.size(), static_cast<size_t>(FRAME_TEXTS));
    if (t.size() < static_cast<size_t>(FRAME_TEXTS))
        return {};
    // After two redraws of the menu the list holds at least 58 texts, and the last 29 are the
    // second frame, beginning with its title.
    return std::vector<sim::Text>(t.end() - FRAME_TEXTS, t.end());
}

const sim::Text &value_of(const std::vector<sim::Text> &frame, int entry)
{
    // Index 0 is the title, then label and value alternate: entry 9 has its label at 19 and its
    // value at 20. The frame must be complete and entry within 0..13. The reference points into
    // the caller's vector and lasts no longer than that.
    return frame[2 + 2 * entry];
}

// The entry drawn selected (its value inverted), -1 for none.
int selected(const std::vector<sim::Text> &frame)
{
    // The scan does not stop at the first match, so that a second inverted row is reported as a
    // failure. In that case the later row is the one returned.
    int found = -1;
    for (int i = 0; i < 14; i++)
        if (value_of(frame, i).fg == FILL) {
            EXPECT_EQ(found, -1) << "two rows selected";
            found = i;
        }
    return found;
}

// One expected menu line. The first character of value is its sign place (blank, '+' or '-') and
// also decides where the text starts. colour is the one used while the row is not selected; under
// the cursor it becomes the background.
struct Row {
    const char *label;
    const char *value;
    uint32_t colour;
};

// The position in this array is the entry's index in the config table, so the order matters. Jumps
// are held in seconds and shown as minutes and seconds: 180 gives "+3:00", -60 gives "-1:00".
// Signed jumps are green forwards and red backwards.
const Row DEFAULT_ROWS[14] = {
    {"Remote/model type", " 71XX", WHITE},
    {"Skipping mode", " Binary", GREEN},
    {"Left/Right keys jump", " 3:00", WHITE},
    {"Up key jump", "+3:00", GREEN},
    {"Down key jump", "-3:00", RED},
    {"Red/F1 key jump", "-1:00", RED},
    {"Green/F2 key jump", "-0:20", RED},
    {"Yellow/F3 key jump", "+0:20", GREEN},
    {"Blue/F4 key jump", "+1:00", GREEN},
    {"Window timeout", " 0:30", WHITE},
    {"Close window at last secs <=", " 0:00", WHITE},
    {"Left/Right keys", " On Always", GREEN},
    {"Up/Down keys", " On Always", GREEN},
    {"Colour/Func keys", " On Window", YELLOW},
};

// Every row of the frame at its place, with the given rows' texts.
void expect_rows(const std::vector<sim::Text> &frame, const Row *rows, int cursor)
{
    // Guards the indexing below. A failed ASSERT leaves just this helper, and the calling test
    // goes on.
    ASSERT_EQ(frame.size(), static_cast<size_t>(FRAME_TEXTS));
    const sim::Text &title = frame[0];
    EXPECT_EQ(title.text, KESMOR_PROGRAM_NAME);
    EXPECT_EQ(title.x, 6);
    EXPECT_EQ(title.y, 6);
    EXPECT_EQ(title.fg, 0xff00ffffu);
    EXPECT_EQ(title.bg, FILL);
    EXPECT_EQ(title.align, 1);
    for (int i = 0; i < 14; i++) {
        SCOPED_TRACE(rows[i].label);
        const sim::Text &label = frame[1 + 2 * i];
        const sim::Text &value = value_of(frame, i);
        EXPECT_EQ(label.text, rows[i].label);
        EXPECT_EQ(label.x, 6);
        EXPECT_EQ(label.fg, WHITE);
        EXPECT_EQ(label.bg, FILL);
        EXPECT_EQ(value.text, rows[i].value);
        char sign = rows[i].value[0];
        // The sign shifts the start of the text: a blank puts it at 210, a minus at 209 and a plus
        // at 206.
        EXPECT_EQ(value.x, 206 + (sign == ' ' ? 4 : sign == '-' ? 3 : 0));
        // A cursor outside 0..13 matches no row, so the frame is then expected without a
        // selection.
        bool sel = i == cursor;
        EXPECT_EQ(value.fg, sel ? FILL : rows[i].colour);
        EXPECT_EQ(value.bg, sel ? rows[i].colour : FILL);
        for (const sim::Text *t : {&label, &value}) {
            // Rows are 20 apart below the title: entry 0 is at 26, entry 13 at 286.
            EXPECT_EQ(t->y, 20 * (i + 1) + 6);
            EXPECT_EQ(t->right, 296);
            EXPECT_EQ(t->align, 0);
        }
    }
}

TEST_F(Menu, DefaultsAsTheHostRecordsThem)
{
    // The sync counter runs on through the test, so it is read before opening and the difference
    // is checked: one sync for the whole frame, not one per text.
    uint32_t syncs = sim::sync_count();
    config_set(0);
    std::vector<sim::Region> r = sim::regions();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].x, 209);
    EXPECT_EQ(r[0].y, 87);
    EXPECT_EQ(r[0].w, 302);
    EXPECT_EQ(r[0].h, 314);
    EXPECT_EQ(sim::sync_count(), syncs + 1);
    expect_rows(last_frame(), DEFAULT_ROWS, 0);
    EXPECT_TRUE(golden_matches("menu_defaults"));
}

TEST_F(Menu, FixedModeShowsTimeoutAndClosetimeDisabled)
{
    // Values are put straight into the table before the menu opens, so the first drawing must
    // already work out which entries are disabled.
    config[CFG_SKIPMODE].value = 1;
    config[CFG_TIMEOUT].value = 45; // kept, but not shown
    // Starts from a copy of the defaults, so that the three rows replaced below are the whole
    // difference that fixed mode may make.
    Row rows[14];
    for (int i = 0; i < 14; i++)
        rows[i] = DEFAULT_ROWS[i];
    rows[1] = {"Skipping mode", " Fixed", WHITE};
    rows[9] = {"Window timeout", " -----", GREY};
    rows[10] = {"Close window at last secs <=", " -----", GREY};
    config_set(0);
    expect_rows(last_frame(), rows, 0);
    EXPECT_TRUE(config_disabled[CFG_TIMEOUT]);
    EXPECT_TRUE(config_disabled[CFG_CLOSETIME]);
    // Disabling hides the value but must not change it, or going back to binary mode would lose
    // the user's timeout.
    EXPECT_EQ(config[CFG_TIMEOUT].value, 45);
    EXPECT_TRUE(golden_matches("menu_fixed"));
}

TEST_F(Menu, RedrawGoesIntoTheSameWindowWithoutAllocating)
{
    config_set(0);
    // Read after the menu has opened, so the allocation of the window itself is not counted.
    uint32_t allocs = sim::mem_stats().allocs;
    // -1, 14 and 99 lie outside the 14 entries and must draw a full frame with no row selected.
    // The valid 3 comes last to show that the window still takes a selection afterwards.
    for (int cursor : {-1, 14, 99, 3}) {
        SCOPED_TRACE(cursor);
        uint32_t syncs = sim::sync_count();
        display_config(cursor);
        EXPECT_EQ(sim::sync_count(), syncs + 1);
        EXPECT_EQ(selected(last_frame()), cursor == 3 ? 3 : -1);
    }
    EXPECT_EQ(sim::count("TAP_Osd_Create"), 1u);
    EXPECT_EQ(sim::mem_stats().allocs, allocs);
}

TEST_F(Menu, SharesTheSlotWithTheJumpWindow)
{
    // Opens the jump window first, so the menu finds the shared slot taken.
    display_set(90, 180, 180);
    config_set(0); // drawn into the jump window, whatever its size
    std::vector<sim::Region> r = sim::regions();
    ASSERT_EQ(r.size(), 1u);
    // 102 is the jump window's width; a window made for the menu would be 302 wide. The texts'
    // right limit follows the actual window, 6 less than its width: 96 here, 296 in the menu's own
    // window.
    EXPECT_EQ(r[0].w, 102);
    EXPECT_EQ(last_frame()[0].right, 96);

    // The slot closed by someone else: the menu stays open and the next key
    // draws it in a window of its own.
    display_clear();
    // The result 0 means the key was used up, so the menu still counted as open without a window.
    // The cursor survived too: it moves from entry 0 to 1 in the new window.
    EXPECT_EQ(config_chk(DOWN), 0u);
    r = sim::regions();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].w, 302);
    EXPECT_EQ(selected(last_frame()), 1);
}

TEST_F(Menu, NoMemoryForTheWindowDrawsNothingUntilTheNextKey)
{
    // Armed just before opening, so it is the window's allocation that fails. The failure does not
    // last: the DOWN below gets its window.
    sim::mem_fail_nth(1);
    uint32_t syncs = sim::sync_count();
    config_set(0);
    EXPECT_TRUE(sim::regions().empty());
    EXPECT_EQ(sim::count("TAP_Osd_PutS"), 0u);
    EXPECT_EQ(sim::sync_count(), syncs);
    EXPECT_EQ(config_chk(DOWN), 0u) << "the menu is open all the same";
    EXPECT_EQ(selected(last_frame()), 1);
}

// One key sequence and its outcome. name also becomes part of the gtest test name, so it must be
// unique and made of letters and digits. An empty values list leaves the table unchecked; shown is
// compared in any case.
struct KeyCase {
    const char *name;
    std::vector<std::pair<int, int>> preset; // entry, value before opening
    std::vector<uint32_t> keys;
    int cursor;
    std::vector<std::pair<int, int>> values; // entry, value afterwards
    const char *shown;                       // the value text under the cursor
};

std::vector<uint32_t> times(int n, uint32_t key)
{
    // The round brackets matter: with braces the list constructor would be chosen, meaning a list
    // of the two numbers instead of n copies of key. n must not be negative, as the cast would
    // turn it into a huge size.
    return std::vector<uint32_t>(static_cast<size_t>(n), key);
}

std::vector<uint32_t> keys(std::initializer_list<uint32_t> list)
{
    // Gives a braced list a type, since a bare one cannot be an operand of the + below.
    return std::vector<uint32_t>(list);
}

std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t> &b)
{
    // a is taken by value and serves as the result, so neither operand of the caller changes. The
    // keys of a come first: times(4, DOWN) + keys({LEFT}) is four DOWN and then one LEFT.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// gtest finds this by argument-dependent lookup and prints the case's name on a failure; without
// it the struct would be dumped as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class MenuKeys : public HostTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(MenuKeys, CursorAndValues)
{
    const KeyCase &c = GetParam();
    for (const auto &p : c.preset)
        config[p.first].value = p.second;
    config_set(0);
    // Read after the opening frame, so that just the redraws caused by keys are counted. A key
    // that changes nothing, such as RIGHT at a maximum, still redraws.
    uint32_t syncs = sim::sync_count();
    for (uint32_t key : c.keys)
        EXPECT_EQ(config_chk(key), 0u);
    EXPECT_EQ(sim::sync_count(), syncs + c.keys.size()) << "one redraw per key";
    EXPECT_EQ(sim::count("TAP_Osd_Create"), 1u);
    std::vector<sim::Text> frame = last_frame();
    ASSERT_EQ(frame.size(), static_cast<size_t>(FRAME_TEXTS));
    EXPECT_EQ(selected(frame), c.cursor);
    EXPECT_EQ(value_of(frame, c.cursor).text, c.shown);
    for (const auto &v : c.values)
        EXPECT_EQ(config[v.first].value, v.second) << "entry " << v.first;
    // Taken from the table after the keys, so a case that switches the mode on its way is held to
    // the mode it ends in. Both rows must show dashes in fixed mode and must not in binary mode.
    bool fixed = config[CFG_SKIPMODE].value != 0;
    EXPECT_EQ(value_of(frame, CFG_TIMEOUT).text == " -----", fixed);
    EXPECT_EQ(value_of(frame, CFG_CLOSETIME).text == " -----", fixed);
}

// In fixed mode the cursor passes over 9 and 10: nine DOWN end on 11, four UP go 13, 12, 11, 8.
// Enumerations wrap within their own range: entry 12 goes from 3 to 0, but entry 11 goes from 0 to
// 2, having one value fewer. Numbers stop at their limits. Jumps step by 5 from where they stand,
// 182 to 187, and 20 less five steps is -5; timeout and closetime step by 1. 59940 seconds are 999
// minutes, shown without seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuKeys,
    ::testing::Values(
        KeyCase{"UpFromFirstWrapsToLast", {}, {UP}, 13, {}, " On Window"},
        KeyCase{"DownFromLastWrapsToFirst", {}, {UP, DOWN}, 0, {}, " 71XX"},
        KeyCase{"BinaryVisitsTimeoutAndClosetime", {}, times(10, DOWN), 10, {}, " 0:00"},
        KeyCase{"FixedSkipsThemDownwards", {{1, 1}}, times(9, DOWN), 11, {}, " On Always"},
        KeyCase{"FixedSkipsThemUpwards", {{1, 1}}, times(4, UP), 8, {}, "+1:00"},
        KeyCase{"SkipmodeToFixedDisablesAtOnce", {}, {DOWN, RIGHT}, 1, {{1, 1}}, " Fixed"},
        KeyCase{"SkipmodeWrapsBackToBinary", {}, {DOWN, RIGHT, RIGHT}, 1, {{1, 0}}, " Binary"},
        KeyCase{"SkipmodeFixedThenCursorSkips",
                {},
                keys({DOWN, RIGHT}) + times(8, DOWN),
                11,
                {},
                " On Always"},
        KeyCase{"RemoteTypeToggles", {}, {RIGHT, RIGHT, LEFT}, 0, {{0, 1}}, " 24XX"},
        KeyCase{"EnumerationWrapsUp", {{12, 3}}, {UP, UP, RIGHT}, 12, {{12, 0}}, " Ignore"},
        KeyCase{"EnumerationWrapsDown", {{11, 0}}, {UP, UP, UP, LEFT}, 11, {{11, 2}}, " On Always"},
        KeyCase{"NumberStopsAtItsMax", {{2, 59940}}, {DOWN, DOWN, RIGHT}, 2, {{2, 59940}}, " 999"},
        KeyCase{"NumberStopsAtItsMin", {{2, 5}}, {DOWN, DOWN, LEFT}, 2, {{2, 5}}, " 0:05"},
        KeyCase{"NegativeStopsAtItsMin",
                {{4, -59940}},
                times(4, DOWN) + keys({LEFT}),
                4,
                {{4, -59940}},
                "-999"},
        KeyCase{"TimeoutStopsAtOne", {{9, 1}}, times(9, DOWN) + keys({LEFT}), 9, {{9, 1}}, " 0:01"},
        KeyCase{
            "ClosetimeShowsNoPlus", {}, times(10, DOWN) + keys({RIGHT}), 10, {{10, 1}}, " 0:01"},
        KeyCase{"StepsFromAValueOffTheGrid",
                {{3, 182}},
                times(3, DOWN) + keys({RIGHT}),
                3,
                {{3, 187}},
                "+3:07"},
        KeyCase{"StepsCrossZero", {}, times(7, DOWN) + times(5, LEFT), 7, {{7, -5}}, "-0:05"}),
    [](const ::testing::TestParamInfo<KeyCase> &p) { return std::string(p.param.name); });

TEST_F(Menu, KeyFilterTakesOnlyItsSevenKeysWhileOpen)
{
    const uint32_t menu_keys[] = {LEFT, UP, RIGHT, CLOSE, SETTINGS, DOWN, WINDOW};
    auto is_menu_key = [&](uint32_t k) {
        for (uint32_t m : menu_keys)
            if (m == k)
                return true;
        return false;
    };
    // While the menu is closed, a key comes back unchanged, the seven menu keys included, and the
    // host is not called at all.
    for (uint32_t k = 0x10000; k <= 0x10050; k++)
        EXPECT_EQ(config_chk(k), k) << "closed, key " << k;
    EXPECT_TRUE(sim::calls().empty());

    config_set(0);
    uint32_t syncs = sim::sync_count();
    // The menu's own keys are left out here because they would act: CLOSE, for one, would end the
    // open state that the rest of the loop needs.
    for (uint32_t k = 0x10000; k <= 0x10050; k++)
        if (!is_menu_key(k)) {
            EXPECT_EQ(config_chk(k), k) << "open, key " << k;
        }
    EXPECT_EQ(sim::sync_count(), syncs) << "a passed key draws nothing";
    EXPECT_EQ(config_chk(rc::RED_71XX), rc::RED_71XX);
    EXPECT_EQ(sim::regions().size(), 1u);
}

TEST_F(Menu, ClosingHandsBackTheKeyItOpenedWith)
{
    // open is the argument of the first config_set and is what the closing key must return,
    // whichever key closes. again is passed to a second config_set while the menu is open and must
    // not replace it: WINDOW then 0 still returns WINDOW.
    struct {
        uint32_t open, again, close, result;
    } cases[] = {
        {0, 0, CLOSE, 0},
        {WINDOW, 0, SETTINGS, WINDOW},
        {WINDOW, 0, WINDOW, WINDOW},
        {0, WINDOW, CLOSE, 0}, // a second open while open changes nothing
    };
    config_init();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.close);
        config_set(c.open);
        // Moves the cursor off entry 0, so that the check after reopening shows a real reset.
        config_chk(DOWN);
        config_set(c.again);
        EXPECT_EQ(config_chk(c.close), c.result);
        EXPECT_TRUE(sim::regions().empty());
        EXPECT_EQ(sim::mem_stats().blocks, 0u);
        // A closed menu hands UP back, while an open one would use it up and return 0.
        EXPECT_EQ(config_chk(UP), UP) << "closed again";
        config_set(0);
        EXPECT_EQ(selected(last_frame()), 0) << "reopens on the first entry";
        config_chk(CLOSE);
    }
}

// ---- saving -------------------------------------------------------------

const char SETTINGS_DIR[] = "/ProgramFiles/Settings";
const char SETTINGS_FILE[] = "/ProgramFiles/Settings/kesmor.ini";

// One run from start to close. With after null, a file that existed must keep its exact content,
// and where there was none not even the directory may appear.
struct SaveCase {
    const char *name;
    const char *before; // the file at start, null: none anywhere
    std::vector<uint32_t> keys;
    const char *after; // the file after the close, null: nothing written
};

void PrintTo(const SaveCase &c, std::ostream *os)
{
    *os << c.name;
}

class MenuSave : public HostTest, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(MenuSave, WritesOnlyWhatChanged)
{
    const SaveCase &c = GetParam();
    // The file has to be in place before config_init, which loads the table from it.
    if (c.before) {
        ASSERT_TRUE(sim::write_file(SETTINGS_FILE, c.before));
    }
    config_init();
    config_set(0);
    for (uint32_t key : c.keys)
        config_chk(key);
    // Counted after the keys, so the difference covers the writes of the close alone.
    uint32_t writes = sim::count("TAP_Hdd_Fwrite");
    EXPECT_EQ(config_chk(CLOSE), 0u);
    // The expected number of writes depends on the lengths of the new and the old text; 0 stands
    // for no old file. A case without a change expects no write at all.
    size_t old = c.before ? strlen(c.before) : 0;
    uint32_t per_save = c.after ? writes_per_save(strlen(c.after), old) : 0u;
    EXPECT_EQ(sim::count("TAP_Hdd_Fwrite") - writes, per_save);
    std::string content;
    if (c.after) {
        ASSERT_TRUE(sim::read_file(SETTINGS_FILE, &content));
        EXPECT_TRUE(saved_as(content, c.after, old));
    } else if (c.before) {
        ASSERT_TRUE(sim::read_file(SETTINGS_FILE, &content));
        EXPECT_EQ(content, c.before);
    } else {
        EXPECT_FALSE(sim::exists(SETTINGS_DIR)) << "no directory made";
    }
    EXPECT_TRUE(sim::regions().empty());
}

// What counts is the value at the close, not the key presses: RIGHT then LEFT saves nothing. In
// ChangesInTableOrder six LEFT take key_f1 from -60 to -90 and fifteen RIGHT take timeout from 30
// to 45; entries still at their defaults are not written. In the last case the line "remark",
// which is no setting, stays where it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuSave,
    ::testing::Values(SaveCase{"NoChangeNoFile", nullptr, {DOWN, UP}, nullptr},
                      SaveCase{"ChangeUndoneNoFile", nullptr, {RIGHT, LEFT}, nullptr},
                      SaveCase{"NoChangeWithFile", "timeout=45\r\n", {DOWN, RIGHT, LEFT}, nullptr},
                      SaveCase{"OneChangeMakesTheFile", nullptr, times(9, DOWN) + keys({RIGHT}),
                               "timeout=31\r\n"},
                      SaveCase{"ChangesInTableOrder", nullptr,
                               times(5, DOWN) + times(6, LEFT) + times(4, DOWN) + times(15, RIGHT),
                               "key_f1=-90\r\ntimeout=45\r\n"},
                      SaveCase{"OnlyTheChangedLineRewritten",
                               "key_up=182\r\nremark\r\ntimeout=45\r\n",
                               times(3, DOWN) + times(1, RIGHT),
                               "key_up=187\r\nremark\r\ntimeout=45\r\n"}),
    [](const ::testing::TestParamInfo<SaveCase> &p) { return std::string(p.param.name); });

TEST_F(Menu, CloseReadsTheFileAgain)
{
    ASSERT_TRUE(sim::write_file(SETTINGS_FILE, "timeout=45\r\n"));
    config_init();
    ASSERT_EQ(config[CFG_TIMEOUT].value, 45);
    // Written meanwhile by someone else: kept, and not taken into the table.
    ASSERT_TRUE(sim::write_file(SETTINGS_FILE, "timeout=45\r\nkey_up=100\r\nmine=1\r\n"));
    config_set(0);
    // Nine DOWN reach the timeout entry and one LEFT takes it from 45 to 44.
    for (uint32_t key : times(9, DOWN) + times(1, LEFT))
        config_chk(key);
    config_chk(CLOSE);
    std::string content;
    ASSERT_TRUE(sim::read_file(SETTINGS_FILE, &content));
    EXPECT_EQ(content, "timeout=44\r\nkey_up=100\r\nmine=1\r\n");
    // The table keeps the 180 it had at the start although the file now says 100, and the close
    // did not write that 180 over the other's line.
    EXPECT_EQ(config[CFG_KEY_UP].value, 180);

    // What was handed to the file is not written again at a later close.
    uint32_t writes = sim::count("TAP_Hdd_Fwrite");
    // Opened and closed without a change: the 44 already saved counts as the file's value, so
    // there is nothing to write.
    config_set(0);
    config_chk(WINDOW);
    EXPECT_EQ(sim::count("TAP_Hdd_Fwrite"), writes);
}

// A save that fails at its write or at its rename keeps the old file and
// leaves no temporary file behind.
TEST_F(Menu, FailedSaveLeavesTheOldFileAndNoTemporary)
{
    const sim::DiskOp faults[] = {sim::DiskOp::Write, sim::DiskOp::Rename};
    for (sim::DiskOp fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault));
        if (fault == sim::DiskOp::Rename && !sim::offers_rename())
            continue; // a save without a rename fails at its writes only
        // File and table are set up anew in each round, because the round before leaves its
        // unsaved change in the table.
        ASSERT_TRUE(sim::write_file(SETTINGS_FILE, "timeout=45\r\n"));
        config_init();
        config_set(0);
        for (uint32_t key : times(9, DOWN) + times(1, RIGHT))
            config_chk(key);
        // Armed after the keys and directly before the close, so that the fault meets the save and
        // not the preparation. It is switched off again before the results are read.
        sim::disk_fail_nth(fault, 1);
        config_chk(CLOSE);
        sim::disk_fail_off();
        std::string content;
        ASSERT_TRUE(sim::read_file(SETTINGS_FILE, &content));
        EXPECT_EQ(content, "timeout=45\r\n");
        EXPECT_FALSE(sim::exists("/ProgramFiles/Settings/kesmor.ini.tmp"));
    }
}

// No file at the start, one by the time of the close: the close reads it
// and writes the change into it, keeping its lines.
TEST_F(Menu, SavesIntoAFileMadeAfterTheStart)
{
    // Runs with no file present, so timeout starts from its default of 30 and one RIGHT makes it
    // 31. The file has no timeout line yet, so the new one is added after the existing text.
    config_init();
    ASSERT_TRUE(sim::write_file(SETTINGS_FILE, "remark\r\n"));
    config_set(0);
    for (uint32_t key : times(9, DOWN) + times(1, RIGHT))
        config_chk(key);
    config_chk(CLOSE);
    std::string content;
    ASSERT_TRUE(sim::read_file(SETTINGS_FILE, &content));
    EXPECT_EQ(content, "remark\r\ntimeout=31\r\n");
}

// The settings table as the module holds it: each entry's key and label,
// and each enumeration slot's label and colour; a slot that no value
// reaches holds a null label and the colour 0.
TEST(SettingsTable, HoldsEveryKeyLabelAndSlot)
{
    // The order is part of the check: the tests above reach entries by these indexes. TEST is
    // enough here, since the tables are read without any call to the host.
    const char *const keys[14][2] = {{"remote_type", "Remote/model type"},
                                     {"skipmode", "Skipping mode"},
                                     {"default_jump", "Left/Right keys jump"},
                                     {"key_up", "Up key jump"},
                                     {"key_down", "Down key jump"},
                                     {"key_f1", "Red/F1 key jump"},
                                     {"key_f2", "Green/F2 key jump"},
                                     {"key_f3", "Yellow/F3 key jump"},
                                     {"key_f4", "Blue/F4 key jump"},
                                     {"timeout", "Window timeout"},
                                     {"closetime", "Close window at last secs <="},
                                     {"initlr", "Left/Right keys"},
                                     {"initupdn", "Up/Down keys"},
                                     {"initcolfn", "Colour/Func keys"}};
    for (int i = 0; i < 14; i++) {
        const char *name = config[i].name, *text = config[i].text;
        ASSERT_NE(name, nullptr) << i;
        ASSERT_NE(text, nullptr) << i;
        EXPECT_STREQ(name, keys[i][0]) << i;
        EXPECT_STREQ(text, keys[i][1]) << i;
    }
    // Slots come in groups of four, one group per kind of enumeration, and a value is the offset
    // in its group: value 1 of "Colour/Func keys" is slot 4 + 1, "On Window" in yellow. Entries 11
    // and 12 share the middle group.
    const std::pair<const char *, uint32_t> slots[12] = {{"Binary", 0xff00ff00},
                                                         {"Fixed", 0xffffffff},
                                                         {nullptr, 0},
                                                         {nullptr, 0},
                                                         {"Ignore", 0xffff0000},
                                                         {"On Window", 0xffffff00},
                                                         {"On Always", 0xff00ff00},
                                                         {"Fixed", 0xffffffff},
                                                         {"71XX", 0xffffffff},
                                                         {"24XX", 0xffffffff},
                                                         {nullptr, 0},
                                                         {nullptr, 0}};
    for (int slot = 0; slot < 12; slot++) {
        const char *label = config_enumtexts[slot];
        // Unused slots are checked as well, label and colour, so a text added to one of them shows
        // up here.
        if (slots[slot].first)
            EXPECT_STREQ(label, slots[slot].first) << slot;
        else
            EXPECT_EQ(label, nullptr) << slot;
        EXPECT_EQ(config_enumcolors[slot], slots[slot].second) << slot;
    }
}

} // namespace

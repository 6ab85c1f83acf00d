// The host's file operations on the receiver's disk, with injected faults.
//
// Every operation counts as one disk operation. A fault armed for a kind
// of operation makes that one call fail without touching the disk; after
// a "power loss" (disk_halt_after) every call fails the same way.
//
// An open file is held in the host's memory, like a receiver's file cache:
// reads and writes work on that copy, and only a successful close writes
// it back. A close that fails (or comes after the power loss) gives the
// handle back and loses what was written through it.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "disk_path.h"
#include "host.h"
#include "sim.h"

struct TYPE_File {
    int fd;
    std::vector<uint8_t> data;
    size_t pos;
    bool dirty;
    bool read_only; // opened for reading: every write fails
};

namespace host
{
namespace
{

constexpr int kKinds = sim::kDiskOpKinds;

struct Faults {
    uint32_t ops;     // disk operations since reset
    uint32_t halt_at; // operations that still work; valid while halting
    bool halting;
    uint32_t done[kKinds];      // operations of each kind since reset
    uint32_t fail_at[kKinds];   // the one of each kind that fails; 0: none
    uint32_t fail_also[kKinds]; // a second one (disk_fail_also); 0: none
};

Faults g_faults;

void release(TYPE_File *file);

// The host's open files; those still open at exit are closed then.
struct OpenFiles {
    std::unordered_set<TYPE_File *> set;
    ~OpenFiles()
    {
        while (!set.empty())
            release(*set.begin());
    }
};

std::unordered_set<TYPE_File *> &open_files()
{
    static OpenFiles files;
    return files.set;
}

// Counts one operation; false when it is to fail.
bool allowed()
{
    g_faults.ops++;
    return !(g_faults.halting && g_faults.ops > g_faults.halt_at);
}

// Counts one operation of that kind; true when a fault armed for it hits.
bool hits(sim::DiskOp kind)
{
    int k = int(kind);
    g_faults.done[k]++;
    for (uint32_t *at : {&g_faults.fail_at[k], &g_faults.fail_also[k]}) {
        if (*at && g_faults.done[k] == *at) {
            *at = 0;
            return true;
        }
    }
    return false;
}

bool allowed(sim::DiskOp kind)
{
    bool ok = allowed();
    return !hits(kind) && ok;
}

bool live(TYPE_File *file)
{
    return file && open_files().count(file) != 0;
}

// The PC path of a name that is not the root itself.
bool entry(const char *name, std::string *path)
{
    Parts parts;
    if (!locate(name, &parts) || parts.empty())
        return false;
    *path = pc_path(parts);
    return true;
}

bool is_kind(const std::string &path, mode_t kind)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

bool read_whole(int fd, std::vector<uint8_t> *data)
{
    uint8_t buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        data->insert(data->end(), buf, buf + n);
    return n == 0;
}

bool write_back(TYPE_File *file)
{
    size_t done = 0;
    while (done < file->data.size()) {
        ssize_t n =
            pwrite(file->fd, file->data.data() + done, file->data.size() - done, off_t(done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return ftruncate(file->fd, off_t(done)) == 0;
}

void release(TYPE_File *file)
{
    close(file->fd);
    open_files().erase(file);
    delete file;
}

void close_all()
{
    while (!open_files().empty())
        release(*open_files().begin()); // unwritten changes are lost
}

} // namespace

void disk_reset()
{
    close_all();
    g_faults = Faults{};
    mkdir((disk_root_folder() + "/ProgramFiles").c_str(), 0755);
    current_dir() = Parts{"ProgramFiles"};
}

int32_t sim_TAP_Hdd_Exist(const char *name)
{
    Call{OP_TAP_Hdd_Exist}.s(name);
    Parts parts;
    struct stat st;
    if (!allowed(sim::DiskOp::Exist) || !locate(name, &parts))
        return 0;
    return lstat(pc_path(parts).c_str(), &st) == 0;
}

TYPE_File *sim_TAP_Hdd_Fopen(const char *name)
{
    Call{OP_TAP_Hdd_Fopen}.s(name);
    std::string path;
    if (!allowed(sim::DiskOp::Open) || !entry(name, &path) || !is_kind(path, S_IFREG))
        return nullptr;
    // The interface's open has no mode: a file that may not be written is
    // opened for reading, so that it can still be read.
    bool read_only = false;
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        read_only = true;
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
        return nullptr;
    TYPE_File *file = new TYPE_File{fd, {}, 0, false, read_only};
    if (!read_whole(fd, &file->data)) {
        close(fd);
        delete file;
        return nullptr;
    }
    open_files().insert(file);
    return file;
}

uint32_t sim_TAP_Hdd_Flen(TYPE_File *file)
{
    Call{OP_TAP_Hdd_Flen}.p(file);
    bool ok = allowed(sim::DiskOp::Length);
    bool shorter = hits(sim::DiskOp::LengthShort);
    bool longer = hits(sim::DiskOp::LengthLong);
    if (!ok || !live(file))
        return 0;
    uint32_t length = uint32_t(file->data.size());
    if (shorter)
        return length ? length - 1 : 0;
    return longer ? length + 1 : length;
}

uint32_t sim_TAP_Hdd_Fread(void *buffer, uint32_t size, uint32_t count, TYPE_File *file)
{
    Call{OP_TAP_Hdd_Fread}.p(buffer).u(size).u(count).p(file);
    if (!allowed(sim::DiskOp::Read) || !live(file) || !buffer || size == 0)
        return 0;
    size_t left = file->data.size() - std::min(file->pos, file->data.size());
    uint64_t bytes = std::min<uint64_t>(uint64_t(size) * count, left);
    if (bytes == 0)
        return 0; // at the end; an empty file has no data to copy from
    std::memcpy(buffer, file->data.data() + file->pos, size_t(bytes));
    file->pos += size_t(bytes);
    return uint32_t(bytes / size);
}

uint32_t sim_TAP_Hdd_Fwrite(const void *buffer, uint32_t size, uint32_t count, TYPE_File *file)
{
    Call{OP_TAP_Hdd_Fwrite}.p(buffer).u(size).u(count).p(file);
    uint64_t bytes = uint64_t(size) * count;
    if (!allowed(sim::DiskOp::Write) || !live(file) || file->read_only || !buffer || size == 0 ||
        file->pos + bytes > 0x7FFFFFFFu)
        return 0;
    if (file->data.size() < file->pos + bytes)
        file->data.resize(size_t(file->pos + bytes));
    std::memcpy(file->data.data() + file->pos, buffer, size_t(bytes));
    file->pos += size_t(bytes);
    file->dirty = true;
    return count;
}

void sim_TAP_Hdd_Fclose(TYPE_File *file)
{
    Call{OP_TAP_Hdd_Fclose}.p(file);
    bool ok = allowed(sim::DiskOp::Close);
    if (!live(file))
        return;
    if (ok && file->dirty)
        write_back(file);
    release(file);
}

int32_t sim_TAP_Hdd_Delete(const char *name)
{
    Call{OP_TAP_Hdd_Delete}.s(name);
    std::string path;
    if (!allowed(sim::DiskOp::Delete) || !entry(name, &path))
        return 0;
    if (is_kind(path, S_IFDIR))
        return rmdir(path.c_str()) == 0;
    return unlink(path.c_str()) == 0;
}

int32_t sim_TAP_Hdd_Create(const char *name, uint8_t attr)
{
    Call{OP_TAP_Hdd_Create}.s(name).x(attr);
    std::string path;
    if (!allowed(sim::DiskOp::Create) || !entry(name, &path))
        return 0;
    if (attr == ATTR_FOLDER)
        return mkdir(path.c_str(), 0755) == 0;
    if (attr != ATTR_NORMAL)
        return 0;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

int32_t sim_TAP_Hdd_ChangeDir(const char *path)
{
    Call{OP_TAP_Hdd_ChangeDir}.s(path);
    Parts parts;
    if (!allowed(sim::DiskOp::ChangeDir) || !locate(path, &parts) ||
        !is_kind(pc_path(parts), S_IFDIR))
        return 0;
    current_dir() = parts;
    return 1;
}

int32_t sim_TAP_Hdd_GetCurrentDir(char *buffer, uint32_t size)
{
    Call{OP_TAP_Hdd_GetCurrentDir}.p(buffer).u(size);
    bool ok = allowed(sim::DiskOp::CurrentDir);
    if (!buffer || size == 0)
        return 0;
    std::string text = receiver_text(current_dir());
    if (!ok || text.size() >= size) {
        buffer[0] = '\0';
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return 1;
}

int32_t sim_TAP_Hdd_Rename(const char *from, const char *to)
{
    Call{OP_TAP_Hdd_Rename}.s(from).s(to);
    std::string a, b;
    if (!allowed(sim::DiskOp::Rename) || !entry(from, &a) || !entry(to, &b))
        return 0;
    if (!is_kind(a, S_IFREG) || is_kind(b, S_IFDIR))
        return 0;
    return rename(a.c_str(), b.c_str()) == 0;
}

} // namespace host

namespace sim
{

void disk_fail_nth(DiskOp op, uint32_t n)
{
    int k = int(op);
    host::g_faults.fail_at[k] = n ? host::g_faults.done[k] + n : 0;
}

void disk_fail_also(DiskOp op, uint32_t n)
{
    int k = int(op);
    host::g_faults.fail_also[k] = n ? host::g_faults.done[k] + n : 0;
}

void disk_halt_after(uint32_t n)
{
    host::g_faults.halting = true;
    host::g_faults.halt_at = host::g_faults.ops + n;
}

void disk_fail_off()
{
    host::g_faults.halting = false;
    for (uint32_t &at : host::g_faults.fail_also)
        at = 0;
    for (uint32_t &at : host::g_faults.fail_at)
        at = 0;
}

uint32_t disk_op_count()
{
    return host::g_faults.ops;
}

} // namespace sim

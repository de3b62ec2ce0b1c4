#include "store/units.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/fmt.h"
#include "store/stores.h"

namespace units {
namespace {

constexpr int MXUNIT = 20;

struct unitfile {
    std::FILE* f = nullptr;
    std::string name;   // the file as named, for the message
    std::string temp;   // where a result file is written until it is complete
    std::string target; // the file the temporary one replaces (a link's target)
    bool writing = false;
    bool failed = false;  // a write has gone wrong
    bool told = false;    // and the user has been told
};
unitfile table[MXUNIT];

std::FILE* stream(int unit) {
    if (unit == 5) return stdin;
    if (unit == 6) return stdout;
    if (unit < 0 || unit >= MXUNIT) return nullptr;
    return table[unit].f;
}

// the first failure of a file is reported, the others would only repeat it
void tell(int unit) {
    unitfile& u = table[unit];
    if (u.told) return;
    u.told = true;
    const char* msg = "(\"** Error writing file '\",a,\"' **\")";
    fmt::write(6, msg, {u.name});
    if (unit != 4 && stdio.outunit == 4) fmt::write(4, msg, {u.name});
}

// A file written as the run goes is reported at once; a result file when it
// is closed, where it is decided whether it replaces the old one. The
// terminal is not reported: a terminal that has gone away cannot be told.
void fault(int unit) {
    if (unit < 0 || unit >= MXUNIT || unit == 5 || unit == 6) return;
    table[unit].failed = true;
    if (table[unit].temp.empty()) tell(unit);
}

// The file a result name stands for: links are followed to the file at the
// end of the chain (a relative link from the folder of the link), which need
// not exist yet. False when the chain does not end, or a step cannot be
// looked at; exists tells whether the file is there, regular whether it is
// a plain file.
bool resolve(const std::string& name, std::string& path, bool& exists, bool& regular) {
    path = name;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            exists = regular = false;
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            regular = S_ISREG(st.st_mode);
            return true;
        }
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0 || static_cast<std::size_t>(n) >= to.size()) return false;
        to.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.find_last_of('/');
        path = to.starts_with('/') || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return false;
}

// Creates a temporary file of a unique name beside path, exclusively (an
// existing file or link of that name is never opened or followed); -1 when
// none can be made.
int maketemp(const std::string& path, std::string& temp) {
    static std::mt19937_64 gen{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        std::uint64_t r = gen();
        std::string tag;
        for (int k = 0; k < 6; ++k, r /= 62) tag.push_back(digits[r % 62]);
        temp = path + "." + tag + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    temp.clear();
    return -1;
}

}  // namespace

bool open(int unit, const std::string& name, mode m) {
    if (unit < 0 || unit >= MXUNIT || unit == 5 || unit == 6) return false;
    close(unit);
    const char* how = "r";
    switch (m) {
        case mode::read: how = "r"; break;
        case mode::write: how = "w"; break;
        case mode::append: how = "a"; break;
        case mode::readbin: how = "rb"; break;
        case mode::writebin: how = "wb"; break;
        case mode::replace: how = "w"; break;
        case mode::replacebin: how = "wb"; break;
    }
    unitfile& u = table[unit];
    u.name = name;
    u.temp.clear();
    u.target.clear();
    u.writing = m != mode::read && m != mode::readbin;
    u.failed = false;
    u.told = false;
    u.f = nullptr;
    // A result file is written beside the file it replaces (through a link,
    // its target) and renamed over it when complete; a device or a pipe is
    // written in place as named.
    std::string path;
    bool exists = false, regular = false;
    if ((m == mode::replace || m == mode::replacebin) && !name.empty() && resolve(name, path, exists, regular) &&
        (regular || !exists)) {
        const int fd = maketemp(path, u.temp);
        if (fd < 0) return false;
        u.target = path;
        u.f = ::fdopen(fd, how);
        if (!u.f) {
            ::close(fd);
            std::remove(u.temp.c_str());
            u.temp.clear();
        }
        return u.f != nullptr;
    }
    u.f = std::fopen(name.c_str(), how);
    return u.f != nullptr;
}

bool close(int unit) {
    if (unit < 0 || unit >= MXUNIT || unit == 5 || unit == 6) return true;
    unitfile& u = table[unit];
    if (!u.f) return true;
    bool ok = true;
    if (u.writing) ok = std::fflush(u.f) == 0 && !std::ferror(u.f) && !u.failed;
    if (std::fclose(u.f) != 0 && u.writing) ok = false;
    u.f = nullptr;
    if (!u.temp.empty()) {
        if (ok && std::rename(u.temp.c_str(), u.target.c_str()) != 0) ok = false;
        if (!ok) std::remove(u.temp.c_str());
    }
    if (!ok) tell(unit);
    u.temp.clear();
    u.target.clear();
    return ok;
}

bool isopen(int unit) { return stream(unit) != nullptr; }

std::FILE* file(int unit) { return stream(unit); }

void put(int unit, std::string_view text) {
    std::FILE* f = stream(unit);
    if (!f || unit == 5 || text.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) fault(unit);
    // the terminal shows each record as it is written
    if (unit == 6) std::fflush(f);
}

void putline(int unit, std::string_view text) {
    std::FILE* f = stream(unit);
    if (!f || unit == 5) return;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fputc('\n', f) == EOF) fault(unit);
    if (unit == 6) std::fflush(f);
}

bool getline(int unit, std::string& line, std::size_t reclen) {
    std::FILE* f = stream(unit);
    line.clear();
    if (!f) return false;
    int c = getc_unlocked(f);
    if (c == EOF) return false;
    std::size_t n = 0;
    bool cr = false;
    while (c != EOF && c != '\n') {
        if (n < reclen) line.push_back(static_cast<char>(c));
        ++n;
        cr = c == '\r';
        c = getc_unlocked(f);
    }
    // a record ended by CR LF
    if (cr && n <= reclen) line.pop_back();
    return true;
}

void flush(int unit) {
    std::FILE* f = stream(unit);
    if (f && std::fflush(f) != 0) fault(unit);
}

void stop(std::string_view message) {
    std::fflush(nullptr);
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(nullptr);
    // The hook may jump away, so all output is flushed before it; if it returns, exit still ends
    // the program.
    if (stophook) stophook();
    std::exit(1);
}

}  // namespace units

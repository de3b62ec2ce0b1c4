#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/units.h"

TEST(Units, WriteThenReadBack) {
    const std::string name = "units_test.tmp";
    ASSERT_TRUE(units::open(9, name, units::mode::write));
    units::putline(9, "first");
    units::put(9, "second\nthird\n");
    units::close(9);
    ASSERT_TRUE(units::open(9, name, units::mode::read));
    std::string line;
    ASSERT_TRUE(units::getline(9, line, 80));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(units::getline(9, line, 80));
    EXPECT_EQ(line, "second");
    ASSERT_TRUE(units::getline(9, line, 80));
    EXPECT_EQ(line, "third");
    EXPECT_FALSE(units::getline(9, line, 80));
    units::close(9);
    std::remove(name.c_str());
}

TEST(Units, UnitZeroIsASink) {
    EXPECT_FALSE(units::isopen(0));
    units::putline(0, "nothing");  // must not crash
    EXPECT_FALSE(units::open(5, "x", units::mode::read));
}

namespace {

std::string slurp(const std::string& name) {
    std::string s;
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
        std::fclose(f);
    }
    return s;
}

void spill(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

// A record keeps at most its first reclen characters; the rest, however
// long, is passed over and the next record is read whole.
TEST(Units, RecordsKeepWhatTheyHold) {
    const std::string many(3'000'000, 'x');
    const std::string eighty(80, 'a');
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> records;
    } cases[] = {
        {"short lines", "one\ntwo\n", {"one", "two"}},
        {"no line end at the end", "one\ntwo", {"one", "two"}},
        {"empty records", "\n\nx\n", {"", "", "x"}},
        {"exactly the record", eighty + "\nnext\n", {eighty, "next"}},
        {"longer than the record", eighty + "bbbbb\nnext\n", {eighty, "next"}},
        {"megabytes without a line end", many + "\nnext\n", {std::string(80, 'x'), "next"}},
        {"megabytes to the end of the file", many, {std::string(80, 'x')}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"CR beyond the record", eighty + "\r\nnext\n", {eighty, "next"}},
        {"NUL bytes kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    const std::string name = "units_records.tmp";
    for (const auto& c : cases) {
        spill(name, c.bytes);
        ASSERT_TRUE(units::open(9, name, units::mode::read)) << c.what;
        std::string line;
        for (const std::string& want : c.records) {
            ASSERT_TRUE(units::getline(9, line, 80)) << c.what;
            EXPECT_EQ(line, want) << c.what;
            EXPECT_LE(line.capacity(), 1000u) << c.what;
        }
        EXPECT_FALSE(units::getline(9, line, 80)) << c.what;
        units::close(9);
    }
    std::remove(name.c_str());
}

// A result file takes the place of the old one only when it is closed
// whole; a link stays a link and is written through.
// The temporary files of a result file: name.XXXXXX.tmp in its folder.
std::vector<std::string> temps(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string f = e.path().filename().string();
        if (f.size() == base.size() + 11 && f.starts_with(base + ".") && f.ends_with(".tmp")) found.push_back(f);
    }
    return found;
}

bool islink(const std::string& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(Units, ResultFileReplacesTheOldOneWhenComplete) {
    const std::string name = "units_result.txt";
    spill(name, "old\n");
    ASSERT_TRUE(units::open(9, name, units::mode::replace));
    units::putline(9, "new");
    EXPECT_EQ(slurp(name), "old\n");
    EXPECT_EQ(temps(name).size(), 1u);
    EXPECT_TRUE(units::close(9));
    EXPECT_EQ(slurp(name), "new\n");
    EXPECT_TRUE(temps(name).empty());

    // a link to a file in another folder: the temporary file is made beside
    // the target and renamed over it, the link stays a link
    std::filesystem::create_directory("units_other");
    const std::string target = "units_other/target.txt", link = "units_link.txt";
    spill(target, "old\n");
    std::remove(link.c_str());
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(units::open(9, link, units::mode::replace));
    units::putline(9, "through");
    EXPECT_TRUE(temps(link).empty());
    EXPECT_EQ(temps(target).size(), 1u);
    EXPECT_EQ(slurp(target), "old\n");
    EXPECT_TRUE(units::close(9));
    EXPECT_TRUE(islink(link));
    EXPECT_EQ(slurp(target), "through\n");
    EXPECT_TRUE(temps(target).empty());

    // a link whose target is not there yet (relative to the link's folder)
    // and a chain of two links
    const std::string inner = "units_other/inner.txt", chain = "units_chain.txt";
    std::remove(inner.c_str());
    std::remove(chain.c_str());
    ASSERT_EQ(::symlink("new.txt", inner.c_str()), 0);
    ASSERT_EQ(::symlink(inner.c_str(), chain.c_str()), 0);
    std::remove("units_other/new.txt");
    ASSERT_TRUE(units::open(9, chain, units::mode::replace));
    units::putline(9, "made");
    EXPECT_TRUE(units::close(9));
    EXPECT_TRUE(islink(chain) && islink(inner));
    EXPECT_EQ(slurp("units_other/new.txt"), "made\n");

    // a planted link where a temporary name once was is never followed
    const std::string victim = "units_other/victim.txt", planted = name + ".tmp";
    spill(victim, "victim\n");
    std::remove(planted.c_str());
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    ASSERT_TRUE(units::open(9, name, units::mode::replace));
    units::putline(9, "again");
    EXPECT_TRUE(units::close(9));
    EXPECT_EQ(slurp(name), "again\n");
    EXPECT_FALSE(islink(name));
    EXPECT_EQ(slurp(victim), "victim\n");
    EXPECT_TRUE(islink(planted));

    // a link into a folder that does not exist cannot be written
    const std::string nowhere = "units_nowhere.txt";
    std::remove(nowhere.c_str());
    ASSERT_EQ(::symlink("units_missing/x.txt", nowhere.c_str()), 0);
    EXPECT_FALSE(units::open(9, nowhere, units::mode::replace));
    for (const std::string& f : {name, link, chain, planted, nowhere}) std::remove(f.c_str());
    std::filesystem::remove_all("units_other");
}

// Past the size limit the write fails: the old file is kept, the temporary
// one removed, and the next result file is written as usual; through a link
// the target keeps its old content and the link stays.
TEST(Units, FailedResultFileLeavesTheOldOne) {
    std::filesystem::create_directory("units_full");
    const std::string plain = "units_failed.txt", link = "units_failed_link.txt", target = "units_full/target.txt";
    std::remove(link.c_str());
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    for (const std::string& name : {plain, link}) {
        const std::string file = name == link ? target : name;
        spill(file, "old\n");
        struct rlimit was;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
        auto handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = was;
        small.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        ASSERT_TRUE(units::open(9, name, units::mode::replace));
        for (int i = 0; i < 100; ++i) units::putline(9, std::string(79, 'v'));
        const bool closed = units::close(9);
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, handler);
        EXPECT_FALSE(closed) << name;
        EXPECT_EQ(slurp(file), "old\n") << name;
        EXPECT_TRUE(temps(file).empty()) << name;
        EXPECT_TRUE(name == plain || islink(name));

        ASSERT_TRUE(units::open(9, name, units::mode::replace));
        units::putline(9, "new");
        EXPECT_TRUE(units::close(9));
        EXPECT_EQ(slurp(file), "new\n") << name;
    }
    std::remove(plain.c_str());
    std::remove(link.c_str());
    std::filesystem::remove_all("units_full");
}

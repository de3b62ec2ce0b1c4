#include <gtest/gtest.h>

#include <csignal>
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

bool exists(const std::string& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0;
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
TEST(Units, ResultFileReplacesTheOldOneWhenComplete) {
    const std::string name = "units_result.tmp";
    spill(name, "old\n");
    ASSERT_TRUE(units::open(9, name, units::mode::replace));
    units::putline(9, "new");
    EXPECT_EQ(slurp(name), "old\n");
    EXPECT_TRUE(exists(name + ".tmp"));
    EXPECT_TRUE(units::close(9));
    EXPECT_EQ(slurp(name), "new\n");
    EXPECT_FALSE(exists(name + ".tmp"));

    const std::string target = "units_target.tmp", link = "units_link.tmp";
    spill(target, "old\n");
    std::remove(link.c_str());
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(units::open(9, link, units::mode::replace));
    units::putline(9, "through");
    EXPECT_TRUE(units::close(9));
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(target), "through\n");
    for (const std::string& f : {name, target, link}) std::remove(f.c_str());
}

// Past the size limit the write fails: the old file is kept, the temporary
// one removed, and the next result file is written as usual.
TEST(Units, FailedResultFileLeavesTheOldOne) {
    const std::string name = "units_failed.tmp";
    spill(name, "old\n");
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
    EXPECT_FALSE(closed);
    EXPECT_EQ(slurp(name), "old\n");
    EXPECT_FALSE(exists(name + ".tmp"));

    ASSERT_TRUE(units::open(9, name, units::mode::replace));
    units::putline(9, "new");
    EXPECT_TRUE(units::close(9));
    EXPECT_EQ(slurp(name), "new\n");
    std::remove(name.c_str());
}

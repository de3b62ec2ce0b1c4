/*
 * Writes a scratch file through a numbered unit, reads it back line by line until getline fails,
 * and checks that unit 0 silently discards output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "store/units.h"

TEST(Units, WriteThenReadBack) {
    const std::string name = "units_test.tmp";
    ASSERT_TRUE(units::open(9, name, units::mode::write));
    units::putline(9, "first");
    // put adds no newline itself; an extra one would make the fourth getline succeed.
    units::put(9, "second\nthird\n");
    units::close(9);
    ASSERT_TRUE(units::open(9, name, units::mode::read));
    std::string line;
    ASSERT_TRUE(units::getline(9, line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(units::getline(9, line));
    EXPECT_EQ(line, "second");
    ASSERT_TRUE(units::getline(9, line));
    EXPECT_EQ(line, "third");
    EXPECT_FALSE(units::getline(9, line));
    units::close(9);
    std::remove(name.c_str());
}

TEST(Units, UnitZeroIsASink) {
    EXPECT_FALSE(units::isopen(0));
    units::putline(0, "nothing");  // must not crash
    EXPECT_FALSE(units::open(5, "x", units::mode::read));
}

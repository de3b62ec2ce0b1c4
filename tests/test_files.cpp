// File names derived from the run name and from a data-set name.
#include <gtest/gtest.h>

#include <string>

#include "store/files.h"
#include "store/stores.h"

// Each row pairs a name with the root setfil leaves. The root ends at the first dot or blank, or
// at 29 characters: 30 x's lose one, while 28 z's and ".q" lose just the suffix. Letter case
// stays, and an empty root becomes "noname".
TEST(Setfil, RunNameGivesAllFileNames) {
    struct { std::string in; std::string root; } cases[] = {
        {"run1", "run1"},
        {"run1.old", "run1"},
        {"Run1", "Run1"},
        {"a b", "a"},
        {std::string(30, 'x'), std::string(29, 'x')},
        {std::string(35, 'y'), std::string(29, 'y')},
        {std::string(28, 'z') + ".q", std::string(28, 'z')},
        {".log", "noname"},
        {"", "noname"},
    };
    for (auto& c : cases) {
        fchar<40> name;
        name.set(c.in);
        setfil(name);
        EXPECT_EQ(kvxnam.logfil.str(), c.root + ".log") << c.in;
        EXPECT_EQ(kvxnam.debfil.str(), c.root + ".deb") << c.in;
        EXPECT_EQ(kvxnam.trcfil.str(), c.root + ".trc") << c.in;
        EXPECT_EQ(kvxnam.parfil.str(), c.root + ".par") << c.in;
        EXPECT_EQ(kvxnam.ndxfil.str(), c.root + ".indx") << c.in;
        // The length covers the root plus a four-character extension, so "run1" gives 8; ".indx"
        // is one character longer than that count.
        EXPECT_EQ(kvxnam.lroot, static_cast<int>(c.root.size()) + 4) << c.in;
        // the name itself is rewritten to its root
        EXPECT_EQ(name.full().substr(0, 30), c.root + std::string(30 - c.root.size(), ' ')) << c.in;
    }
}

TEST(Setdat, DataSetName) {
    fchar<30> name;
    name.set(".spc");
    setdat(name);
    EXPECT_EQ(kvxnam.spcfil.str(), "noname.spc");
    EXPECT_EQ(kvxnam.nspfil.str(), "noname.nsp");
    EXPECT_EQ(kvxnam.fitfil.str(), "noname.fit");
    EXPECT_EQ(kvxnam.ldroot, 10);
    EXPECT_EQ(name.str(), "noname");
    name.set("abc.spc");
    setdat(name);
    EXPECT_EQ(name.str(), "abc");
    // Comparing all 40 characters shows that no tail of the longer "noname.spc" from the first
    // call remains.
    EXPECT_EQ(kvxnam.spcfil.full(), "abc.spc" + std::string(33, ' '));
    EXPECT_EQ(kvxnam.ldroot, 7);
}

// Thousands of random command lines through the real program: every line gets
// its message or its effect, the program never crashes and reads to the end
// of its input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Words of the commands built on the parameter store alone (the calculating
// commands are left out: they would start calculations), the names and
// keywords they take, and characters that matter to the tokenizer.
const std::vector<std::string> words = {
    "LET", "let", "VARY", "FIX", "REMOVE", "SPECTRA", "SPEC", "COMPONENTS", "COMP", "CARTESIAN",
    "CART", "SPHERICAL", "SPHER", "AXIAL", "ECHO", "UNIFORM", "C", "/*", "RESET", "READ", "CALL",
    "LOG", "DEBUG", "GXX", "GYY", "GZZ", "G1", "GPRP", "AXX", "AZZ", "A2", "RBAR", "N", "NXY",
    "RPLL", "RX", "B0", "NSTEP", "LEMX", "IPDF", "IN2", "CGTOL", "WEIGHT", "C20", "ALL", "END",
    "ON", "OFF", "VECTOR", "MINIMUM", "MAX", "SCALE", "FDSTEP", "M", "LOG", "NONBROWNIAN", "G",
    "A", "R", "X", "(", ")", "*", "=", ",", ";", "0", "1", "2", "3", "11", "-1", "2.5", "1e-3",
    "1d400", "-.5", "1.5-3", "+5", "..", "-", "1e", "99999999999", "sub.cmd", "self.cmd",
    "missing.cmd", "run1", "run1.old", ".x", "End",
};

const std::vector<std::string> commands = {
    "LET", "let", "VARY", "FIX", "REMOVE", "SPECTRA", "SPEC", "COMPONENTS", "COMP", "CARTESIAN",
    "CART", "SPHERICAL", "SPHER", "AXIAL", "ECHO", "UNIFORM", "RESET", "READ", "CALL", "LOG", "DEBUG",
};

std::string randomline(std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, static_cast<int>(words.size()) - 1);
    std::uniform_int_distribution<int> pickc(0, static_cast<int>(commands.size()) - 1);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> count(0, 14);
    std::uniform_int_distribution<int> byte(1, 255);
    // mostly a command word first, so that the handlers see the random rest
    std::string line = kind(rng) < 8 ? commands[static_cast<std::size_t>(pickc(rng))] + " " : "";
    int n = count(rng);
    for (int i = 0; i < n; ++i) {
        int k = kind(rng);
        if (k < 6) {
            line += words[static_cast<std::size_t>(pick(rng))];
        } else if (k < 8) {
            // random bytes: control characters, DEL and codes of 128 and above
            int m = count(rng) + 1;
            for (int j = 0; j < m; ++j) {
                char c = static_cast<char>(byte(rng));
                // no line ends, and no '/' that could make a file name absolute
                line += c == '\n' || c == '/' ? ' ' : c;
            }
        } else if (k == 8) {
            line += std::string(static_cast<std::size_t>(count(rng) * 7), 'Z');  // long runs
        }
        std::uniform_int_distribution<int> sep(0, 5);
        const char* seps[] = {" ", "  ", ",", "\t", "", ";"};
        line += seps[sep(rng)];
    }
    // a stop word as the first token would end the run early
    std::string head = line.substr(0, 4);
    for (auto& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head == "QUIT" || head == "EXIT") line = "c " + line;
    return line;
}

}  // namespace

TEST(Robust, RandomLinesThroughTheProgram) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("korvex_robust_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(20261226);
    {
        std::ofstream sub(dir / "sub.cmd");
        for (int i = 0; i < 20; ++i) sub << randomline(rng) << "\n";
        std::ofstream self(dir / "self.cmd");
        self << "echo nesting\nread self.cmd\nlet gxx = 2.0\n";
    }
    std::ofstream in(dir / "input.cmd");
    const int nline = 5000;
    for (int i = 0; i < nline; ++i) in << randomline(rng) << "\n";
    in.close();
    std::string cmd = "cd '" + dir.string() + "' && '" + KORVEX_BIN + "' < input.cmd > out.txt 2> err.txt";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(status, 0);
    std::ifstream out(dir / "out.txt");
    std::stringstream all;
    all << out.rdbuf();
    std::string text = all.str();
    const std::string tail = "end of program KORVEX\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    std::ifstream err(dir / "err.txt");
    std::stringstream errs;
    errs << err.rdbuf();
    EXPECT_EQ(errs.str(), "");
    if (!testing::Test::HasFailure() && !std::getenv("KEEP")) fs::remove_all(dir);  // kept for a look when it fails
}

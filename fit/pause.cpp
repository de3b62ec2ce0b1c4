// The terminal pause: a notice, then one answer read from the terminal.
#include <string>

#include "fit/fit.h"
#include "store/fmt.h"
#include "store/units.h"

void tpause(std::string_view text) {
    fmt::write(6, "(a)", {std::string(text)});
    fmt::write(6, "(\"Type CONTINUE or press RETURN to go on; any other answer ends the program.\")");
    std::string answer;
    // the answer always comes from the terminal, even while a command file is read
    if (!units::getline(5, answer, units::TERMREC)) units::stop(" *** No terminal input at the pause: end of program KORVEX ***");
    std::size_t b = answer.find_first_not_of(" \t");
    std::size_t e = answer.find_last_not_of(" \t");
    answer = b == std::string::npos ? std::string() : answer.substr(b, e - b + 1);
    for (char& c : answer)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (answer.empty() || std::string_view("CONTINUE").starts_with(answer)) return;
    units::stop(" *** Stopped at the pause: end of program KORVEX ***");
}

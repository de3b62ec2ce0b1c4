// The command loop: reads lines from the terminal or the innermost command
// file, and hands the first word of each line to its handler through the
// command table. The loop knows nothing about the commands beyond the table;
// the few commands that work on the loop's own state (units, log, command
// files) are handled in this file.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "interp/interp.h"
#include "store/files.h"
#include "store/fmt.h"
#include "store/names.h"
#include "store/stores.h"
#include "store/units.h"

namespace {

// the files the log and debug units are open on, so that opening the same
// name again continues the file instead of starting it anew
std::string logopen;
std::string debopen;

void nofileid() { fmt::write(6, "(\"*** File identification must be specified ***\",/)"); }

void logc(line80& line) {
    std::string fileid;
    int lth;
    gettkn(line, fileid, lth);
    if (lth == 0) {
        nofileid();
        return;
    }
    if (fileid == "END" || fileid == "end") {
        if (stdio.outunit == 6) {
            fmt::write(6, "(\"*** Log file is not open ***\")");
        } else {
            units::close(4);
            logopen.clear();
            stdio.outunit = 6;
        }
        return;
    }
    fchar<40> name;
    name.set(fileid);
    setfil(name);
    std::string file(kvxnam.logfil.c, static_cast<std::size_t>(kvxnam.lroot));
    if (!(units::isopen(4) && logopen == file)) {
        units::close(4);
        logopen.clear();
        if (!units::open(4, file, units::mode::write)) {
            // the output stays on the terminal
            stdio.outunit = 6;
            fmt::write(6, "(\"*** Error opening or reading file '\",a,\"' ***\",/)", {file});
            return;
        }
        logopen = file;
    }
    fmt::listw(4, {"log file of program korvx.rc"});
    stdio.outunit = 4;
}

void debugc(line80& line) {
    parms.idebug = 1;
    // before any LOG the run has no name: the debug file is then noname.deb
    std::string file = kvxnam.lroot > 0 ? std::string(kvxnam.debfil.c, static_cast<std::size_t>(kvxnam.lroot))
                                        : std::string("noname.deb");
    if (!(units::isopen(3) && debopen == file)) {
        units::close(3);
        debopen.clear();
        if (units::open(3, file, units::mode::write)) debopen = file;
    }
    parms.idbvec = 0;
    std::string tk;
    int lth;
    gettkn(line, tk, lth);
    touppr(tk, lth);
    if (tk == "VECTOR") parms.idbvec = 1;
}

void echoc(line80& line) {
    std::string tk;
    int lth;
    gettkn(line, tk, lth);
    std::string up = tk;
    touppr(up, lth);
    if (up == "ON") {
        stdio.echunit = 6;
    } else if (up == "OFF") {
        stdio.echunit = 0;
    } else {
        ungett(tk, lth, line);
        fmt::write(6, "(a)", {line.full()});
    }
}

void uniformc(line80&) { parms.iunif = -1; }

void resetc(line80&) {
    kvxinit();
    // the abandoned command files are closed at once; the log and debug
    // files stay open, so that a later LOG of the same name continues it
    for (int u = 10; u < 10 + MXCMDF; ++u) units::close(u);
}

void quitc(line80&) {
    units::flush(6);
    std::exit(0);
}

void readc(line80& line) {
    std::string fileid;
    int lth;
    gettkn(line, fileid, lth);
    if (lth == 0) {
        nofileid();
        return;
    }
    if (filcom.ncmdf >= MXCMDF) {
        fmt::write(6, "(\"*** Cannot open '\",a,\"': more than\",i2,\" read files ***\")", {fileid, MXCMDF});
        return;
    }
    filcom.ncmdf += 1;
    stdio.inunit = 9 + filcom.ncmdf;
    std::error_code ec;
    bool ok = std::filesystem::exists(fileid, ec) && !std::filesystem::is_directory(fileid, ec) &&
              units::open(stdio.inunit, fileid, units::mode::read);
    if (!ok) {
        fmt::write(6, "(\"*** Error opening or reading file '\",a,\"' ***\",/)", {fileid});
        filcom.ncmdf -= 1;
        stdio.inunit = filcom.ncmdf > 0 ? 9 + filcom.ncmdf : 5;
    }
}

void axialc(line80& line) { convtc(line, 3); }
void cartc(line80& line) { convtc(line, 1); }
void spherc(line80& line) { convtc(line, 2); }
void basisc(line80& line) { basis(line, stdio.outunit); }
void statusc(line80&) { statc(6); }

struct command {
    const char* word;
    const char* alt;
    void (*handler)(line80&);
};

// compared in this order, each with the whole upper-cased word
const command table[] = {
    {"AXIAL", nullptr, axialc},
    {"BASIS", nullptr, basisc},
    {"CARTESIAN", "CART", cartc},
    {"COMPONENTS", "COMP", comps},
    {"DATA", nullptr, datac},
    {"DEBUG", nullptr, debugc},
    {"ECHO", nullptr, echoc},
    {"FIT", nullptr, fitc},
    {"FIX", "REMOVE", fixc},
    {"HELP", nullptr, helpc},
    {"LET", nullptr, letcmc},
    {"LOG", nullptr, logc},
    {"PARMS", nullptr, parc},
    {"QUIT", "EXIT", quitc},
    {"READ", "CALL", readc},
    {"RESET", nullptr, resetc},
    {"SEARCH", nullptr, srchc},
    {"SERIES", nullptr, series},
    {"SPECTRA", "SPEC", spectra},
    {"SPHERICAL", "SPHER", spherc},
    {"STATUS", nullptr, statusc},
    {"UNIFORM", nullptr, uniformc},
    {"VARY", nullptr, varyc},
};

// the command line and its first word, kept for the whole run
line80 line;
std::string token;

}  // namespace

void banner() { fmt::write(6, "(/,/,2x,70(\"#\"),/,/)"); }

void title() { fmt::write(6, "(25x,\"PROGRAM : KORVEX\",/,25x,\"---------------\",/,/)"); }

void notice() {
    fmt::write(6,
               "(/,\"Program defaults to single spectra, single component.\",/,"
               "\"You must first specify other choice with commands:\",/,"
               "\"spectra # (number of data sets), components # (# in \",\"each spectra).\",/,/,"
               "\"Further, temperature variation\",\" is not allowed \",/,"
               "\"unless first specified with temperature\",\" command.\",/)");
}

void lprmpt() { fmt::write(6, "(\" KORVEX> \")"); }

bool getlin(line80& ln) {
    if (stdio.inunit == 5) lprmpt();
    std::string rec;
    if (!units::getline(stdio.inunit, rec, line80::size())) return false;
    ln.set(rec);
    if (stdio.inunit != 5 && stdio.echunit != 0) fmt::write(stdio.echunit, "(a)", {ln.full()});
    if (stdio.echunit != 0 && stdio.outunit == 4) fmt::write(4, "(a)", {ln.full()});
    return true;
}

void cmdloop() {
    for (;;) {
        if (!getlin(line)) {
            // end of a command file returns to the enclosing input
            if (filcom.ncmdf > 0) {
                units::close(stdio.inunit);
                filcom.ncmdf -= 1;
                stdio.inunit = filcom.ncmdf > 0 ? 9 + filcom.ncmdf : 5;
                continue;
            }
            banner();
            fmt::write(6, "(\"end of program KORVEX\")");
            return;
        }
        docmd(line);
        // what a command wrote is kept even if the program is killed later
        for (int u : {3, 4, 7}) units::flush(u);
    }
}

void docmd(line80& ln) {
    int lth;
    gettkn(ln, token, lth);
    touppr(token, lth);
    if (lth == 0 || token == "C" || (token == "/" && ln.c[0] == '*')) return;
    for (const command& c : table) {
        if (token == c.word || (c.alt && token == c.alt)) {
            c.handler(ln);
            return;
        }
    }
    fmt::write(6, "(\"*** Unknown command : '\",a,\"' ***\")", {token});
}

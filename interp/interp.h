// The command language: the input layer, the tokenizer and the handlers.
// A "true" result of the tokenizer operations is -1 in the stores' flag
// convention; here it is a C++ bool.
#pragma once

#include <string>

#include "store/fchar.h"

using line80 = fchar<80>;

// --- input layer (cmdloop.cpp)
void cmdloop();
// Carries out one command line: its first word through the command table.
void docmd(line80& line);
bool getlin(line80& line);
void lprmpt();

// --- tokenizer (tokens.cpp)
// Takes the next token off the line; lth 0 and an empty token when none is left.
// The token is cut to cap characters (the caller's buffer width).
void gettkn(line80& line, std::string& token, int& lth, int cap = 40);
void ungett(const std::string& token, int lth, line80& line);
void touppr(std::string& text, int lth);
bool ftoken(const std::string& token, int lth, double& val);
bool itoken(const std::string& token, int lth, int& val);
// Optional (spectrum, site) index; 0 means all; -1 and -1 after an error.
void indtkn(line80& line, int& ixs, int& ixt);

// --- handlers (one file each)
void convtc(line80& line, int iform);
void basis(line80& line, int unit);
void comps(line80& line);
void spectra(line80& line);
void datac(line80& line);
void series(line80& line);
void fitc(line80& line);
void fixc(line80& line);
void varyc(line80& line);
// Whether the bounded map of the limits lo, hi resolves a varied value of
// the given magnitude and finite-difference step (VARY refuses it if not).
bool resolvable(double lo, double hi, double step, double value);
void helpc(line80& line);
void letcmc(line80& line);
void parc(line80& line);
void srchc(line80& line);
void statc(int unit);
// location of the help file kvxhlp.txt (a build setting)
extern std::string hlpfil;

// --- tensor forms and the varied-parameter list
bool tcheck(int code, const std::string& name6, int unit);
void addprm(int code, double vmin, double vmax, double vscl, double vstep, const std::string& name6, int s, int t);
void rmvprm(int m);

// --- start-up texts (cmdloop.cpp): the '#' banner, the title, the notice
void banner();
void title();
void notice();

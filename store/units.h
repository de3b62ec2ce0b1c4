// Fortran-style units: 5 terminal input, 6 terminal output, 4 log, 3 debug,
// 7 trace, 8 basis index file and debug dumps, 9 the one data/spectrum/help/
// parameter/Jacobian file, 10..19 the nested command files. Unit 0 is a sink:
// writing to it does nothing (used to suppress messages).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace units {

enum class mode { read, write, append, readbin, writebin };

// Opens name on unit; write truncates or creates. False when it cannot be opened.
bool open(int unit, const std::string& name, mode m);
void close(int unit);
bool isopen(int unit);
// The C stream behind a unit (stdin for 5, stdout for 6), or nullptr.
std::FILE* file(int unit);

// Writes text as it stands (records end with '\n'); nothing for unit 0 or a closed unit.
void put(int unit, std::string_view text);
// Writes one record: text and a line end.
void putline(int unit, std::string_view text);
// Reads one record without its line end; false at end of file or on an error.
bool getline(int unit, std::string& line);
void flush(int unit);

// Ends the program with a message on the terminal (internal inconsistency or
// an unrecoverable read error); never returns.
[[noreturn]] void stop(std::string_view message);
// Called by stop() after the message and before the program ends; a test
// harness sets it to leave by other means. Null in the program.
inline void (*stophook)() = nullptr;

}  // namespace units

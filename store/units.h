// Fortran-style units: 5 terminal input, 6 terminal output, 4 log, 3 debug,
// 7 trace, 8 basis index file and debug dumps, 9 the one data/spectrum/help/
// parameter/Jacobian file, 10..19 the nested command files. Unit 0 is a sink:
// writing to it does nothing (used to suppress messages).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace units {

// write and writebin start a file that is written as the run goes (log,
// debug, trace); replace and replacebin write a result file, which is kept
// under a temporary name of its own (created exclusively, never an existing
// file or link) beside the file it replaces, a link's target for a link,
// until close() renames it over that file; so a write that fails never costs
// the old file and a link stays a link.
enum class mode { read, write, append, readbin, writebin, replace, replacebin };

// Opens name on unit; write truncates or creates. False when it cannot be opened.
bool open(int unit, const std::string& name, mode m);
// Closes the unit. A file written on it that could not be written whole gets
// the message "** Error writing file 'name' **" (once per file, on the
// terminal and in the log while one is open); a result file is then left as
// it was. False after such a failure.
bool close(int unit);
bool isopen(int unit);
// The C stream behind a unit (stdin for 5, stdout for 6), or nullptr.
std::FILE* file(int unit);

// Writes text as it stands (records end with '\n'); nothing for unit 0 or a closed unit.
void put(int unit, std::string_view text);
// Writes one record: text and a line end.
void putline(int unit, std::string_view text);
// Reads one record without its line end, keeping at most its first reclen
// characters: the rest of the record is passed over without being stored.
// False at end of file or on an error.
bool getline(int unit, std::string& line, std::size_t reclen);
// The record of a line typed at the terminal (a command line).
constexpr std::size_t TERMREC = 80;
// Hands what was written to the system; a failure is reported as by close().
void flush(int unit);

// Ends the program with a message on the terminal (internal inconsistency or
// an unrecoverable read error); never returns.
[[noreturn]] void stop(std::string_view message);
// Called by stop() after the message and before the program ends; a test
// harness sets it to leave by other means. Null in the program.
inline void (*stophook)() = nullptr;

}  // namespace units

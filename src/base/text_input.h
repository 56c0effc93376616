// Opening and reading the program's text input files safely.
//
// open_input_file refuses what cannot be a text file the program should
// read: directories and character or block devices (/dev/zero, /dev/urandom,
// a terminal), which would otherwise feed an endless input.  Regular files,
// FIFOs and pipes open as usual.
//
// read_text_line reads one line of any length but keeps at most `keep`
// characters of it: the rest of an over-long line is read and dropped, so
// memory stays bounded by what the caller keeps.  On the first line of a
// file (first_line) a UTF-8 byte-order mark is skipped.
//
// Usage:
//     std::FILE* f = open_input_file(name);        // nullptr: errno says why
//     std::string line;
//     bool first = true;
//     for (LineEnd end; (end = read_text_line(f, line, 4096, first)) != LineEnd::none; first = false) ...
//     std::fclose(f);
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace veralin {

/// Opens `name` for reading ("rb"); nullptr with errno EISDIR for a
/// directory and ENODEV for a device, or the open's own errno.
std::FILE* open_input_file(const std::string& name);

/// How a line read by read_text_line ended.
enum class LineEnd {
    none,     ///< end of file: no line read
    newline,  ///< the line ended with '\n' (not stored)
    eof,      ///< the last line, without a line end
};

/// Reads the next line into `line` (without its '\n'), keeping its first
/// `keep` characters only.  A leading UTF-8 byte-order mark is removed when
/// `first_line` is set.
LineEnd read_text_line(std::FILE* file, std::string& line, std::size_t keep, bool first_line = false);

/// The UTF-8 byte-order mark.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

/// Line length kept by the readers of matrix, penalty, help and colour
/// files; no meaningful line comes near it.
constexpr std::size_t LONG_LINE_KEEP = 65536;

}  // namespace veralin

// Opening and reading text input files: see text_input.h.
#include "base/text_input.h"

#include <sys/stat.h>

#include <cerrno>

namespace veralin {

std::FILE* open_input_file(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) {
        std::fclose(f);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        return nullptr;
    }
    return f;
}

LineEnd read_text_line(std::FILE* file, std::string& line, std::size_t keep, bool first_line) {
    line.clear();
    bool any = false;
    std::size_t seen = 0;  // characters of the line, kept or not
    int c;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (first_line && seen < BYTE_ORDER_MARK.size() &&
            static_cast<char>(c) == BYTE_ORDER_MARK[seen] && line.size() == seen) {
            // Possibly part of a byte-order mark: kept until it is complete.
            line.push_back(static_cast<char>(c));
            ++seen;
            if (seen == BYTE_ORDER_MARK.size()) {
                line.clear();
                first_line = false;
                seen = 0;
            }
            continue;
        }
        first_line = false;
        if (line.size() < keep) line.push_back(static_cast<char>(c));
        ++seen;
    }
    if (!any) return LineEnd::none;
    return c == '\n' ? LineEnd::newline : LineEnd::eof;
}

}  // namespace veralin

#pragma once
// What went wrong with the edited file that the user must be told once the terminal is given back: the
// program then ends with status 1.

#include <string>
#include <vector>

namespace zarviko {

struct FileProblem {
    std::string file; // the name as typed
    std::string what; // "3 edits could not be written (No space left on device)"
};

void report_at_end(FileProblem problem);
// The problems reported since the last call, oldest first; the list is empty afterwards.
std::vector<FileProblem> take_end_report();

} // namespace zarviko

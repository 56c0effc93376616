// Program entry: hands the arguments to the front end.
#include "frontend/entry.h"

int main(int argc, char** argv) { return veralin::program_entry(argc, argv); }

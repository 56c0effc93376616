// Tree and bootstrap operations that stop because one of their output files
// cannot be opened: the run fails and leaves none of its other files behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veralin {
namespace {

using testing::file_exists;
using testing::run_veralin;
using testing::TempDir;
using testing::write_file;

const char* ALIGNMENT =
    ">s1\nACDEFGHIKLMNPQ\n>s2\nACDEFGHIKLMNPA\n>s3\nACDEWGHIKLMNPA\n>s4\nACDEWGHIKLANPA\n>s5\nCCDEWGHIKLANPA\n";

TEST(QaTreeOutputs, AnUnopenableFileLeavesNoOtherOutputBehind) {
    struct Case {
        std::vector<std::string> options;
        std::string blocked;             // a directory in the way of this output
        std::vector<std::string> absent; // outputs opened before it
    };
    const Case cases[] = {
        {{"/tree", "/outputtree=dist"}, "a.dst", {"a.ph"}},
        {{"/tree", "/outputtree=nj", "/outputtree=dist"}, "a.dst", {"a.ph", "a.nj"}},
        {{"/tree", "/outputtree=nj"}, "a.ph", {"a.nj"}},
        {{"/bootstrap=5", "/outputtree=nj"}, "a.phb", {"a.njb"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.file("a.fa"), ALIGNMENT);
        std::filesystem::create_directory(dir.file(c.blocked));
        std::vector<std::string> args = {"a.fa", "/batch"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        testing::RunResult r = run_veralin(args, dir.path());
        SCOPED_TRACE(c.options.back() + " blocked " + c.blocked);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("ERROR: Cannot open output file [" + c.blocked + "]"), std::string::npos) << r.out;
        for (const std::string& name : c.absent) EXPECT_FALSE(file_exists(dir.file(name))) << name;
    }
}

}  // namespace
}  // namespace veralin

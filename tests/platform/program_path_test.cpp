// The running program's own path, which ulk finds its modules beside.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fs_ops.h"
#include "platform/process.h"

TEST(ProgramPath, NamesThisTestProgramWholeOrNotAtAll) {
    char path[4096];
    ASSERT_TRUE(programPath(path, sizeof path));
    const std::string whole = path;
    EXPECT_NE(whole.find("test_platform"), std::string::npos) << whole;
    EXPECT_NE(getAttributes(path, nullptr), kInvalidAttributes) << whole;

    // A buffer one byte short of the path and its terminator gets nothing,
    // never a cut path that could name another folder.
    std::memset(path, 'x', sizeof path);
    EXPECT_FALSE(programPath(path, whole.size()));
    EXPECT_TRUE(programPath(path, whole.size() + 1));
    EXPECT_EQ(std::string(path), whole);
    EXPECT_FALSE(programPath(path, 0));
}

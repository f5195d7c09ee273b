// A write that fails half way and is retried after space was freed must land
// exactly once. The full disk is imitated with a file-size limit, which only
// POSIX systems offer.
#if __has_include(<sys/resource.h>)
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "core/user_services.h"
#include "platform/file.h"
#include "platform_fixture.h"
#include "support/recording_services.h"

namespace {

struct FreeingServices : RecordingServices {
    rlimit original{};
    int retryQuestions = 0;
    bool askWriteRetry(const char*) override {
        retryQuestions++;
        setrlimit(RLIMIT_FSIZE, &original);  // the user freed some space
        return true;
    }
};

}  // namespace

using WriteRetry = TempFolder;

TEST_F(WriteRetry, PartialWriteIsRewrittenWholeAfterRetry) {
    TestRun run;
    FreeingServices services;
    getrlimit(RLIMIT_FSIZE, &services.original);
    setUserServices(&services);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);

    File file;
    ASSERT_TRUE(file.create(path("out").c_str(), nullptr));
    file.write("0123456789", 10);
    rlimit limited = services.original;
    limited.rlim_cur = 15;  // the next write stops after 5 of its 10 bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    file.write("abcdefghij", 10);
    setrlimit(RLIMIT_FSIZE, &services.original);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(services.retryQuestions, 1);
    EXPECT_EQ(file.length(), 20);
    file.close();
    std::ifstream in(root / "out", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "0123456789abcdefghij");
    setUserServices(&run.services);
}
#endif

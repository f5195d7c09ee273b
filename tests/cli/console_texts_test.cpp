// Failures whose catalogue number has no text (the module stays silent on
// them) are named on ulk's console.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive.h"
#include "archive/comment.h"
#include "cli/console_services.h"
#include "core/error_accounting.h"
#include "pack/archive_writer.h"
#include "platform/file.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace {

// Runs work with the console's services and returns what reached stderr.
template <typename Work>
std::string consoleErrors(Work work) {
    TestRun run;  // the throwing exit hook
    ConsoleServices console(false, false);
    setUserServices(&console);
    testing::internal::CaptureStderr();
    try {
        work();
    } catch (const ProcessExit&) {
    }
    setUserServices(&run.services);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(ConsoleTexts, SeekFailureAndDamagedServiceDataAreNamed) {
    TempDir temp;
    const std::string plain = temp / "plain.bin";
    {
        File file;
        ASSERT_TRUE(file.create(plain.c_str(), nullptr));
        file.createdHere = false;
    }
    const std::string seekErrors = consoleErrors([&] {
        File file;
        ASSERT_TRUE(file.open(plain.c_str(), nullptr));
        file.seek(-5);  // before the start: the system refuses
    });
    EXPECT_EQ(seekErrors, "Seek error in the file " + plain + "\n");

    // A comment whose stored data no longer matches its CRC.
    const std::string archivePath = temp / "comment.ulk";
    {
        FileSink sink(archivePath, false, false);
        ArchiveWriterOptions options;
        const std::string text = "Title=damaged comment";
        options.comment.assign(text.begin(), text.end());
        ArchiveWriter writer(sink, options);
        ASSERT_TRUE(writer.begin());
        ASSERT_TRUE(writer.finish());
    }
    {
        FILE* f = std::fopen(archivePath.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::string bytes(4096, 0);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        const size_t at = bytes.find("damaged");
        ASSERT_NE(at, std::string::npos);
        std::fseek(f, long(at), SEEK_SET);
        std::fputc('D', f);
        std::fclose(f);
    }
    const std::string commentErrors = consoleErrors([&] {
        Archive archive;
        ASSERT_TRUE(archive.openArchive(archivePath.c_str(), nullptr));
        GrowArray<char> comment;
        EXPECT_FALSE(readComment(archive, comment));
    });
    EXPECT_EQ(commentErrors, "CRC failed in the service block CMT\n");
}

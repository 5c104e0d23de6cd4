/*
 * Checks the Linux FileSystem against its contract in a fresh temporary folder per test. Also
 * checks that FaultyFileSystem injects disk-full and write faults into real files while other
 * files stay real.
 */
#include "platform/file_system.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/testing/faulty_file_system.h"
#include "platform/testing/temp_folder.h"

namespace platform {
namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  // The process-wide instance is shared by every test, so a test that changes the current folder
  // must set it back.
  FileSystem& fs = FileSystem::Default();
  testing::TempFolder dir{"kalivo-fs"};
};

TEST_F(FileSystemTest, WriteModesAndReading) {
  const std::string path = dir.File("report.txt");
  ASSERT_EQ(WriteWholeFile(fs, path, "eins\r\n"), ERROR_SUCCESS);
  ASSERT_EQ(WriteWholeFile(fs, path, "zwei\r\n", WriteMode::Append), ERROR_SUCCESS);
  std::string text;
  ASSERT_EQ(fs.ReadFile(path, text), ERROR_SUCCESS);
  EXPECT_EQ(text, "eins\r\nzwei\r\n");
  std::uint64_t size = 0;
  ASSERT_EQ(fs.FileSize(path, size), ERROR_SUCCESS);
  // "eins" plus CR LF is 6 bytes, and twice that is 12, so line ends are written unchanged.
  EXPECT_EQ(size, 12u);

  // A new file never replaces one: the content stays.
  EXPECT_EQ(WriteWholeFile(fs, path, "x", WriteMode::CreateNew), ERROR_FILE_EXISTS);
  ASSERT_EQ(WriteWholeFile(fs, path, "neu"), ERROR_SUCCESS);
  ASSERT_EQ(fs.ReadFile(path, text), ERROR_SUCCESS);
  EXPECT_EQ(text, "neu");
}

TEST_F(FileSystemTest, FoldersRenamingAndRemoving) {
  const std::string sub = dir.File("a/b/c");
  ASSERT_EQ(fs.CreateFolders(sub), ERROR_SUCCESS);
  // Creating an existing folder again is success, not an error.
  EXPECT_EQ(fs.CreateFolders(sub), ERROR_SUCCESS);
  EXPECT_TRUE(fs.IsFolder(sub));
  EXPECT_FALSE(fs.IsFile(sub));
  ASSERT_EQ(WriteWholeFile(fs, sub + "/x.trc", "1"), ERROR_SUCCESS);
  EXPECT_TRUE(fs.IsFile(sub + "/x.trc"));
  ASSERT_EQ(fs.RenameFile(sub + "/x.trc", sub + "/x.trc.old"), ERROR_SUCCESS);
  EXPECT_FALSE(fs.Exists(sub + "/x.trc"));
  ASSERT_EQ(fs.RemoveFile(sub + "/x.trc.old"), ERROR_SUCCESS);
  EXPECT_EQ(fs.RemoveFile(sub + "/x.trc.old"), ERROR_FILE_NOT_FOUND);
  // Folders go only when empty, and never through RemoveFile.
  EXPECT_NE(fs.RemoveFile(sub), ERROR_SUCCESS);
  // a/b still holds c, so its removal is refused and c stays.
  EXPECT_EQ(fs.RemoveFolder(dir.File("a/b")), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(fs.IsFolder(sub));
  ASSERT_EQ(fs.RemoveFolder(sub), ERROR_SUCCESS);
  EXPECT_FALSE(fs.Exists(sub));
  // A removed folder answers ERROR_FILE_NOT_FOUND, while a missing parent gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(fs.RemoveFolder(sub), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fs.RemoveFolder(dir.File("fehlt/c")), ERROR_PATH_NOT_FOUND);
  // "." and "b/.." drop out lexically, leaving the same string dir.File built for a/b/c.
  EXPECT_EQ(fs.AbsolutePath(dir.String() + "/a/./b/../b/c"), sub);
}

TEST_F(FileSystemTest, ProgramFilesAndTheCurrentFolder) {
  const std::string doc = dir.File("brief.txt"), program = dir.File("start.sh");
  ASSERT_EQ(WriteWholeFile(fs, doc, "x"), ERROR_SUCCESS);
  ASSERT_EQ(WriteWholeFile(fs, program, "#!/bin/sh\n"), ERROR_SUCCESS);
  ASSERT_EQ(::chmod(doc.c_str(), 0644), 0);
  // Only the owner's execute bit separates the two files: 0744 against 0644.
  ASSERT_EQ(::chmod(program.c_str(), 0744), 0);
  ASSERT_EQ(::symlink(program.c_str(), dir.File("verweis").c_str()), 0);
  EXPECT_TRUE(fs.IsProgramFile(program));
  EXPECT_TRUE(fs.IsProgramFile(dir.File("verweis")));
  EXPECT_FALSE(fs.IsProgramFile(doc));
  EXPECT_FALSE(fs.IsProgramFile(dir.String()));  // a folder's x bit is no program
  EXPECT_FALSE(fs.IsProgramFile(dir.File("fehlt")));

  const std::string before = fs.AbsolutePath(".");
  // Results are kept in variables and checked only after the old folder is restored, so the shared
  // current folder is back before the checks run.
  ASSERT_EQ(fs.SetCurrentFolder(dir.String()), ERROR_SUCCESS);
  const bool relativeFound = fs.IsFile("brief.txt");
  EXPECT_EQ(fs.SetCurrentFolder(dir.File("fehlt")), ERROR_PATH_NOT_FOUND);
  // The failed switch to a missing folder must leave the current folder where it was.
  const std::string during = fs.AbsolutePath(".");
  ASSERT_EQ(fs.SetCurrentFolder(before), ERROR_SUCCESS);
  EXPECT_TRUE(relativeFound);
  EXPECT_EQ(during, fs.AbsolutePath(dir.String() + "/."));
}

TEST_F(FileSystemTest, ErrorsCarryTheirWindowsMeaning) {
  std::unique_ptr<WritableFile> file;
  std::string text;
  std::uint64_t size = 0;
  EXPECT_EQ(fs.OpenForWriting(dir.File("fehlt/r.txt"), WriteMode::Truncate, file),
            ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(fs.ReadFile(dir.File("r.txt"), text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fs.ReadFile(dir.File("fehlt/r.txt"), text), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(fs.FileSize(dir.File("r.txt"), size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fs.OpenForWriting(dir.String(), WriteMode::Append, file), ERROR_ACCESS_DENIED);

  // A device without space answers as a full disk does.
  ASSERT_EQ(fs.OpenForWriting("/dev/full", WriteMode::Append, file), ERROR_SUCCESS);
  EXPECT_EQ(file->Append("x"), ERROR_DISK_FULL);
  EXPECT_EQ(FileErrorText(ERROR_DISK_FULL), "Der Datenträger ist voll.");

  if (::geteuid() != 0) {  // root writes everywhere
    std::filesystem::create_directories(dir.Path() / "ro");
    // The owner may read and enter the folder but not write it, so creating a file inside is
    // denied.
    std::filesystem::permissions(
        dir.Path() / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(fs.OpenForWriting(dir.File("ro/r.txt"), WriteMode::Truncate, file),
              ERROR_ACCESS_DENIED);
    std::filesystem::permissions(dir.Path() / "ro", std::filesystem::perms::owner_all);
  }
}

TEST_F(FileSystemTest, FaultyFileSystemKeepsWhatFitAndFailsFromThenOn) {
  testing::FaultyFileSystem faulty(fs);
  // As the checks below show, the fault hits report.txt after its first 7 bytes, which "Zeile1\n"
  // fills exactly, and leaves other.log untouched.
  faulty.FailAfterBytes(7, ERROR_DISK_FULL, "report");
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(faulty.OpenForWriting(dir.File("report.txt"), WriteMode::Truncate, file),
            ERROR_SUCCESS);
  EXPECT_EQ(file->Append("Zeile1\n"), ERROR_SUCCESS);
  EXPECT_EQ(file->Append("Zeile2\n"), ERROR_DISK_FULL);
  EXPECT_EQ(file->Append("Zeile3\n"), ERROR_DISK_FULL);
  // Close still succeeds, and the failed appends add nothing, so only the first line is in the
  // file.
  EXPECT_EQ(file->Close(), ERROR_SUCCESS);
  EXPECT_EQ(dir.Read("report.txt"), "Zeile1\n");
  // Other files stay real.
  EXPECT_EQ(WriteWholeFile(faulty, dir.File("other.log"), "ganz"), ERROR_SUCCESS);
  EXPECT_EQ(dir.Read("other.log"), "ganz");

  // Appends() counts the appends so far; adding 2 makes the second append from now fail, so "a"
  // passes and "b" gets ERROR_WRITE_FAULT.
  faulty.FailOnAppend(faulty.Appends() + 2, ERROR_WRITE_FAULT);
  ASSERT_EQ(faulty.OpenForWriting(dir.File("b.txt"), WriteMode::Truncate, file), ERROR_SUCCESS);
  EXPECT_EQ(file->Append("a"), ERROR_SUCCESS);
  EXPECT_EQ(file->Append("b"), ERROR_WRITE_FAULT);
  // Dropping the handle without Close closes the file on destruction, and the accepted "a" stays.
  file.reset();
  EXPECT_EQ(dir.Read("b.txt"), "a");
}

}  // namespace
}  // namespace platform

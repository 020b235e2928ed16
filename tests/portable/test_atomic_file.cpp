// kalvoran-check's --output writer on the system the test runs on: the
// report is replaced whole while a reader holds the old one open, or not at
// all. On Windows a reader that does not share deletion (Go's os.Open, as
// windows_exporter's textfile collector opens the files) refuses the
// replacement while it holds the file: the writer waits for it a bounded
// time, then gives up and keeps the old report.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "tests/portable/HeldFile.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A report big enough to take several writes, every line different, so a
// torn or mixed file cannot pass for it.
std::string reportNumbered(int generation) {
  std::string report;
  for (int line = 0; line < 4000; ++line)
    report += "kalvoran_modem_working{port=\"" + std::to_string(line) + "\"} " + std::to_string(generation) + "\n";
  return report;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

long long msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Each case in a new, empty folder whose name holds a blank, with the old
// report already in it.
class AtomicReport : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kalvoran report ") + test->name();
    for (char& c : name)
      if (c == '/') c = '_';
    FFolder = fs::temp_directory_path() / name;
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
    FReport = FFolder / "kalvoran.prom";
    ASSERT_EQ(check::writeFileAtomically(FReport.string(), reportNumbered(1)), "");
  }
  void TearDown() override {
    FLock.release();
    fs::remove_all(FFolder);
  }
  fs::path FFolder;
  fs::path FReport;
  heldfile::FolderLock FLock;
};

TEST_F(AtomicReport, ReplacesWholeAndLeavesNothingElse) {
  ASSERT_EQ(check::writeFileAtomically(FReport.string(), reportNumbered(2)), "");
  EXPECT_EQ(contentsOf(FReport), reportNumbered(2));
  EXPECT_EQ(namesIn(FFolder), std::vector<std::string>{"kalvoran.prom"});
}

// A device is no report: it is refused and left as it is (as root on
// Linux the rename would otherwise replace the host's /dev/null).
TEST(AtomicReportTarget, ADeviceIsRefused) {
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  const std::string error = check::writeFileAtomically(device, "x\n");
  EXPECT_NE(error.find("is no regular file"), std::string::npos) << error;
  EXPECT_EQ(check::refusalOfTarget(device), error);
}

TEST_F(AtomicReport, MissingFolderGivesItsReason) {
  const std::string error = check::writeFileAtomically((FFolder / "gone" / "kalvoran.prom").string(), "x\n");
  EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;
  EXPECT_EQ(namesIn(FFolder), std::vector<std::string>{"kalvoran.prom"});
}

// A folder this process may not add files to: the writer says why and the
// old report stays whole.
TEST_F(AtomicReport, UnwritableFolderKeepsTheOldReport) {
  const std::string refused = FLock.lock(FFolder);
  if (!refused.empty()) GTEST_SKIP() << refused;
  const std::string error = check::writeFileAtomically(FReport.string(), reportNumbered(2));
  EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;
  EXPECT_NE(error.find(FFolder.filename().string()), std::string::npos) << error;
  FLock.release();
  EXPECT_EQ(contentsOf(FReport), reportNumbered(1));
  EXPECT_EQ(namesIn(FFolder), std::vector<std::string>{"kalvoran.prom"});
}

struct HeldCase {
  const char* name;
  heldfile::Sharing sharing;
  int holdMs;         // the reader closes its handle after this long, or once the writer is done
  bool replaced;      // the new report is in place afterwards
  long long leastMs;  // the writer took at least this long
  long long mostMs;   // and less than this
};

class AtomicReportHeld : public AtomicReport, public ::testing::WithParamInterface<HeldCase> {};

// Whatever the outcome, the file read afterwards is one whole report, the
// held handle read the old one whole, and no temporary file is left.
TEST_P(AtomicReportHeld, ReplacesOrKeepsWhileAReaderHoldsIt) {
  const HeldCase& held = GetParam();
  heldfile::HeldFile reader(FReport, held.sharing);
  ASSERT_TRUE(reader.isOpen()) << reader.error();
  // A writer that needs no patience (a rename that does not wait for
  // readers) is held throughout all the same: the reader lets go only once
  // it has returned.
  std::promise<void> written;
  std::thread closer([&, writerDone = written.get_future()] {
    writerDone.wait_for(std::chrono::milliseconds(held.holdMs));
    EXPECT_EQ(reader.readAll(), reportNumbered(1));
    reader.close();
  });
  const auto start = std::chrono::steady_clock::now();
  const std::string error = check::writeFileAtomically(FReport.string(), reportNumbered(2));
  const long long tookMs = msSince(start);
  written.set_value();
  closer.join();
  EXPECT_EQ(error.empty(), held.replaced) << error;
  EXPECT_EQ(contentsOf(FReport), reportNumbered(held.replaced ? 2 : 1));
  EXPECT_EQ(namesIn(FFolder), std::vector<std::string>{"kalvoran.prom"});
  EXPECT_GE(tookMs, held.leastMs);
  EXPECT_LT(tookMs, held.mostMs);
  if (!held.replaced) {
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  }
}

// The writer's patience is 2 s; a busy machine may add to it, never 13 s.
#ifdef _WIN32
// Go's os.Open shares reading and writing, not deletion: the writer waits
// for it to let go. A reader that also shares deletion lets the file be
// replaced under it at once (a writer that waited for it would wait its 4 s).
const HeldCase kHeldCases[] = {
    {"SharesDeletion_HeldThroughout", heldfile::Sharing::ReadWriteDelete, 4000, true, 0, 3000},
    {"LikeGo_LetsGoSoon", heldfile::Sharing::ReadWrite, 500, true, 400, 15000},
    {"LikeGo_HeldPastThePatience", heldfile::Sharing::ReadWrite, 4000, false, 1900, 15000},
    {"ReadOnlySharing_HeldPastThePatience", heldfile::Sharing::Read, 4000, false, 1900, 15000},
};
#else
// A POSIX rename never waits for readers.
const HeldCase kHeldCases[] = {
    {"HeldThroughout", heldfile::Sharing::ReadWriteDelete, 4000, true, 0, 3000},
};
#endif

INSTANTIATE_TEST_SUITE_P(Readers, AtomicReportHeld, ::testing::ValuesIn(kHeldCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Exercises clsVlXswap and clsVlPrivat against a HostScript, which answers each sent command from
 * its `replies` map and counts attaches (`begins`), detaches (`ends`), held sections (`depth`) and
 * releases of sections not held (`unownedReleases`). A RegistryFolder supplies the registry in
 * which the task number is kept. The tests check how commands are spelled and how replies map to
 * error numbers. They also check that every failure leaves no section held and none released
 * twice, that a lost host is detached and attached again on the next call, and how the task number
 * is checked and read from the registry.
 */
#include "bridge/transport.h"

#include <gtest/gtest.h>

#include "bridge/data_layer.h"
#include "bridge/testing/scripted_host.h"

namespace bridge {
namespace {

using testing::ErrorOf;
using testing::HostScript;
using testing::kKalivoKey;
using testing::MakeTransport;
using testing::RegistryFolder;

// Each test gets a new script and registry. SetUp selects task 7, so the first operation attaches
// with 7.
struct Transport : ::testing::Test {
  std::shared_ptr<HostScript> host = std::make_shared<HostScript>();
  RegistryFolder reg;
  clsVlXswap x = MakeTransport(host, reg);
  void SetUp() override { x.SetVelmoraTask(7); }
};

TEST_F(Transport, LoadPatientCommandForms) {
  struct {
    std::int32_t patient, practice;
    const char* command;
  } cases[] = {{4711, 2, "$PLD4711-2"}, {4711, 0, "$PLD4711"}, {0, 2, "$PLD"}, {-3, 2, "$PLD"}};
  for (const auto& c : cases) {
    host->replies[c.command] = "OK";
    x.LoadPatient(c.patient, c.practice);
    EXPECT_EQ(host->sent.back(), c.command);
  }
  EXPECT_EQ(host->begins, std::vector<int>{7});  // attached once, on first use
  // A depth of 0 means each section the four loads took was released.
  EXPECT_EQ(host->depth, 0);
}

TEST_F(Transport, RepliesAndTheirErrors) {
  // Replies are keyed by the exact command text. A "NO" to a load gives 15, and "EAccessLCK" to a
  // lock gives 16.
  host->replies = {{"$PLD5-1", "NO"}, {"$LCK", "EAccessLCK"}, {"$IPNx", "ENoMatch"}};
  EXPECT_EQ(ErrorOf([&] { x.LoadPatient(5, 1); }), 15);
  EXPECT_EQ(ErrorOf([&] { x.LockPatient(); }), 16);
  // Any other error reply to a lock gives 17, with the reply text quoted in the description.
  host->replies["$LCK"] = "E42";
  try {
    x.LockPatient();
    FAIL();
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, 17);
    EXPECT_EQ(e.description, "Fehler E42: Blockieren der Patientendaten fehlgeschlagen");
    EXPECT_EQ(e.source, "VL2KA.DLL");
  }
  host->replies["$LCK"] = "OK";
  x.LockPatient();
  // The "ENoMatch" scripted for "$IPNx" yields an empty list rather than an error.
  EXPECT_EQ(x.IPliste("x"), "");
  EXPECT_EQ(x.FeldLaden("#ptt"), "");  // empty reply
  EXPECT_EQ(host->depth, 0) << "every section released once";
}

TEST_F(Transport, FailuresOfTheLibraryReleaseTheSectionOnce) {
  struct Case {
    const char* what;
    std::function<void(HostScript&)> arrange;
    int error;
  } cases[] = {
      {"send fails", [](HostScript& h) { h.sendFails = true; }, 11},
      {"receive fails", [](HostScript& h) { h.receiveFails = true; }, 11},
      {"negative length", [](HostScript& h) { h.receiveCount = -1; }, 22},
      {"release fails", [](HostScript& h) { h.rstExclResult = 0; }, 24},
      {"client mutex not obtained", [](HostScript& h) { h.setExclResult = 0; }, 23},
  };
  // Each case uses its own script, so a failure flag set for one case cannot carry into the next.
  for (const Case& c : cases) {
    auto h = std::make_shared<HostScript>();
    c.arrange(*h);
    clsVlXswap t = MakeTransport(h, reg);
    t.SetVelmoraTask(3);
    EXPECT_EQ(ErrorOf([&] { t.FeldLaden("#pnr"); }), c.error) << c.what;
    // Even when the library fails midway, the section taken for the call must be released.
    EXPECT_EQ(h->depth, 0) << c.what;
  }
}

// Every member that takes the client mutex, through the transport or the data layer.
const std::pair<const char*, std::function<void(clsVlPrivat&)>> kExclusiveMembers[] = {
    {"LoadPatient", [](clsVlPrivat& d) { d.Transport().LoadPatient(4711, 2); }},
    {"LockPatient", [](clsVlPrivat& d) { d.Transport().LockPatient(); }},
    {"FeldLaden", [](clsVlPrivat& d) { d.Transport().FeldLaden("#pnr"); }},
    {"IPliste", [](clsVlPrivat& d) { d.Transport().IPliste("A;B;;1;PM"); }},
    {"DDEend", [](clsVlPrivat& d) { d.endSrvTask(); }},
    {"GetActualPraxisNr", [](clsVlPrivat& d) { d.GetActualPraxisNr(); }},
    {"GetActualPatientNr",
     [](clsVlPrivat& d) {
       std::int32_t prx = 0;
       d.GetActualPatientNr(prx);
     }},
    {"GetPatientData", [](clsVlPrivat& d) { d.GetPatientData(4711, 2); }},
    {"GetPatientFirst", [](clsVlPrivat& d) { d.GetPatientFirst("A", "B"); }},
};

// Runs every exclusive member against each abandonment outcome and checks both that nothing stays
// owned and that nothing is released twice.
TEST(TransportAbandoned, EachExclusiveMemberReleasesAnAbandonedMutexExactlyOnce) {
  struct Outcome {
    const char* what;
    std::function<void(HostScript&)> arrange;
    int error;  // 0: the call goes on and succeeds
  } outcomes[] = {
      {"taken afresh", [](HostScript& h) { h.abandonments = 1; }, 0},
      {"abandoned twice", [](HostScript& h) { h.abandonments = 2; }, 23},
      {"then the host is lost",
       [](HostScript& h) {
         h.abandonments = 1;
         h.sendFails = true;
       },
       11},
  };
  for (const auto& entry : kExclusiveMembers) {
    // Named copies: clang 14 does not let a lambda capture a structured binding.
    const auto& member = entry.first;
    const auto& call = entry.second;
    for (const Outcome& o : outcomes) {
      auto h = std::make_shared<HostScript>();
      // Replies cover every command the listed members send, so the "taken afresh" outcome can run
      // to success.
      h->replies = {{"$PLD4711-2", "OK"}, {"$LCK", "OK"}, {"#pnr", "1"}, {"#prx", "1"},
                    {"#ptd4", "01.01.2000"}};
      RegistryFolder reg;
      // Each iteration uses a new registry as well, so no task number written by one member
      // reaches the next.
      clsVlPrivat data(MakeTransport(h, reg));
      data.setSrvTaskNr(3);
      o.arrange(*h);
      EXPECT_EQ(ErrorOf([&] { call(data); }), o.error) << member << ", " << o.what;
      EXPECT_EQ(h->depth, 0) << member << ", " << o.what << ": still owned";
      EXPECT_EQ(h->unownedReleases, 0) << member << ", " << o.what << ": released twice";
    }
  }
}

TEST_F(Transport, LostHostIsLetGoAfterTheLastSectionSoTheNextCallAttachesAfresh) {
  RegistryFolder reg2;
  auto h = std::make_shared<HostScript>();
  h->replies = {{"$PLD4711-2", "OK"}};
  clsVlPrivat data(MakeTransport(h, reg2));
  data.setSrvTaskNr(3);
  // First the send fails, then the receive. Both give 11 and must detach exactly once, and only
  // after every nested section has been released.
  for (bool sendFails : {true, false}) {
    h->sendFails = sendFails;
    h->receiveFails = !sendFails;
    const int ends = h->ends;
    EXPECT_EQ(ErrorOf([&] { data.GetPatientData(4711, 2); }), 11);
    EXPECT_EQ(h->ends, ends + 1) << "detached";
    EXPECT_EQ(h->depthAtEnd, 0) << "only after the nested sections were released";
    EXPECT_FALSE(data.Transport().Connected());
  }
  h->sendFails = h->receiveFails = false;
  h->replies["#prx"] = "2";
  EXPECT_EQ(data.GetActualPraxisNr(), 2);
  // Three attaches, all with task 3: one per call, because each failure let the host go.
  EXPECT_EQ(h->begins, (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(h->depth, 0);
}

TEST_F(Transport, TaskNumberSelectionAndConnection) {
  // Both -1 and 1024 are refused with 10 and leave the task at 7.
  EXPECT_EQ(ErrorOf([&] { x.SetVelmoraTask(-1); }), 10);
  EXPECT_EQ(ErrorOf([&] { x.SetVelmoraTask(1024); }), 10);
  EXPECT_EQ(x.VelmoraTask(), 7);
  x.FeldLaden("#prx");
  // Selecting the task already in use neither detaches nor counts as a new attach.
  x.SetVelmoraTask(7);  // same task: connection kept
  EXPECT_EQ(host->ends, 0);
  EXPECT_TRUE(x.Connected());
  x.SetVelmoraTask(8);  // another: detach first, attach on the next operation
  EXPECT_EQ(host->ends, 1);
  EXPECT_FALSE(x.Connected());
  x.FeldLaden("#prx");
  EXPECT_EQ(host->begins, (std::vector<int>{7, 8}));
  // The newly selected task is stored as a DWORD under the user key.
  EXPECT_EQ(reg.Registry().ReadDword(platform::HKEY_CURRENT_USER, kKalivoKey, "ServerTaskNr"), 8u);

  // Attaching fails with -1, so the next operation raises 11 and stays disconnected.
  host->beginResult = -1;
  x.SetVelmoraTask(9);
  EXPECT_EQ(ErrorOf([&] { x.FeldLaden("#prx"); }), 11);
  EXPECT_FALSE(x.Connected());

  RegistryFolder otherRegistry;
  clsVlXswap fresh = MakeTransport(std::make_shared<HostScript>(), otherRegistry);
  EXPECT_EQ(ErrorOf([&] { fresh.FeldLaden("#prx"); }), 10) << "task starts at -1";
}

TEST_F(Transport, EndSendsEndAndDetaches) {
  x.DDEend();
  EXPECT_EQ(host->sent, std::vector<std::string>{"$END"});
  EXPECT_EQ(host->depth, 0);
  EXPECT_FALSE(x.Connected());
}

// Missing or non-numeric values raise 13, and the task is then not checked. "-3" raises 5 and 2000
// raises 10, yet both are still stored as the task. Text "12" and DWORD 7 are accepted.
TEST(TransportSettings, InitTaskNumberFromTheRegistry) {
  struct Case {
    const char* what;
    std::optional<platform::RegistryValue> value;
    int error;
    int task;
  } cases[] = {
      {"missing", std::nullopt, 13, -1},
      {"not a number", platform::RegistryValue::String("abc"), 13, -1},
      {"negative", platform::RegistryValue::String("-3"), 5, -3},
      {"too large", platform::RegistryValue::Dword(2000), 10, 2000},
      {"text", platform::RegistryValue::String("12"), 0, 12},
      {"dword", platform::RegistryValue::Dword(7), 0, 7},
  };
  for (const Case& c : cases) {
    RegistryFolder reg;
    if (c.value)
      reg.Registry().WriteValue(platform::HKEY_CURRENT_USER, kKalivoKey, "ServerTaskNr", *c.value);
    clsVlXswap t = MakeTransport(std::make_shared<HostScript>(), reg);
    EXPECT_EQ(ErrorOf([&] { t.initTaskNumber(); }), c.error) << c.what;
    // After error 13 the task is not checked.
    if (c.error != 13) {
      EXPECT_EQ(t.VelmoraTask(), c.task) << c.what;
    }
  }
}

// The machine key is read only while the user key is absent. Once the user key exists, even
// holding just another value, a missing value reads as "". A binary value also reads as "".
TEST(TransportSettings, MachineKeyOnlyWhenTheUserKeyIsMissing) {
  RegistryFolder reg;
  BridgeSettings settings(reg.Registry());
  reg.Registry().WriteDword(platform::HKEY_LOCAL_MACHINE, kKalivoKey, "ServerTaskNr", 5);
  EXPECT_EQ(settings.Read("Kalivo", "ServerTaskNr"), "5");
  reg.Registry().WriteString(platform::HKEY_CURRENT_USER, kKalivoKey, "Other", "x");
  EXPECT_EQ(settings.Read("Kalivo", "ServerTaskNr"), "") << "user key exists: no fallback";
  reg.Registry().WriteValue(platform::HKEY_CURRENT_USER, kKalivoKey, "Bin",
                            platform::RegistryValue::Binary({1, 2}));
  EXPECT_EQ(settings.Read("Kalivo", "Bin"), "");
  // Write returns 0, and the value it writes is read back from the user key.
  EXPECT_EQ(settings.Write("Kalivo", "ServerTaskNr", 9), 0);
  EXPECT_EQ(settings.Read("Kalivo", "ServerTaskNr"), "9");
}

}  // namespace
}  // namespace bridge

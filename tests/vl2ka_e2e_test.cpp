// The bridge end to end: libvl2ka.so registered with kalivo-regsvr in a private registry,
// created by ProgID (in this process and through vl2ka-client), talking through libXswap.so to
// the host simulator in a process of its own.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "automation/client.h"
#include "bridge/data_layer.h"
#include "platform/kernel_objects.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"
#include "tools/hostsim/testing/simulator_process.h"
#include "xswap/transfer_area.h"

namespace bridge {
namespace {

// Task numbers the bridge accepts, spread by process so that parallel test runs do not meet;
// fixed at the first call, so that a forked child uses its parent's.
int Task() {
  static const int task = 100 + getpid() % 900;
  return task;
}

struct Result {
  int status;
  std::string out, err;
};

class Vl2ka : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("KALIVO_REGISTRY_DIR", dir_);
    ASSERT_EQ(Run(std::string(REGSVR) + " " + VL2KA_LIBRARY).status, 0);
  }

  Result Run(const std::string& command) {
    const int status = std::system((command + " >" + dir_ + "/out 2>" + dir_ + "/err").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read("out"), Read("err")};
  }
  Result Client(const std::string& args) { return Run(std::string(CLIENT) + " " + args); }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::unique_ptr<hostsim::testing::SimulatorProcess> Simulator(
      std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--log", dir_ + "/host.log"});
    auto sim = std::make_unique<hostsim::testing::SimulatorProcess>(SIMULATOR, Task(), PATIENTS,
                                                                    std::move(extra));
    EXPECT_TRUE(sim->ready());
    return sim;
  }
  std::string task() const { return std::to_string(Task()); }

  platform::testing::TempFolder temp_{"vl2ka"};
  const std::string dir_ = temp_.String();
  platform::testing::ScopedEnv env_;
};

TEST_F(Vl2ka, ClientDrivesEveryMemberAgainstTheSimulator) {
  EXPECT_EQ(Client("version").out, "1.0.8\n") << "no host needed";
  const Result noTask = Client("praxis");
  EXPECT_EQ(noTask.status, 1);
  EXPECT_EQ(noTask.err, "Fehler 10: Fehlerhafte Tasknummer (VL2KA.DLL)\n");
  EXPECT_EQ(Client("--task -1 version").status, 1);
  EXPECT_EQ(Client("--task 1024 version").err, "Fehler 10: Fehlerhafte Tasknummer (VL2KA.DLL)\n");

  auto sim = Simulator();
  EXPECT_EQ(Client("--task " + task() + " current").out, "4711\t2\n");
  const Result patient = Client("--task " + task() + " patient 4711 --praxis 2");
  ASSERT_EQ(patient.status, 0) << patient.err;
  for (const char* line : {"patnum\t4711\n", "prxnum\t2\n", "patnam\tBerg\n", "patvnm\tAnna\n",
                           "patgeb\t07.03.1955\n", "patort\tMünchen\n", "patvip\t1\n"}) {
    EXPECT_NE(patient.out.find(line), std::string::npos) << line << patient.out;
  }
  EXPECT_EQ(patient.out.rfind("patnum", 0), 0u) << "keys in record order";

  // --init reads the task stored by --task; the default practice 1 is used without --praxis.
  const Result other = Client("--init patient 1234");
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.out.find("patnam\tMüller\n"), std::string::npos) << other.out;

  // The host's current patient is the one loaded last.
  EXPECT_EQ(Client("--init current").out, "1234\t1\n");
  EXPECT_EQ(Client("--init praxis").out, "1\n");

  const Result hits = Client("--init search Meier Anna --praxis -1");
  EXPECT_EQ(hits.status, 0) << hits.err;
  EXPECT_NE(hits.out.find("1234\t2\t"), std::string::npos) << hits.out;
  const Result none = Client("--init search Niemand Keiner");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "") << "ENoMatch is no error";

  EXPECT_EQ(Client("--init end").status, 0);
  // $END gets no reply, so the client may be gone before the host has logged it; a stopped host
  // has handled every command signalled before.
  EXPECT_EQ(sim->Stop(), 0);
  const std::string log = Read("host.log");
  for (const char* command : {"$PLD4711-2\n", "$PLD1234-1\n", "#pnr\n", "$IPNMeier;Anna;;;PM\n",
                              "$IPNNiemand;Keiner;;1;PM\n", "$END\n"}) {
    EXPECT_NE(log.find(command), std::string::npos) << command;
  }
}

TEST_F(Vl2ka, RecentlySelectedPatientAnswersWithoutTheHost) {
  auto sim = Simulator();
  platform::Registry::FromEnvironment().WriteString(platform::HKEY_CURRENT_USER,
                                                    "Software\\VELMORA Duzazevozerevu\\Kalivo",
                                                    "RecentlySelectedPatient", "1234-2");
  EXPECT_EQ(Client("--task " + task() + " current").out, "1234\t2\n");
  EXPECT_EQ(Read("host.log").find("#pnr"), std::string::npos);
}

TEST_F(Vl2ka, ObjectsOfOneProcessShareTheDataLayer) {
  const auto registry = platform::Registry::FromEnvironment();
  automation::Ref<automation::IDispatch> a = automation::CreateObject("vl2ka.clsVelmora", registry);
  automation::Ref<automation::IDispatch> b = automation::CreateObject("vl2ka.clsVelmora", registry);
  EXPECT_EQ(automation::Call(*b, "PraxisId").ToLong(), 1);
  automation::Put(*a, "PraxisId", runtime::Variant(3));
  EXPECT_EQ(automation::Call(*b, "PraxisId").ToLong(), 3);
  automation::Call(*a, "ClosePatient");
  EXPECT_EQ(automation::Call(*a, "PraxisId").ToLong(), 3);
  try {
    automation::Put(*b, "PraxisId", runtime::Variant(9));
    FAIL();
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, 101);
    EXPECT_EQ(e.description, "Fehlerhafte Praxisnummer");
    EXPECT_EQ(e.source, "VL2KA.DLL");
  }
}

TEST_F(Vl2ka, HostCrashingMidCallGivesElevenAndReleasesTheClientMutexOnce) {
  auto sim = Simulator({"--crash-after", "5"});
  clsVlPrivat data(
      clsVlXswap(MakeXswapLibraryPort(std::filesystem::path(VL2KA_LIBRARY).parent_path()),
                 BridgeSettings(platform::Registry::Default())));
  data.setSrvTaskNr(static_cast<std::int16_t>(Task()));
  try {
    data.GetPatientData(4711, 2);
    FAIL() << "no error";
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, 11);
    EXPECT_EQ(e.description, "Keine Antwort vom VELMORA-Task");
  }
  // Another thread gets the recursive client mutex only when this one holds it no more.
  long error = 0;
  auto mutex = platform::KernelObjects::Default().OpenMutex(
      xswap::TaskObjectName(static_cast<std::int16_t>(Task()), xswap::TaskObject::kClientMutex),
      error);
  ASSERT_TRUE(mutex);
  platform::WaitResult result = platform::WaitResult::kFailed;
  std::thread([&] {
    result = mutex->Wait(1000);
    if (result == platform::WaitResult::kSignalled) mutex->Release();
  }).join();
  EXPECT_EQ(result, platform::WaitResult::kSignalled);
  data.Transport().Terminate();  // let go of the dead host's objects, as a client would
}

TEST_F(Vl2ka, ClientMutexHeldElsewhereGivesTwentyThree) {
  auto sim = Simulator();
  const pid_t holder = fork();
  if (holder == 0) {
    long error = 0;
    auto mutex = platform::KernelObjects::Default().CreateMutex(
        xswap::TaskObjectName(static_cast<std::int16_t>(Task()), xswap::TaskObject::kClientMutex),
        false, error);
    if (!mutex || mutex->Wait(0) != platform::WaitResult::kSignalled) _exit(1);
    std::this_thread::sleep_for(std::chrono::seconds(8));
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int holderStatus = 0;
  ASSERT_EQ(waitpid(holder, &holderStatus, WNOHANG), 0)
      << "the holder ended early: " << holderStatus;
  const Result r = Client("--task " + task() + " praxis");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Fehler 23: VELMORA exklusiv in Benutzung (VL2KA.DLL)\n");
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

TEST_F(Vl2ka, RegistrationRoundTrip) {
  const auto registry = platform::Registry::FromEnvironment();
  const std::string clsid = "CLSID\\{ECF3495C-7755-11D8-AB0C-00104B651A7D}";
  EXPECT_EQ(registry.ReadString(platform::HKEY_CLASSES_ROOT, "vl2ka.clsVelmora\\CLSID", ""),
            "{ECF3495C-7755-11D8-AB0C-00104B651A7D}");
  EXPECT_EQ(registry.ReadString(platform::HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", ""),
            std::filesystem::canonical(VL2KA_LIBRARY).string());
  EXPECT_EQ(registry.ReadString(platform::HKEY_CLASSES_ROOT,
                                "Interface\\{FE4BC57B-90FC-4716-AF03-34E183EE8887}", ""),
            "_clsVelmora");
  EXPECT_TRUE(registry.KeyExists(platform::HKEY_CLASSES_ROOT,
                                 "TypeLib\\{ECF34956-7755-11D8-AB0C-00104B651A7D}\\1.1\\409"));

  ASSERT_EQ(Run(std::string(REGSVR) + " -u " + VL2KA_LIBRARY).status, 0);
  EXPECT_FALSE(registry.KeyExists(platform::HKEY_CLASSES_ROOT, clsid));
  EXPECT_FALSE(registry.KeyExists(platform::HKEY_CLASSES_ROOT, "vl2ka.clsVelmora"));
  const Result r = Client("version");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("nicht registriert"), std::string::npos) << r.err;
  EXPECT_EQ(Client("bogus").status, 2);
}

}  // namespace
}  // namespace bridge

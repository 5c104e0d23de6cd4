// The bridge end to end: libvl2ka.so registered with kalivo-regsvr in a private registry,
// created by ProgID (in this process and through vl2ka-client), talking through libXswap.so to
// the host simulator in a process of its own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "automation/client.h"
#include "bridge/data_layer.h"
#include "platform/kernel_objects.h"
#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"
#include "tools/hostsim/testing/simulator_process.h"
#include "xswap/testing/client_record.h"
#include "xswap/transfer_area.h"

namespace bridge {
namespace {

// Task numbers the bridge accepts, spread by process so that parallel test runs do not meet;
// fixed at the first call, so that a forked child uses its parent's.
int Task() {
  static const int task = 100 + getpid() % 900;
  return task;
}
const xswap::testing::ClientRecordCleanup kRecordCleanup(static_cast<std::int16_t>(Task()));

struct Result {
  int status;
  std::string out, err;
};

// A `vl2ka-client --task N -` session: one object driven line by line through its standard input.
class Session {
 public:
  explicit Session(const std::string& task) {
    signal(SIGPIPE, SIG_IGN);  // a session that ended must fail the test, not end it
    int in[2], out[2];
    // Close-on-exec, so that no later child keeps this session's input open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = CLIENT, taskFlag = "--task", taskValue = task, dash = "-";
    char* argv[] = {program.data(), taskFlag.data(), taskValue.data(), dash.data(), nullptr};
    if (posix_spawn(&pid_, CLIENT, &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = fdopen(in[1], "w");
    output_ = fdopen(out[0], "r");
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (pid_ > 0) End();
  }

  // The block of one command without its "# " line. "version" needs no host, so its block
  // marks where the command's block ends.
  std::string Ask(const std::string& command) {
    std::fprintf(input_, "%s\nversion\n", command.c_str());
    std::fflush(input_);
    std::string block;
    char line[4096];
    if (!std::fgets(line, sizeof line, output_) || "# " + command + "\n" != line)
      return "<kein Block>";
    while (std::fgets(line, sizeof line, output_)) {
      if (std::string(line) == "# version\n") {
        std::fgets(line, sizeof line, output_);
        return block;
      }
      block += line;
    }
    return block + "<Ende>";
  }
  // Closes the input; the exit status.
  int End() {
    std::fclose(input_);
    std::fclose(output_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
};

// A forked child that ends owning the client mutex of the task (a client that crashed in its
// section).
void DieHoldingTheClientMutex() {
  const pid_t child = fork();
  if (child == 0) {
    long error = 0;
    auto mutex = platform::KernelObjects::Default().CreateMutex(
        xswap::TaskObjectName(static_cast<std::int16_t>(Task()), xswap::TaskObject::kClientMutex),
        false, error);
    _exit(mutex && mutex->Wait(0) == platform::WaitResult::kSignalled ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// True when this process can take the client mutex within a second (a held one would time out).
bool ClientMutexFree() {
  long error = 0;
  auto mutex = platform::KernelObjects::Default().CreateMutex(
      xswap::TaskObjectName(static_cast<std::int16_t>(Task()), xswap::TaskObject::kClientMutex),
      false, error);
  if (!mutex) return false;
  const platform::WaitResult r = mutex->Wait(1000);
  if (r == platform::WaitResult::kTimeout || r == platform::WaitResult::kFailed) return false;
  mutex->Release();
  return true;
}

class Vl2ka : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("KALIVO_REGISTRY_DIR", dir_);
    ASSERT_EQ(Run({REGSVR, VL2KA_LIBRARY}).status, 0);
  }

  Result Run(const std::vector<std::string>& argv, const std::string& input = {}) {
    const platform::testing::ProgramResult run = platform::testing::RunProgram(argv, input);
    return {run.exit, run.out, run.err};
  }
  // vl2ka-client with `args` split at blanks.
  Result Client(const std::string& args) {
    std::vector<std::string> argv{CLIENT};
    std::istringstream words(args);
    for (std::string word; words >> word;) argv.push_back(word);
    return Run(argv);
  }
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
  // The transport has let go of the dead host's objects; another thread gets the recursive
  // client mutex only when this one holds it no more.
  EXPECT_FALSE(data.Transport().Connected());
  long error = 0;
  auto mutex = platform::KernelObjects::Default().CreateMutex(
      xswap::TaskObjectName(static_cast<std::int16_t>(Task()), xswap::TaskObject::kClientMutex),
      false, error);
  ASSERT_TRUE(mutex);
  platform::WaitResult result = platform::WaitResult::kFailed;
  std::thread([&] {
    result = mutex->Wait(1000);
    if (result == platform::WaitResult::kSignalled) mutex->Release();
  }).join();
  EXPECT_EQ(result, platform::WaitResult::kSignalled);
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

TEST_F(Vl2ka, SessionRunsEachLineAndGoesOnAfterAnError) {
  auto sim = Simulator();
  const Result r = Run({CLIENT, "--task", task(), "-"}, "current\npatient 0\n\nunsinn\npraxis");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "# current\n4711\t2\n"
            "# patient 0\nFehler 100: Fehlerhafte Patientenummer (VL2KA.DLL)\n"
            "# unsinn\nUnbekannter oder unvollständiger Befehl; die Befehle zeigt --help.\n"
            "# praxis\n2\n");
  EXPECT_EQ(Run({CLIENT, "--task", task(), "-"}, "praxis\n").status, 0);
}

TEST_F(Vl2ka, KilledClientsNeverHandTheirRepliesToTheNextClient) {
  // The host answers after a second; two clients die in turn inside their waits: the first
  // waiting for the reply to its load of patient 1234, the second for the client mutex or
  // while taking over the first one's exchange.
  auto sim = Simulator({"--delay", "1000"});
  for (int killAfterMs : {500, 300}) {
    platform::testing::BackgroundProgram client;
    std::string error;
    ASSERT_TRUE(
        client.Start({CLIENT, "--task", task(), "patient", "1234", "--praxis", "1"}, {}, &error))
        << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
    client.KillAndReap(SIGKILL);
  }
  // Without draining, "#pnr" would be answered with the dead client's "OK" (error 13), or with
  // another patient's data. The next client waits only for the host's late answer and its own
  // (a second each), never for a client that died or for a drain to give up (30 s).
  const auto start = std::chrono::steady_clock::now();
  const Result current = Client("--task " + task() + " current");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(current.status, 0) << current.err << Read("host.log");
  EXPECT_EQ(current.out, "1234\t1\n");
  EXPECT_EQ(Client("--task " + task() + " praxis").out, "1\n");
}

TEST_F(Vl2ka, AbandonedClientMutexIsReleasedByEachExclusiveMember) {
  auto sim = Simulator();
  Session session(task());
  const struct {
    const char* command;
    const char* block;
  } members[] = {
      {"praxis", "2\n"},
      {"current", "4711\t2\n"},
      {"search Meierhofer Annabell", "815\t1\tMeierhofer, Annabell\t15.06.87\t15.06.1987\n"},
      {"patient 1234 --praxis 1", nullptr},  // the whole record
      {"end", ""},
  };
  for (const auto& m : members) {
    DieHoldingTheClientMutex();
    const std::string block = session.Ask(m.command);
    if (m.block) {
      EXPECT_EQ(block, m.block) << m.command;
    } else {
      EXPECT_NE(block.find("patnam\tMüller\n"), std::string::npos) << block;
    }
    EXPECT_TRUE(ClientMutexFree()) << m.command << ": the session still holds it";
  }
  EXPECT_EQ(session.End(), 0);
}

TEST_F(Vl2ka, SearchWithoutHitsAfterOneWithHitsGivesNothing) {
  auto sim = Simulator();
  clsVlPrivat data(
      clsVlXswap(MakeXswapLibraryPort(std::filesystem::path(VL2KA_LIBRARY).parent_path()),
                 BridgeSettings(platform::Registry::Default())));
  data.setSrvTaskNr(static_cast<std::int16_t>(Task()));
  ASSERT_TRUE(data.GetPatientFirst("Meier", "Ann", -1)) << "two hits";
  EXPECT_EQ(data.GetPatientFirst("Niemand", "Keiner", -1), nullptr);
  EXPECT_EQ(data.GetPatientNext(), nullptr);
  data.endSrvTask();
}

TEST_F(Vl2ka, RestartedHostTakesOverWhileSessionsStayOpen) {
  auto sim = Simulator();
  Session active(task()), idle(task());
  EXPECT_EQ(active.Ask("current"), "4711\t2\n");
  EXPECT_EQ(idle.Ask("current"), "4711\t2\n");
  ASSERT_GT(sim->pid(), 0);
  kill(sim->pid(), SIGKILL);
  sim->Wait();
  const std::string lost = "Fehler 11: Keine Antwort vom VELMORA-Task (VL2KA.DLL)\n";
  EXPECT_EQ(active.Ask("praxis"), lost);

  // The idle session still holds the dead host's objects: the new host starts over them.
  hostsim::testing::SimulatorProcess restarted(
      SIMULATOR, Task(), PATIENTS, {"--log", dir_ + "/restarted.log"});
  ASSERT_TRUE(restarted.ready());
  EXPECT_EQ(active.Ask("patient 1234 --praxis 1").find("patnam\tMüller\n") != std::string::npos,
            true);
  EXPECT_EQ(idle.Ask("praxis"), lost) << "finds its host gone and lets go";
  EXPECT_EQ(idle.Ask("praxis"), "1\n") << "attached to the new host";
  EXPECT_NE(Read("restarted.log").find("$PLD1234-1\n"), std::string::npos);
  EXPECT_EQ(active.End(), 1);
  EXPECT_EQ(idle.End(), 1);
}

TEST_F(Vl2ka, PlantedObjectsAreRefusedByClientAndSimulator) {
  const std::string path = "/kalivo-" + std::to_string(geteuid()) + "-" +
                           xswap::TaskObjectName(static_cast<std::int16_t>(Task()),
                                                 xswap::TaskObject::kArea);
  const struct {
    const char* what;
    mode_t mode;
    bool foreignOwner;
  } cases[] = {{"world-writable", 0666, false}, {"another user's", 0644, true}};
  for (const auto& c : cases) {
    if (c.foreignOwner && geteuid() != 0) continue;  // only root can give an object away
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << c.what;
    EXPECT_EQ(ftruncate(fd, 1 << 17), 0);
    EXPECT_EQ(fchmod(fd, c.mode), 0);
    if (c.foreignOwner) {
      EXPECT_EQ(fchown(fd, 65534, 65534), 0);
    }
    close(fd);

    const Result client = Client("--task " + task() + " praxis");
    EXPECT_EQ(client.status, 1) << c.what;
    EXPECT_EQ(client.err, "Fehler 11: Keine Antwort vom VELMORA-Task (VL2KA.DLL)\n") << c.what;
    const Result sim = Run({SIMULATOR, "--task", task(), "--patients", PATIENTS});
    EXPECT_EQ(sim.status, 1) << c.what;
    EXPECT_NE(sim.err.find("gehört einem anderen Benutzer oder ist für andere beschreibbar"),
              std::string::npos)
        << sim.err;
    EXPECT_EQ(sim.out, "") << "never ready";
    shm_unlink(path.c_str());
  }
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

  ASSERT_EQ(Run({REGSVR, "-u", VL2KA_LIBRARY}).status, 0);
  EXPECT_FALSE(registry.KeyExists(platform::HKEY_CLASSES_ROOT, clsid));
  EXPECT_FALSE(registry.KeyExists(platform::HKEY_CLASSES_ROOT, "vl2ka.clsVelmora"));
  const Result r = Client("version");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("nicht registriert"), std::string::npos) << r.err;
  EXPECT_EQ(Client("bogus").status, 2);
}

}  // namespace
}  // namespace bridge

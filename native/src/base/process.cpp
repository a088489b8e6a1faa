#include "base/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

extern char** environ;

namespace morva::process {
namespace {

// The argument list as exec wants it, built before fork: after fork only async-signal-safe calls
// are allowed, so the child must not allocate.
struct Argv {
  std::vector<std::string> owned;
  std::vector<char*> pointers;
  explicit Argv(const std::vector<std::string>& argv) : owned(argv) {
    for (auto& a : owned) pointers.push_back(a.data());
    pointers.push_back(nullptr);
  }
};

std::mutex own_variables_mutex;
std::vector<std::string> own_variables;  // "NAME=" of each variable kept from programs

// The environment a started program gets: ours without the variables Morva set for itself. Built
// before fork, like the argument list.
struct Envp {
  std::vector<char*> pointers;
  Envp() {
    std::lock_guard lock(own_variables_mutex);
    for (char** entry = environ; *entry != nullptr; ++entry) {
      bool own = false;
      for (const auto& prefix : own_variables) {
        own = own || std::strncmp(*entry, prefix.c_str(), prefix.size()) == 0;
      }
      if (!own) pointers.push_back(*entry);
    }
    pointers.push_back(nullptr);
  }
};

bool has_nul(const std::vector<std::string>& argv) {
  for (const auto& a : argv) {
    if (a.find('\0') != std::string::npos) return true;
  }
  return false;
}

void write_errno(int fd, int error) {
  // Nothing to do if this fails: the parent then sees EOF and the child's exit status.
  [[maybe_unused]] ssize_t n = write(fd, &error, sizeof error);
}

// In a freshly forked child: a clean signal state, /dev/null as standard streams, and no
// descriptor of ours leaking into the program. Returns errno on failure.
int prepare_child() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) return errno;
  for (int fd = 0; fd < 3; ++fd) {
    if (dup2(null, fd) < 0) return errno;
  }
  if (null > 2) close(null);
  // Everything above the standard streams closes on exec, the error pipe included.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  return 0;
}

// Reads what the child reported through the error pipe: 0 when the pipe closed on exec.
int read_child_error(int fd) {
  int error = 0;
  ssize_t n;
  do {
    n = read(fd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

pid_t wait_child(pid_t pid, int* status) {
  pid_t r;
  do {
    r = waitpid(pid, status, 0);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Where a program named without a "/" is looked for. Fixed rather than taken from PATH: Morva
// reads no environment, and what a name runs should not depend on who started the app.
constexpr const char* kProgramFolders[] = {"/usr/local/bin", "/usr/bin", "/bin"};

// The path to execute for `name`; the name itself when it has a "/" or is found nowhere (exec
// then reports why).
std::string program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  for (const char* folder : kProgramFolders) {
    std::string candidate = std::string(folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

std::string quoted_command_line(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) {
    if (!out.empty()) out += ' ';
    out += '"';
    for (char c : a) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "wait status: " + std::to_string(status);
}

}  // namespace

std::string os_error_text(int error) {
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

std::expected<void, std::string> start_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(os_error_text(EINVAL));
  if (has_nul(argv)) return std::unexpected(std::string(kNulByteText));
  Argv args(argv);
  Envp env;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));

  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return std::unexpected(os_error_text(error));
  }
  if (middle == 0) {
    close(pipe_fds[0]);
    // A session of its own: no controlling terminal, out of our process group, so a Ctrl+C or
    // SIGHUP meant for Morva never reaches the program.
    setsid();
    const pid_t launcher = fork();
    if (launcher < 0) {
      write_errno(pipe_fds[1], errno);
      _exit(1);
    }
    if (launcher == 0) {
      if (const int error = prepare_child(); error != 0) {
        write_errno(pipe_fds[1], error);
        _exit(127);
      }
      execve(args.pointers[0], args.pointers.data(), env.pointers.data());
      write_errno(pipe_fds[1], errno);
      _exit(127);
    }
    // The program is handed to init (or the nearest subreaper) as this process ends.
    _exit(0);
  }

  close(pipe_fds[1]);
  const int error = read_child_error(pipe_fds[0]);
  close(pipe_fds[0]);
  int status = 0;
  wait_child(middle, &status);
  if (error != 0) return std::unexpected(os_error_text(error));
  return {};
}

std::expected<void, std::string> run_and_wait(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(os_error_text(EINVAL));
  if (has_nul(argv)) return std::unexpected(std::string(kNulByteText));
  Argv args(argv);
  const std::string program = program_path(argv.front());
  if (program.find('/') == std::string::npos) return std::unexpected(os_error_text(ENOENT));
  Envp env;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));

  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return std::unexpected(os_error_text(error));
  }
  if (child == 0) {
    close(pipe_fds[0]);
    if (const int error = prepare_child(); error != 0) {
      write_errno(pipe_fds[1], error);
      _exit(127);
    }
    // execve, not execvp: a file that is no program fails here instead of being run by a shell.
    execve(program.c_str(), args.pointers.data(), env.pointers.data());
    write_errno(pipe_fds[1], errno);
    _exit(127);
  }

  close(pipe_fds[1]);
  const int error = read_child_error(pipe_fds[0]);
  close(pipe_fds[0]);
  int status = 0;
  if (wait_child(child, &status) < 0) return std::unexpected(os_error_text(errno));
  if (error != 0) return std::unexpected(os_error_text(error));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return std::unexpected("Launcher " + quoted_command_line(argv) + " failed with " +
                         status_text(status));
}

void keep_from_programs(const std::string& name) {
  std::lock_guard lock(own_variables_mutex);
  own_variables.push_back(name + "=");
}

}  // namespace morva::process

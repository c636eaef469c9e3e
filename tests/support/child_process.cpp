// Child processes for tests: fork and exec with three pipes, a reader thread per output
// stream, waits on waitpid with a deadline.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Starts a program with pipes on its three standard streams and collects its output while the test
// goes on. One reader thread per output stream cuts the bytes into lines and stores them under a
// mutex shared with the waiting and reading methods. Waiting means polling every 5 ms until a
// deadline, and the exit code is kept once the process has been reaped. Threads end when their
// stream closes, so a process must have ended or been killed before they are joined.
extern char** environ;

namespace testsupport {

namespace {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& change : changes) {
        // The name keeps its equals sign, so "A=1" replaces "A=0" but leaves "AB=2" alone. For
        // "A=" the name is the whole entry, and the variable is removed without a new one being
        // added.
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (change.size() > name.size()) env.push_back(change);
    }
    return env;
}

// Follows the shell's convention: a death by SIGKILL, signal 9, becomes 137.
int statusCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::string builtProgram(const std::string& relative) {
    const char* dir = std::getenv("KORVO_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/" + relative;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           ChildOptions options) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps pipe ends out of programs started elsewhere, where an open write end
    // would hold off the end of the stream. The copies made by dup2 lack the flag and survive the
    // exec.
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    // Everything that allocates is done before the fork, since the child of a threaded process may
    // not rely on the heap. The pointer arrays refer into these vectors, which therefore must not
    // change any more.
    std::vector<std::string> argStore = {program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore = mergedEnvironment(options.env);
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. Unlike exit, this runs no exit handlers and does not
        // flush the stdio buffers copied from the test.
        _exit(127);
    }
    // Had the parent kept the write ends, its own readers would never see the end of the output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid_ < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return;
    }
    // Small inputs only: they fit in the pipe, so writing cannot block on a child that
    // does not read.
    if (!options.input.empty()) {
        ssize_t n = write(in[1], options.input.data(), options.input.size());
        (void)n;
    }
    close(in[1]);
    // Set before the threads start, because each of them lowers it when it finishes.
    openStreams_ = 2;
    outReader_ = std::thread([this, fd = out[0]] { readStream(fd, out_); });
    errReader_ = std::thread([this, fd = err[0]] { readStream(fd, err_); });
}

ChildProcess::~ChildProcess() {
    // Kill and reap come before the joins, which would otherwise wait for as long as the program
    // keeps its output open.
    if (pid_ > 0 && !exitCode_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outReader_.joinable()) outReader_.join();
    if (errReader_.joinable()) errReader_.join();
}

void ChildProcess::readStream(int fd, std::vector<std::string>& lines) {
    std::string pending;
    char buffer[4096];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(mutex_);
            lines.push_back(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
    close(fd);
    std::lock_guard lock(mutex_);
    // A last line without a newline is stored under the same lock that lowers the counter, so
    // whoever sees zero open streams also sees all the lines.
    if (!pending.empty()) lines.push_back(pending);
    --openStreams_;
}

// Searches from the first line at every turn, standard output before standard error, so text
// written before the call is found at once and a repeated call finds the same line again.
std::optional<std::string> ChildProcess::waitForLine(const std::string& text,
                                                     std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            for (const auto* lines : {&out_, &err_})
                for (const auto& line : *lines)
                    if (line.find(text) != std::string::npos) return line;
            if (openStreams_ == 0) return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::string> ChildProcess::outLines() const {
    std::lock_guard lock(mutex_);
    return out_;
}

std::vector<std::string> ChildProcess::errLines() const {
    std::lock_guard lock(mutex_);
    return err_;
}

void ChildProcess::signal(int sig) const {
    // Once reaped, the process id may belong to another process, so no signal is sent then.
    if (pid_ > 0 && !exitCode_) kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    // A process can be reaped only once; later calls return the stored code, or none if nothing
    // was started.
    if (exitCode_ || pid_ <= 0) return exitCode_;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = statusCode(status);
            // Both streams end with the process (unless it left a child holding them).
            if (outReader_.joinable()) outReader_.join();
            if (errReader_.joinable()) errReader_.join();
            return exitCode_;
        }
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<int> ChildProcess::stop(int sig, std::chrono::milliseconds timeout) {
    signal(sig);
    return wait(timeout);
}

RunResult ChildProcess::run(const std::string& program, const std::vector<std::string>& args,
                            ChildOptions options, std::chrono::milliseconds timeout) {
    ChildProcess child(program, args, std::move(options));
    RunResult result;
    if (!child.started()) return result;
    if (auto code = child.wait(timeout)) {
        result.exitCode = *code;
    } else {
        kill(child.pid_, SIGKILL);
        // Waiting again after the kill reaps the process and joins the readers, so the output
        // gathered below is complete. The exit code in the result stays -1.
        child.wait(std::chrono::seconds(5));
    }
    for (const auto& l : child.outLines()) result.out += l + "\n";
    for (const auto& l : child.errLines()) result.err += l + "\n";
    return result;
}

}  // namespace testsupport

// Another copy of this test program, started with arguments that make it play a run of the program
// (child_main.cpp), with its standard input and output joined to the test. What the child works on
// reaches it as lines on its standard input, so that paths pass as bytes on both systems. One implementation per
// system (posix/, win32/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // Runs this test program as `launcher` followed by the program and `arguments`; an empty
    // `launcher` runs the program itself (e.g. {"unshare", "--pid", ...} on Linux).
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& launcher = {});
    // Ends the child if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started_; }
    // Writes `line` and a line end to the child's standard input.
    void WriteLine(const std::string& line);
    // The next line the child writes, without its end; empty once the child has ended.
    std::string ReadLine();
    // Closes the child's standard input: a child that waits for it ends at once.
    void CloseInput();
    // Waits for the child's end: its exit code, or 128 plus the signal that ended it.
    int Wait();

private:
    bool started_ = false;
    bool ended_ = false;
    int status_ = -1;
    // A process id on POSIX, the process's HANDLE on Windows; the pipes' descriptors or HANDLEs.
    std::intptr_t process_ = 0;
    std::intptr_t input_ = -1;
    std::intptr_t output_ = -1;
};

// The child's way to end as a kill would end it: at once, with nothing cleaned up. Exit code 9.
[[noreturn]] void DieAtOnce();

}  // namespace testsupport

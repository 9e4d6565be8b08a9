// Other processes for the leftovers tests, in the states a process id can be in. One
// implementation per system (posix/, win32/).
#pragma once

#include <cstdint>

namespace testsupport {

class ChildProcess {
public:
    // kRunning: alive until the object goes or Release is called. kEnded: has ended, but its id
    // is still held by this object until Release.
    enum State { kRunning, kEnded };

    explicit ChildProcess(State state);
    ~ChildProcess() { Release(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started_; }
    unsigned long Id() const { return id_; }
    // Ends the process if it still runs and lets go of it: the system forgets its id.
    void Release();

private:
    bool started_ = false;
    unsigned long id_ = 0;
    // The process's and its first thread's handles on Windows; unused elsewhere.
    std::intptr_t process_ = 0;
    std::intptr_t thread_ = 0;
};

}  // namespace testsupport
